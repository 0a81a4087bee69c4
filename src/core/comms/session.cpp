#include "comms/session.h"

#include <iterator>

#include "common/basics.h"
#include "common/errors.h"
#include "comms/linksettings.h"
#include "comms/portlist.h"

namespace vek {

TLinkSession::TLinkSession(TModMaster& master)
    : master_(master), link_(master), pump_(&NoPump::Instance()) {
  fields_ = {&node_,  &tmoLow_,  &blnLow_,  &tmoHigh_, &blnHigh_,
             &netIp_, &netPort_, &netNode_, &netTmo_,  &netBln_};
  // Socket lost, socket error or connect given up: the box goes unticked.
  master_.OnUntick = [this] { Disconnect(); };
}

TLinkSession::~TLinkSession() {
  master_.OnUntick = nullptr;
}

void TLinkSession::Bind(const tLinkFields& f) {
  const auto take = [](ILabelledField*& dst, ILabelledField* src) {
    if (src) dst = src;
  };
  take(fields_.Node, f.Node);
  take(fields_.TmoLow, f.TmoLow);
  take(fields_.BlnLow, f.BlnLow);
  take(fields_.TmoHigh, f.TmoHigh);
  take(fields_.BlnHigh, f.BlnHigh);
  take(fields_.NetIp, f.NetIp);
  take(fields_.NetPort, f.NetPort);
  take(fields_.NetNode, f.NetNode);
  take(fields_.NetTmo, f.NetTmo);
  take(fields_.NetBln, f.NetBln);
}

void TLinkSession::SetPump(IEventPump* p) {
  pump_ = p ? p : &NoPump::Instance();
  master_.SetPump(p);
}

bool TLinkSession::IsOpen() const {
  if (!ticked_) return false;
  return master_.Network ? master_.NetOpn : master_.Comm1.Enabled();
}

void TLinkSession::Connect() {
  if (IsOpen()) return;
  if (master_.Network)
    ConnectNetwork();
  else
    ConnectSerial();
}

void TLinkSession::ConnectSerial() {
  master_.DevNam = Port;
  ticked_ = true;
  TSerialConnectHooks h;
  h.read = [this] {
    return ReadSerialSettings(Port, SpeedIndex, FormatIndex, *fields_.Node, *fields_.TmoLow,
                              *fields_.BlnLow, *fields_.TmoHigh, *fields_.BlnHigh);
  };
  h.opened = [this] { ShowLink(); };
  h.notOpen = [this] { Untick(); };
  ConnectSerialLink(link_, Report(), Port, h);
}

void TLinkSession::ConnectNetwork() {
  ticked_ = true;
  TNetConnectHooks h;
  h.read = [this] {
    return ReadNetSettings(*fields_.NetIp, *fields_.NetPort, *fields_.NetNode, *fields_.NetTmo,
                           *fields_.NetBln);
  };
  h.cancelled = [this] { return !ticked_ || (Cancelled && Cancelled()); };
  h.notOpen = [this] { Untick(); };
  ConnectNetLink(link_, Report(), h);
}

void TLinkSession::Disconnect() {
  const bool was = ticked_;
  const bool net = master_.Sock1.GetState() != TTcpClient::tsClosed;
  const bool ser = master_.Comm1.Enabled();
  ticked_ = false;
  if (net || (was && master_.Network)) {
    master_.NetOpn = false;
    master_.NetDisconnect();
  }
  if (ser) {
    master_.SerialClose();
    ShowLink();
    for (int i = 0; i < 3; ++i) pump_->ProcessEvents();
  }
  if (was && Unticked) Unticked();
}

void TLinkSession::Untick() {
  if (ticked_ || master_.Comm1.Enabled() || master_.Sock1.GetState() != TTcpClient::tsClosed)
    Disconnect();
}

void TLinkSession::ShowLink() {
  const std::string t = ComText();
  if (OnStatus) OnStatus(t);
  if (Report()) Report()->Log(t);
}

std::vector<std::string> TLinkSession::RefreshPorts() {
  if (Report()) Report()->Mesaj("Searcing COM ports");
  RefreshComPorts(Ports, SysTty, DevDir);
  return Ports;
}

void TLinkSession::SetSerial(const std::string& port, int32_t baud, const std::string& format) {
  const int32_t s = SpeedIndexOf(baud);
  if (s < 0) throw EVekError("Invalid speed " + std::to_string(baud));
  const int32_t f = FormatIndexOf(format);
  if (f < 0) throw EVekError("Invalid frame format " + format);
  Port = port;
  SpeedIndex = s;
  FormatIndex = f;
}

namespace {

// The numeric fields in the order of their keys in cLinkKeys.
constexpr ILabelledField* tLinkFields::*kFieldOrder[] = {
    &tLinkFields::Node,    &tLinkFields::TmoLow, &tLinkFields::BlnLow,  &tLinkFields::TmoHigh,
    &tLinkFields::BlnHigh, &tLinkFields::NetIp,  &tLinkFields::NetPort, &tLinkFields::NetNode,
    &tLinkFields::NetTmo,  &tLinkFields::NetBln,
};
static_assert(std::size(kFieldOrder) == cLinkKeys.size() - cLinkFieldKeys);

}  // namespace

void TLinkSession::ReadSettings(const TIniFile& ini, const std::string& section) {
  Port = ini.ReadString(section, "ComboBox1", "");
  SpeedIndex = ini.ReadInteger(section, "ComboBox2", cDefaultSpeedIndex);
  if (SpeedIndex < 0 || SpeedIndex >= int32_t(cSpeeds.size())) SpeedIndex = cDefaultSpeedIndex;
  FormatIndex = ini.ReadInteger(section, "ComboBox3", cDefaultFormatIndex);
  if (FormatIndex < 0 || FormatIndex >= int32_t(cFormats.size())) FormatIndex = cDefaultFormatIndex;
  for (size_t i = 0; i < std::size(kFieldOrder); ++i) {
    const TLinkKey& k = cLinkKeys[cLinkFieldKeys + i];
    (fields_.*kFieldOrder[i])->SetText(ini.ReadString(section, k.key, k.def));
  }
}

void TLinkSession::WriteSettings(TIniFile& ini, const std::string& section) const {
  ini.WriteString(section, "ComboBox1", Port);
  ini.WriteInteger(section, "ComboBox2", SpeedIndex);
  ini.WriteInteger(section, "ComboBox3", FormatIndex);
  for (size_t i = 0; i < std::size(kFieldOrder); ++i)
    ini.WriteString(section, cLinkKeys[cLinkFieldKeys + i].key, (fields_.*kFieldOrder[i])->Text());
}

std::string TLinkSession::ComText() const {
  std::string t;
  if (master_.Network) {
    t = fields_.NetIp->Text() + ":" + fields_.NetPort->Text() + ", Id=" + fields_.NetNode->Text() +
        (master_.NetOpn ? ", Online" : ", Offline");
  } else {
    if (Port.empty()) {
      t = "COM";
    } else {
      const bool okSpeed = SpeedIndex >= 0 && SpeedIndex < int32_t(cSpeeds.size());
      const bool okFormat = FormatIndex >= 0 && FormatIndex < int32_t(cFormats.size());
      t = Port + ", " + (okSpeed ? std::to_string(cSpeeds[size_t(SpeedIndex)].bps) : "") + ", " +
          (okFormat ? cFormats[size_t(FormatIndex)].name : "") + ", Id=" + fields_.Node->Text();
    }
    t += master_.Comm1.Enabled() ? " Open" : " Closed";
  }
  while (!t.empty() && (t.back() == ' ' || t.back() == ',')) t.pop_back();
  return t;
}

}  // namespace vek
