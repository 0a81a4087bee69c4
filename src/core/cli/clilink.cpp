#include "cli/clilink.h"

#include <memory>

#include "common/errors.h"
#include "comms/master.h"
#include "comms/session.h"
#include "comms/socket.h"

namespace vek {

namespace {

// One run's master and session; the session refers to the master, so they live together.
struct tCliEngine {
  explicit tCliEngine(IReport& report) : master(&report) {}
  TModMaster master;
  TLinkSession session{master};
  TSteadyRetryClock clock;
};

}  // namespace

tCliLink MakeCliSession(const tCliOptions& o, IReport& report, const std::string& sysTty,
                        const std::string& devDir) {
  auto e = std::make_shared<tCliEngine>(report);
  // --trace shows every transaction, whatever flag its operation passes.
  e->master.Flow = o.trace;
  TLinkSession& s = e->session;
  s.SysTty = sysTty;
  s.DevDir = devDir;
  const tLinkFields& f = s.Fields();
  if (o.tcp) {
    s.SelectNetwork();
    f.NetIp->SetText(ResolveIpv4(o.host));
    f.NetPort->SetText(std::to_string(o.tcpPort));
    f.NetNode->SetText(std::to_string(o.node));
    f.NetTmo->SetText(std::to_string(o.timeout));
    f.NetBln->SetText(std::to_string(o.blind));
  } else {
    s.SelectSerial();
    s.SetSerial(o.port, o.baud, o.format);
    f.Node->SetText(std::to_string(o.node));
    // Given values hold for every speed ("scan" tries several); otherwise each speed keeps
    // its own default pair.
    if (o.timeoutSet) {
      f.TmoLow->SetText(std::to_string(o.timeout));
      f.TmoHigh->SetText(std::to_string(o.timeout));
    }
    if (o.blindSet) {
      f.BlnLow->SetText(std::to_string(o.blind));
      f.BlnHigh->SetText(std::to_string(o.blind));
    }
    if (!o.silence.empty()) f.Silence->SetText(o.silence);
  }
  tCliLink l;
  l.tx = std::shared_ptr<ITransactor>(e, &e->master);
  l.link = std::shared_ptr<ILinkControl>(e, &e->session);
  l.clock = std::shared_ptr<IRetryClock>(e, &e->clock);
  return l;
}

}  // namespace vek
