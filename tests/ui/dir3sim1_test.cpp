// The RTU windows offscreen: the monitor's socket grid and a refused row, the held test keys
// pressed and released with the mouse, the launcher's "Simulator" on the Dorn9 tab, and the two
// file builders writing their files from their "Process Files" buttons.
#include "rtu/dir3sim1.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QtTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "common/errors.h"
#include "rtu/dir3build1.h"
#include "shell/vekapp.h"
#include "tempdir.h"

namespace {

// Answers reads from a register image (refusing reads that start at a register of refuse) and
// records writes.
class Rtu : public vek::ITransactor {
 public:
  std::map<uint16_t, uint16_t> regs;
  std::set<uint16_t> refuse;
  std::vector<std::pair<uint16_t, uint16_t>> writes;  // register, first value
  // Parses the request as unit q[0], function q[1], big-endian start q[2..3] and count q[4..5].
  // Function 0x03 answers unit, 0x03, byte count 2*n, then each register high byte first; for
  // example, reading 2 at 1024 with regs[1025]=101 gives {unit, 3, 4, 0, 0, 0, 101}. Any other
  // function counts as a write: bytes 7 and 8 are recorded as the first value, and the first six
  // bytes are echoed.
  vek::Bytes ModTxRx(const vek::Bytes& q, bool) override {
    const uint16_t a = uint16_t(q[2] << 8 | q[3]), n = uint16_t(q[4] << 8 | q[5]);
    if (q[1] == 0x03) {
      if (refuse.count(a)) throw vek::EVekError("Modbus Device Busy");
      vek::Bytes r{q[0], 0x03, uint8_t(2 * n)};
      for (uint16_t i = 0; i < n; ++i) {
        // operator[] inserts a zero for any register not set, so unset registers read as 0.
        const uint16_t v = regs[uint16_t(a + i)];
        r.push_back(uint8_t(v >> 8));
        r.push_back(uint8_t(v));
      }
      return r;
    }
    writes.emplace_back(a, uint16_t(q[7] << 8 | q[8]));
    return vek::Bytes(q.begin(), q.begin() + 6);
  }
  // The fake always answers as node 1 and is never busy.
  uint8_t ComNod() const override { return 1; }
  bool ComBsy() const override { return false; }
};

// Never busy and always connected; its Ops run over the fake Rtu, and each handled error is kept
// as its what() text for the tests to compare.
class Host : public vek::IRtuHost {
 public:
  explicit Host(Rtu& r) : ops(r) {}
  vek::TModOps ops;
  std::vector<std::string> errors;
  bool IsBusy(vek::TField*, bool) override { return false; }
  bool Busy() override { return false; }
  vek::TModOps& Ops() override { return ops; }
  int BotMod() override { return 96; }
  bool Connected() override { return true; }
  void Discovery() override {}
  void Disconnect() override {}
  void StatBar(vek::TField&) override {}
  // Rethrowing is how the message is reached; only std::exception types are caught here.
  void HandleError(std::exception_ptr e) override {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      errors.push_back(x.what());
    }
  }
  // Always returns the same fixed moment.
  vek::TDateTime Now() override { return vek::EncodeDateTime(2025, 1, 1, 0, 0, 10); }
};

// Keeps every Mesaj line in said; Dialog returns false, so the builders get file names only from
// the typed fields.
struct BuildHost : vek::IRtuBuildHost {
  std::vector<std::string> said;
  void Mesaj(const std::string& t) override { said.push_back(t); }
  void ClearError() override {}
  vek::TDateTime Now() override { return vek::EncodeDateTime(2025, 1, 1, 0, 0, 10); }
  bool Dialog(bool, const std::string&, const std::string&, const std::string&,
              std::string&) override {
    return false;
  }
};

}  // namespace

class Dir3Test : public QObject {
  Q_OBJECT
 private slots:
  // Row r of the grid shows the register block that starts at 1024 + 16*r, so rows 0, 1 and 2 come
  // from 1024, 1040 and 1056.
  void GridShowsSocketsAndARefusedRow() {
    Rtu rtu;
    // Register 1025 shows in row 0, column 1 as "101 - connected".
    rtu.regs[1024 + 1] = 101;
    // Register 1056 gives row 2 its "3 - 3".
    rtu.regs[1024 + 16 * 2] = 3;
    // Refusing the block at 1040 leaves row 1 empty and red, and the host gets exactly one "Modbus
    // Device Busy".
    rtu.refuse = {1024 + 16};
    Host host(rtu);
    vek::TDir3sim1Model m(host);
    vekui::TDir3sim1 w(m);
    w.show();
    QCOMPARE(w.windowTitle(), QString("DORN-9000 Simulator"));
    QTableWidget* g = w.Grid();
    QCOMPARE(g->rowCount(), 11);
    QCOMPARE(g->columnCount(), 9);
    QCOMPARE(g->horizontalHeaderItem(5)->text(), QString("Rem.Ip"));
    // StartScan is checked and fifteen Poll calls are made before the grid is read.
    m.StartScan.SetChecked(true);
    for (int i = 0; i < 15; ++i) m.Poll();
    QCOMPARE(g->item(0, 0)->text(), QString("1 - 0"));
    QCOMPARE(g->item(0, 1)->text(), QString("101 - connected"));
    QCOMPARE(g->item(0, 2)->text(), QString("$0000"));
    QCOMPARE(g->item(1, 0)->text(), QString(""));
    QCOMPARE(g->item(1, 0)->foreground().color(), QColor(Qt::red));
    QCOMPARE(g->item(2, 0)->text(), QString("3 - 3"));
    QCOMPARE(g->item(2, 1)->text(), QString("0 - unused"));
    QCOMPARE(g->item(2, 0)->foreground().color(), QColor(Qt::black));
    QCOMPARE(host.errors, std::vector<std::string>{"Modbus Device Busy"});
    QCOMPARE(w.findChild<QLineEdit*>("SysSta")->text(), QString("0 - ok"));
  }

  void HeldKeysFollowTheMouse() {
    Rtu rtu;
    Host host(rtu);
    vek::TDir3sim1Model m(host);
    vekui::TDir3sim1 w(m);
    w.show();
    m.StartScan.SetChecked(true);
    QPushButton* bell = w.HeldKey(1);
    QCOMPARE(bell->text(), QString("TEST BELL"));
    QTest::mousePress(bell, Qt::LeftButton);
    QVERIFY(m.TstOt2());
    m.Poll();
    m.Poll();
    QTest::mouseRelease(bell, Qt::LeftButton);
    QVERIFY(!m.TstOt2());
    m.Poll();
    // 1000 goes to register 791 three times while the key is held, across the press and the two
    // polls; after the release and one more poll it gets a single 0.
    const std::vector<std::pair<uint16_t, uint16_t>> want = {
        {791, 1000}, {791, 1000}, {791, 1000}, {791, 0}};
    QCOMPARE(rtu.writes, want);
    // A single-step button is a plain click.
    rtu.writes.clear();
    // Tfd gives one write of 1000 to register 792 and nothing more.
    QTest::mouseClick(w.findChild<QPushButton*>("Tfd"), Qt::LeftButton);
    QCOMPARE(rtu.writes, (std::vector<std::pair<uint16_t, uint16_t>>{{792, 1000}}));
  }

  void LauncherOpensTheMonitorBelowIt() {
    vektest::TempHome home;
    // Design=1 under Veksim is the mode in which the Dorn9 row's Simulator button is expected to
    // be enabled.
    std::ofstream(home.Path("modes.ini")) << "[Veksim]\nDesign=1\n";
    vekui::TVekApp app("/usr/bin", home.Path("modes.ini"));
    // Both port roots are empty directories, so no serial port is found.
    std::filesystem::create_directories(home.Path("sys/class/tty"));
    std::filesystem::create_directories(home.Path("dev"));
    app.PortsModel().SetPortRoots(home.Path("sys/class/tty"), home.Path("dev"));
    app.Start();
    const vek::TLaunchRow* row = app.MainModel().Row("Dorn9");
    QVERIFY(row);
    vek::TField* sim = row->Button("Simulator");
    QVERIFY(sim && sim->Enabled());
    // Both builder windows already exist before Simulator is clicked.
    QVERIFY(app.Window("Dir3encap1"));
    QVERIFY(app.Window("Dir3app1"));
    sim->Click();
    vekui::TFormView* w = app.Window("Dir3sim1");
    QVERIFY(w && w->isVisible());
    // 4 px below the launcher, moved up only as far as the screen's available area needs.
    const QRect l = app.Main1()->frameGeometry();
    const QRect a = w->screen()->availableGeometry();
    // bottom() is top + height - 1, so adding 1 gives the first row below. For example, if the
    // launcher ends at 500, the target is 505; on a screen ending at 1079 with a 600-high window,
    // the limit is 1080 - 600 = 480, so y = 480.
    const int y = std::min(l.bottom() + 1 + 4, a.bottom() + 1 - w->frameGeometry().height());
    QCOMPARE(w->pos(), QPoint(l.left(), y));
    // No RTU detected, nothing polls: the idle pass leaves the window as it is.
    app.MainModel().IdlePass();
    QVERIFY(w->isVisible());
  }

  void BuildersWriteTheirFiles() {
    vektest::TempHome home;
    BuildHost host;
    vek::TFwImage image;
    vek::TDir3encap1Model em(host, image);
    // The ini goes into the temporary home, so its settings stay there.
    em.SetIniPath(home.Path("Dorn9prod.ini"));
    vekui::TDir3encap1 ew(em);
    ew.show();
    QCOMPARE(ew.windowTitle(), QString("Dir3 Modul Firmware Encapsulator"));
    QCOMPARE(ew.findChildren<QCheckBox*>().size(), qsizetype(9));
    const std::string dest = home.Path("out.rtum");
    QTest::keyClicks(ew.findChild<QLineEdit*>("LabeledEdit50"), QString::fromStdString(dest));
    QTest::mouseClick(ew.findChild<QPushButton*>("Process"), Qt::LeftButton);
    // With an untouched image, the encapsulated file comes out at 200 bytes.
    QCOMPARE(std::filesystem::file_size(dest), std::uintmax_t(200));
    // The last message names the written path.
    QCOMPARE(host.said.back(), "Complete: " + dest);

    vek::TDir3app1Model am(host, image);
    am.SetIniPath(home.Path("Dorn9prod.ini"));
    vekui::TDir3app1 aw(am);
    aw.show();
    QCOMPARE(aw.windowTitle(), QString("Dir3 Application File Generator"));
    const std::string mot = home.Path("app.mot");
    // A minimal Motorola S-record file: a header record, one data record and an end record.
    std::ofstream(mot) << "S0030000FC\nS218001000A55A3CC3010061220102030405060708090A0B0C07\n"
                          "S804000000FB\n";
    const std::string out = home.Path("app.rtua");
    QTest::keyClicks(aw.findChild<QLineEdit*>("LabeledEdit1"), QString::fromStdString(mot));
    QTest::keyClicks(aw.findChild<QLineEdit*>("LabeledEdit50"), QString::fromStdString(out));
    QTest::mouseClick(aw.findChild<QPushButton*>("Process"), Qt::LeftButton);
    // The application file built from that one record is 136 bytes.
    QCOMPARE(std::filesystem::file_size(out), std::uintmax_t(136));
    QCOMPARE(host.said.back(), "Complete: " + out);
  }
};

QTEST_MAIN(Dir3Test)
#include "dir3sim1_test.moc"
