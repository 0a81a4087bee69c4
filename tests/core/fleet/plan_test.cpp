// The plan file: links, units, defaults, and errors that name the section and the key.
#include "fleet/plan.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/errors.h"
#include "tempdir.h"

namespace {

// Each call overwrites plan.ini in the same temp home, so every case reads only its own text.
std::string Write(const vektest::TempHome& home, const std::string& text) {
  const std::string f = home.Path("plan.ini");
  std::ofstream(f) << text;
  return f;
}

TEST(FleetPlan, ReadsLinksAndUnitsWithTheirDefaults) {
  vektest::TempHome home;
  // Mixes CRLF and LF line ends and upper and lower case in section and key names; Nodes lists a
  // range, a single node and a duplicate.
  const std::string f = Write(home,
                              "[Link:bus1]\r\nPort=/dev/ttyUSB0\r\nBaud=9600\r\nFormat=8E1\r\n"
                              "Nodes=1-3,7,2\r\n"
                              "[link:gw1]\nTcp=127.0.0.1:1502\n"
                              "[Link:bus2]\nport=/dev/ttyUSB1\n"
                              "[Unit:feeder-3]\nLink=BUS1\nNode=3\nModelFile=feeder.eem\n"
                              "[Unit:gw]\nLink=gw1\nNode=1\nModelFile=/abs/x.eem\n"
                              "[Unit:spare]\nLink=bus2\nNode=31\n");
  const vek::tFleetPlan p = vek::ReadPlan(f);
  ASSERT_EQ(p.links.size(), 3u);
  EXPECT_EQ(p.links[0].name, "bus1");
  EXPECT_FALSE(p.links[0].tcp);
  EXPECT_EQ(p.links[0].port, "/dev/ttyUSB0");
  EXPECT_EQ(p.links[0].baud, 9600);
  // Format is stored in lower case.
  EXPECT_EQ(p.links[0].format, "8e1");
  // Nodes=1-3,7,2 expands the range, drops the duplicate 2 and sorts the result to {1, 2, 3, 7}.
  EXPECT_EQ(p.links[0].nodes, (std::vector<int32_t>{1, 2, 3, 7}));
  EXPECT_EQ(p.links[0].Where(), "/dev/ttyUSB0 9600 8e1");
  EXPECT_TRUE(p.links[1].tcp);
  EXPECT_EQ(p.links[1].host, "127.0.0.1");
  EXPECT_EQ(p.links[1].tcpPort, 1502);
  // A TCP link without Nodes defaults to node 1 alone.
  EXPECT_EQ(p.links[1].nodes, std::vector<int32_t>{1});
  // A serial link without Baud, Format or Nodes gets 19200, 8n1 and 31 nodes ending at 31.
  EXPECT_EQ(p.links[2].baud, 19200);
  EXPECT_EQ(p.links[2].format, "8n1");
  EXPECT_EQ(p.links[2].nodes.size(), 31u);
  EXPECT_EQ(p.links[2].nodes.back(), 31);
  ASSERT_EQ(p.units.size(), 3u);
  EXPECT_EQ(p.units[0].name, "feeder-3");
  // Link=BUS1 matches link bus1 regardless of case and is stored under the link's own name.
  EXPECT_EQ(p.units[0].link, "bus1");
  EXPECT_EQ(p.units[0].node, 3);
  EXPECT_EQ(p.units[0].modelFile, "feeder.eem");
  // A relative model file is resolved against the plan's folder; an absolute one is kept as it is,
  // and a unit without ModelFile gets an empty path.
  EXPECT_EQ(p.units[0].modelPath, home.Path("feeder.eem"));
  EXPECT_EQ(p.units[1].modelPath, "/abs/x.eem");
  EXPECT_EQ(p.units[2].modelPath, "");
}

TEST(FleetPlan, ErrorsNameTheSectionAndTheKey) {
  // Among the cases, 230-240 is refused on 238 although the range lies inside 1-247, a TCP link
  // limits Nodes to 1-31, and Link=A finds link a before the duplicate node 3 is refused.
  const struct {
    const char* text;
    const char* error;  // after "<file>: "
  } cases[] = {
      {"", "no [Link:NAME] section"},
      {"[Link:a]\nPort=/dev/x\n[Bus:b]\n",
       "[Bus:b]: unknown section; a plan holds [Link:NAME] and [Unit:NAME] sections"},
      {"[Link:]\nPort=/dev/x\n", "[Link:]: the section needs a name after the colon"},
      {"[Link:a]\nPort=/dev/x\nSpeed=9600\n",
       "[Link:a] Speed: unknown key; a link takes Port, Baud, Format, Nodes or Tcp"},
      {"[Link:a]\nNodes=1\n",
       "[Link:a] Port: a link is either a serial port (Port=) or a Modbus-TCP gateway "
       "(Tcp=HOST:PORT)"},
      {"[Link:a]\nPort=/dev/x\nTcp=1.2.3.4\n",
       "[Link:a] Tcp: a link is either a serial port (Port=) or a Modbus-TCP gateway "
       "(Tcp=HOST:PORT)"},
      {"[Link:a]\nPort=/dev/x\nBaud=1234\n",
       "[Link:a] Baud: '1234' is not one of 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200"},
      {"[Link:a]\nPort=/dev/x\nFormat=7e1\n",
       "[Link:a] Format: '7e1' is not one of 8n1, 8e1, 8o1, 8n2, 8e2, 8o2"},
      {"[Link:a]\nPort=/dev/x\nNodes=1-300\n", "[Link:a] Nodes: '300' is outside 1-247"},
      {"[Link:a]\nPort=/dev/x\nNodes=9-3\n", "[Link:a] Nodes: '9-3' runs backwards"},
      {"[Link:a]\nPort=/dev/x\nNodes=230-240\n",
       "[Link:a] Nodes: 238 is the service address every device answers"},
      {"[Link:a]\nTcp=1.2.3.4:99999\n", "[Link:a] Tcp: port '99999' is outside 1-65535"},
      {"[Link:a]\nTcp=1.2.3.4\nNodes=40\n", "[Link:a] Nodes: '40' is outside 1-31"},
      {"[Link:a]\nTcp=1.2.3.4\nBaud=9600\n",
       "[Link:a] Baud: a Modbus-TCP gateway has no line settings"},
      {"[Link:a]\nPort=/dev/x\n[Unit:u]\nNode=3\n", "[Unit:u] Link: missing; name the unit's link"},
      {"[Link:a]\nPort=/dev/x\n[Unit:u]\nLink=b\nNode=3\n",
       "[Unit:u] Link: no link named 'b' ([Link:b])"},
      {"[Link:a]\nPort=/dev/x\n[Unit:u]\nLink=a\n",
       "[Unit:u] Node: missing; give the unit's address"},
      {"[Link:a]\nPort=/dev/x\n[Unit:u]\nLink=a\nNode=x\n",
       "[Unit:u] Node: 'x' is not a whole number"},
      {"[Link:a]\nPort=/dev/x\n[Unit:u]\nLink=a\nNode=3\nFile=x.eem\n",
       "[Unit:u] File: unknown key; a unit takes Link, Node and ModelFile"},
      {"[Link:a]\nPort=/dev/x\n[Unit:u]\nLink=a\nNode=3\nModelFile=\n",
       "[Unit:u] ModelFile: empty; name the model file (.eem) the unit must hold"},
      {"[Link:a]\nPort=/dev/x\n[Unit:u]\nLink=a\nNode=3\n[Unit:v]\nLink=A\nNode=3\n",
       "[Unit:v] Node: 3 on link a is already unit u"},
  };
  vektest::TempHome home;
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.text);
    // The same path is written for every case, so the expected message is built from it.
    const std::string f = Write(home, tc.text);
    try {
      vek::ReadPlan(f);
      ADD_FAILURE() << "accepted";
    } catch (const vek::EVekError& e) {
      EXPECT_EQ(std::string(e.what()), f + ": " + tc.error);
    }
  }
  // A missing plan file gets its own message, not the "no [Link:NAME] section" that an empty plan
  // gives.
  try {
    vek::ReadPlan(home.Path("none.ini"));
    ADD_FAILURE();
  } catch (const vek::EVekError& e) {
    EXPECT_EQ(std::string(e.what()), home.Path("none.ini") + ": no such plan file");
  }
}

}  // namespace
