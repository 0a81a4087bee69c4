// The serial port list: USB adapters where sysfs tells them apart, every port otherwise.
#include "comms/portlist.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/errors.h"
#include "tempdir.h"

using namespace vek;
namespace fs = std::filesystem;

namespace {

// The parent folders are made first. The ofstream temporary creates the empty file and closes it
// at the end of the statement.
void Touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p.string()) << "";
}

// A sysfs class folder: each tty links its device into a fake device tree.
void Tty(const fs::path& root, const std::string& name, const std::string& devicePath) {
  fs::create_directories(root / "sys" / name);
  // An empty device path leaves the tty without a "device" link, like tty0 here, so sysfs gives
  // nothing to tell it apart by.
  if (devicePath.empty()) return;
  fs::create_directories(root / "devices" / devicePath);
  fs::create_directory_symlink(root / "devices" / devicePath, root / "sys" / name / "device");
}

// The ports are ordered by number, with ttyUSB2 before ttyUSB10. ttyACM0 is kept even though its
// device is the interface folder. The platform ttyS0 and the unlinked tty0 are left out.
TEST(PortList, UsbAdaptersOnlyWhenSysfsTells) {
  vektest::TempHome t;
  const fs::path root = t.Dir();
  Tty(root, "ttyUSB10", "pci0000:00/usb1/1-2/1-2:1.0/ttyUSB10");
  Tty(root, "ttyUSB2", "pci0000:00/usb1/1-1/1-1:1.0/ttyUSB2");
  Tty(root, "ttyACM0", "pci0000:00/usb2/2-1/2-1:1.0");
  Tty(root, "ttyS0", "platform/serial8250/tty/ttyS0");
  Tty(root, "tty0", "");
  // The names are joined to "/dev" and not to the temporary root, so the expected paths need no
  // real device files.
  const auto ports = ComPorts((root / "sys").string(), "/dev");
  EXPECT_EQ(ports, (std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyUSB2", "/dev/ttyUSB10"}));
}

// ttyUSB1 is reached through a by-id link, so it is listed under that stable name. ttyUSB0 has no
// such link and keeps its /dev name.
TEST(PortList, StableByIdNameWhereUdevMadeOne) {
  vektest::TempHome t;
  const fs::path root = t.Dir();
  Tty(root, "ttyUSB0", "pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0");
  Tty(root, "ttyUSB1", "pci0000:00/usb1/1-2/1-2:1.0/ttyUSB1");
  const fs::path dev = root / "dev";
  Touch(dev / "ttyUSB0");
  Touch(dev / "ttyUSB1");
  fs::create_directories(dev / "serial" / "by-id");
  // The relative target "../../ttyUSB1" resolves from dev/serial/by-id back to dev/ttyUSB1, which
  // is how the link is matched to its tty.
  fs::create_symlink("../../ttyUSB1", dev / "serial" / "by-id" / "usb-FTDI_FT232R_A1-if00-port0");
  const auto ports = ComPorts((root / "sys").string(), dev.string());
  EXPECT_EQ(ports, (std::vector<std::string>{
                       (dev / "ttyUSB0").string(),
                       (dev / "serial" / "by-id" / "usb-FTDI_FT232R_A1-if00-port0").string()}));
}

// The sysfs folder "nosys" does not exist, so the list comes from the /dev names alone. Of the six
// names, only ttyS1, ttyUSB2 and ttyUSB10 are kept, in numeric order.
TEST(PortList, EveryKnownPortWithoutSysfs) {
  vektest::TempHome t;
  const fs::path dev = fs::path(t.Dir()) / "dev";
  for (const char* n : {"ttyS1", "ttyUSB10", "ttyUSB2", "tty0", "null", "ttySAC"}) Touch(dev / n);
  const auto ports = ComPorts((fs::path(t.Dir()) / "nosys").string(), dev.string());
  EXPECT_EQ(ports, (std::vector<std::string>{(dev / "ttyS1").string(), (dev / "ttyUSB2").string(),
                                             (dev / "ttyUSB10").string()}));
}

// An empty sysfs folder finds no port. The call throws, but it fills the list before throwing.
TEST(PortList, NothingFoundFallsBackWithTheMessage) {
  vektest::TempHome t;
  fs::create_directories(fs::path(t.Dir()) / "sys");
  std::vector<std::string> list{"stale"};
  try {
    RefreshComPorts(list, (fs::path(t.Dir()) / "sys").string(), "/dev");
    FAIL();
  } catch (const EVekError& e) {
    EXPECT_STREQ(e.what(), "Unable to detect suitable COM ports, Try Manually");
  }
  // The fall-back replaces the "stale" entry rather than adding to it: sixteen names, /dev/ttyS0
  // to /dev/ttyS15.
  ASSERT_EQ(list.size(), 16u);
  EXPECT_EQ(list.front(), "/dev/ttyS0");
  EXPECT_EQ(list.back(), "/dev/ttyS15");
}

}  // namespace
