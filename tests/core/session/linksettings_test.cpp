// One set of rules for the link settings: the port window and vekcli's link session read the
// same fields the same way, and an address that is not an IPv4 address is refused by both
// with the same text before anything is opened.
#include "comms/linksettings.h"

#include <gtest/gtest.h>

#include "common/basics.h"
#include "common/errors.h"
#include "comms/session.h"
#include "raised.h"
#include "shell/ports1.h"

namespace vek {
namespace {

struct IpCase {
  const char* text;
  const char* shown;  // written back when good; empty: refused
};

const IpCase kIps[] = {
    {"192.168.001.020", "192.168.1.20"},
    {"0.0.0.0", "0.0.0.0"},
    {"255.255.255.255", "255.255.255.255"},
    {" 10.0.0.1 ", "10.0.0.1"},
    {"256.1.1.1", ""},
    {"1.2.3.300", ""},
    {"1.2.3", ""},
    {"1.2.3.4.5", ""},
    {"1..3.4", ""},
    {"1.2.3.", ""},
    {"a.b.c.d", ""},
    {"-1.2.3.4", ""},
    {"1.2.3.4x", ""},
    {"", ""},
};

TEST(LinkSettings, StrictAddressReader) {
  for (const IpCase& c : kIps) {
    SCOPED_TRACE(c.text);
    PlainField ip("Target IP:", c.text);
    ip.color = clFail;
    if (*c.shown) {
      EXPECT_EQ(InttoIPform(LbEdttoIpformStrict(ip)), c.shown);
      EXPECT_EQ(ip.color, clWindow);
    } else {
      EXPECT_EQ(vektest::Message([&] { LbEdttoIpformStrict(ip); }),
                "'" + TrimSpace(c.text) + "' is not a valid IPv4 address");
      EXPECT_EQ(ip.color, clFail);
    }
  }
  PlainField lowFirst("Target IP:", "192.168.1.10");
  EXPECT_EQ(LbEdttoIpformStrict(lowFirst), 0x0A01A8C0u);
}

// Only refused addresses are tried on the session: nothing may be opened towards an address
// outside this machine.
TEST(LinkSettings, WindowAndSessionRefuseTheSameAddresses) {
  for (const IpCase& c : kIps) {
    SCOPED_TRACE(c.text);
    TPorts1Model p;
    p.NetIp.SetText(c.text);
    const std::string window = vektest::Message([&] { p.Session().NetSettings(); });
    if (*c.shown) {
      EXPECT_EQ(window, "");
      EXPECT_EQ(p.NetIp.Text(), c.shown);
      continue;
    }
    const std::string text = "'" + TrimSpace(c.text) + "' is not a valid IPv4 address";
    EXPECT_EQ(window, text);
    TModMaster m;
    TLinkSession s(m);
    s.SelectNetwork();
    s.Fields().NetIp->SetText(c.text);
    EXPECT_EQ(vektest::Message([&] { s.Connect(); }), text);
    EXPECT_EQ(m.Sock1.GetState(), TTcpClient::tsClosed);
    EXPECT_FALSE(m.NetOpn);
    EXPECT_FALSE(s.Ticked());
  }
}

}  // namespace
}  // namespace vek
