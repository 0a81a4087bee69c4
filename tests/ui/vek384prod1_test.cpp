// The production windows offscreen: every model's window shows its row's controls, and the
// 384's window runs a whole production of a new unit against the emulator over loopback TCP
// through the real master, from "Produce" to "Production complete...", with the stage boxes
// and the progress bar followed stage by stage; an already produced unit refused by the
// operator stops at its stage with the error in "Status:".
#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "bootfake.h"
#include "calib/vek384desk1.h"
#include "common/basics.h"
#include "common/binding.h"
#include "common/ini.h"
#include "comms/master.h"
#include "editors/vek384cfg.h"
#include "emurig.h"
#include "production/vek753prod1.h"
#include "shell/ports1.h"
#include "tempdir.h"

namespace {

// A 384 on the bench: the emulator with the given unit number, the master over loopback TCP,
// the 384 editor and calibration workshop (with its console window), and the production window.
struct Rig : vektest::EmuMasterRig {
  // The emulator gets the unit number to report, "0" for a new unit and "38" for one already
  // produced. The initializer list follows the members' declaration order, which matters here:
  // desk takes deskHost, editor takes desk.Calib, prod takes host and view takes prod. Reordering
  // the declarations would hand a member one that is not yet constructed.
  explicit Rig(const char* serial)
      : EmuMasterRig(
            {"--model", "384", "--tcp", "127.0.0.1:0", "--serial", serial, "--restart-ms", "300"}),
        edHost(ops, det, link, ports),
        deskHost(
            ops, [this]() -> vek::TDetector& { return det; },
            [this](const std::string& t) { messages.push_back(t); }),
        desk(deskHost),
        consoleView(desk.Console),
        editor(edHost, &desk.Calib),
        host(det, ops, ports),
        prod(*vek::ProdDescOf("384"), host),
        view(vekui::MakeProdView(prod)) {
    // Wires the workshop host to this rig's desk and console window, and reports the link as never
    // busy, so every workshop click acts at once.
    deskHost.desk = &desk;
    deskHost.console = &consoleView;
    deskHost.busy = [](vek::TField*) { return false; };
    // Yields a counter that advances once every four calls: calls 0 to 3 give 0, call 4 gives 1.
    deskHost.tick = [this] { return uint16_t(ticks++ / 4); };
    deskHost.pollMs = 1;
    // The editor asks the production model whether a run is in progress rather than keeping its
    // own flag.
    editor.Producting = [this] { return prod.Producting(); };
    editor.ShowOrRaise();
    // Only the 384 editor is known by name; any other name yields nullptr.
    host.editor = [this](const std::string& name) -> vek::TCfgEditor* {
      return name == "Vek384cfg1" ? &editor : nullptr;
    };
    host.workshop = [this] { return &desk; };
    // Clock settings are only recorded by monitor name, and the monitor's scan stop does nothing.
    host.setTime = [this](const std::string& monitor) { clockSets.push_back(monitor); };
    host.stopScan = [](const std::string&) {};
    // Firmware is not sent; each call is counted instead, and the new-unit test expects exactly
    // one.
    host.upload = [this](const vek::TFwImage&, bool) { ++uploads; };
    // Closes the link only when it is open, so the run can call this more than once.
    host.disconnect = [this] {
      if (link.IsOpen()) link.Disconnect();
    };
    // Records each question and replies with answer, which is false unless a test sets it, so
    // every question is refused by default.
    host.ask = [this](const std::string& q) {
      questions.push_back(q);
      return answer;
    };
    // Collects the what() text of each reported std::exception so a test can compare all errors at
    // once through Joined.
    vekui::SetErrorSink([this](std::exception_ptr e) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& x) {
        errors.push_back(x.what());
      }
    });
  }
  // The sink is cleared before anything is torn down, so it no longer points at this rig's errors.
  // view is the one member held by raw pointer, from MakeProdView, and is deleted here.
  ~Rig() {
    vekui::SetErrorSink(nullptr);
    delete view;
  }

  // Aborts the run naming the missing control, instead of letting a null pointer be dereferenced
  // later.
  template <class W>
  W* In(QWidget* w, const QString& name) {
    W* c = w->findChild<W*>(name);
    if (!c) qFatal("no control %s", qPrintable(name));
    return c;
  }
  template <class W>
  W* Ctl(const QString& name) {
    // Looks the control up in the production window.
    return In<W>(view, name);
  }
  // Types into an edit as the operator would.
  void Type(const char* name, const std::string& text) {
    auto* e = Ctl<QLineEdit>(name);
    // Selecting first makes the typed text replace whatever the edit already holds.
    e->selectAll();
    QTest::keyClicks(e, QString::fromStdString(text));
  }
  // The plan: a model file read from this unit by the 384 editor and its own application.
  void Plan(const vektest::TempHome& home) {
    // Reads this unit's configuration into the editor and saves it as the plan's model file in the
    // temporary home.
    det.Discovery();
    editor.ReadConfig();
    modelFile = home.Path("plan384.eem");
    editor.SaveModelTo(modelFile);
    firmwareFile = home.Path("app384.hex");
    // A 512-byte image: bytes 0 to 5 stay zero and the rest follow i*29+3 truncated to a byte. For
    // example, i=8 gives 235 and i=9 gives 264, stored as 8.
    vek::Bytes app(size_t(8 * 64));
    for (size_t i = 8; i < app.size(); ++i) app[i] = uint8_t(i * 29 + 3);
    app[6] = 0x57, app[7] = 0x02;  // the unit's own identity: no upload
    // The image is written as a hex file starting at address 0x0800. The link is then closed, so
    // production opens it itself.
    vektest::FakeBootUnit::WriteHex(firmwareFile, app, 0x0800);
    link.Disconnect();
  }
  // A register as the unit holds it now.
  uint16_t Reg(uint16_t r) {
    // The run ends with the link closed, so the first read afterwards reconnects.
    if (!link.IsOpen()) link.Connect();
    return ops.ModRead(r, false);
  }
  // The operator at the calibration console: fast mode, START once it is ready, OK at the end.
  void Operate(QTimer& op) {
    // Every 2 ms, including while the console's own loop runs inside the Produce click.
    op.setInterval(2);
    QObject::connect(&op, &QTimer::timeout, [this] {
      // Does nothing until the console window is shown.
      if (!consoleView.isVisible()) return;
      auto* fast = In<QCheckBox>(&consoleView, "CheckBox1");
      // Fast mode is ticked before START is ever pressed.
      if (!fast->isChecked()) QTest::mouseClick(fast, Qt::LeftButton);
      auto* start = In<QPushButton>(&consoleView, "Button1");
      auto* ok = In<QPushButton>(&consoleView, "Button3");
      // At most one button per timeout, START taking precedence over OK when both are enabled.
      if (start->isEnabled())
        QTest::mouseClick(start, Qt::LeftButton);
      else if (ok->isEnabled())
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    op.start();
  }
  // What the window shows: the step boxes ticked ("110000000") and the bar.
  QString Boxes() {
    // One character per stage box, Step1 first: with only the first two ticked the result is
    // "110000000".
    QString s;
    for (int i = 1; i <= 9; ++i)
      s += Ctl<QCheckBox>(QString("Step%1").arg(i))->isChecked() ? '1' : '0';
    return s;
  }

  vek::TPlainEditorHost edHost;
  std::vector<std::string> messages, clockSets, questions, errors;
  int ticks = 0, uploads = 0;
  bool answer = false;
  vekui::TQtDeskHost deskHost;
  vek::TVek384Desk desk;
  vekui::TVek384cal1 consoleView;
  vek::TVek384Cfg editor;
  vekui::TQtProdHost host;
  vek::TProdModel prod;
  // Owned by the rig and deleted in its destructor.
  vekui::TVek753prod1* view;
  std::string modelFile, firmwareFile;
};

// A list of texts as one, for messages that show what differed.
QString Joined(const std::vector<std::string>& v) {
  // An empty vector gives an empty string, which the tests compare against to assert that nothing
  // was reported.
  QStringList l;
  for (const std::string& s : v) l << QString::fromStdString(s);
  return l.join(" | ");
}

}  // namespace

// Each slot builds its own hosts and models, so no state carries from one test to the next.
class Vek384Prod1Test : public QObject {
  Q_OBJECT
 private slots:
  // Every model's window: its caption and button, the 384's own controls only on the 384.
  void EveryModelsWindowShowsItsRow() {
    vektest::TempHome home;
    struct Row {
      const char* model;
      const char* title;
      const char* button;
      const char* nextId;
    };
    // The table drives one pass of the loop below per model.
    const Row rows[] = {
        {"384", "Vek384 - Production", "Produce Vek384", "60000"},
        {"753", "Vek753 Production", "Produce Vek753", "00001"},
        {"752", "Vek752 Production", "Produce Vek752", "00001"},
        {"751", "Vek751 Production", "Produce Vek751", "00001"},
        {"383", "Vek383 Production", "Produce Vek383", "60000"},
        {"382", "Vek382 Production", "Produce Vek382", "00001"},
        {"381", "Vek381 Production", "Produce Vek381", "00001"},
        {"272", "Vek272v2 Production", "Produce Vek272", "00001"},
        {"271", "Vek272 Production", "Produce Vek272", "00001"},
        {"493", "Vek493 Production", "Produce Karv5", "00001"},
        {"494", "Vek494 Production", "Produce Loma60", "00001"},
    };
    // One master, link and detector serve every row. No emulator is started, so the windows are
    // only shown, never run.
    vek::TPorts1Model ports;
    vek::TModMaster master(&ports);
    vek::TModOps ops(master);
    vek::TSteadyRetryClock clock;
    vektest::EmuTcpLink link(master, 1);
    vek::TDetector det(ops, link, clock, ports);
    for (const Row& r : rows) {
      // A fresh host, model and view for each row; the unique_ptr deletes the view at the end of
      // each pass.
      vekui::TQtProdHost host(det, ops, ports);
      vek::TProdModel prod(*vek::ProdDescOf(r.model), host);
      std::unique_ptr<vekui::TVek753prod1> view(vekui::MakeProdView(prod));
      view->show();
      const bool is384 = std::string(r.model) == "384";
      QCOMPARE(view->objectName(), QString("Vek%1prod1").arg(r.model));
      QCOMPARE(view->windowTitle(), QString(r.title));
      // MakeProdView returns the 384's own subclass only for "384", behind the common base
      // pointer, so the runtime class name tells them apart.
      QCOMPARE(view->metaObject()->className(),
               is384 ? "vekui::TVek384prod1" : "vekui::TVek753prod1");
      QCOMPARE(view->findChild<QPushButton*>("Produce")->text(), QString(r.button));
      QCOMPARE(view->findChild<QGroupBox*>("GroupStatus")->title(), QString("Production Status"));
      QCOMPARE(view->findChild<QGroupBox*>("GroupPlan")->title(), QString("Production Plan"));
      QCOMPARE(view->findChild<QLineEdit*>("NextID")->text(), QString(r.nextId));
      // isVisible is meaningful only because the view was shown just above.
      QCOMPARE(view->findChild<QLineEdit*>("LotNumber")->isVisible(), is384);
      QCOMPARE(view->findChild<QGroupBox*>("GroupVariant")->isVisible(), is384);
      QCOMPARE(view->findChild<QCheckBox*>("BothRange")->isVisible(), is384);
      QCOMPARE(view->findChild<QProgressBar*>("Progress")->isVisible(), is384);
      for (int i = 1; i <= 9; ++i)
        QCOMPARE(view->findChild<QCheckBox*>(QString("Step%1").arg(i))->isVisible(), is384);
      // "User ID:" follows its box.
      auto* user = view->findChild<QLineEdit*>("UserID");
      // The edit stays disabled until its box is clicked, and the click reaches the model's field
      // too.
      QVERIFY(!user->isEnabled());
      QTest::mouseClick(view->findChild<QCheckBox*>("UserIDBox"), Qt::LeftButton);
      QVERIFY(user->isEnabled());
      QVERIFY(prod.UserIDBox.Checked());
    }
  }

  // The 384's own controls carry the system's captions; double clicks open the file dialogs.
  void VariantsAndFileDialogs() {
    vektest::TempHome home;
    vek::TPorts1Model ports;
    vek::TModMaster master(&ports);
    vek::TModOps ops(master);
    vek::TSteadyRetryClock clock;
    vektest::EmuTcpLink link(master, 1);
    vek::TDetector det(ops, link, clock, ports);
    vekui::TQtProdHost host(det, ops, ports);
    std::vector<std::string> asked;
    // The fake dialog records the title and the last component of the directory, then answers
    // "/plans/<title>.x". If the directory has no '/', rfind gives npos, npos+1 wraps to 0, and
    // the whole directory is kept.
    host.open = [&](const std::string& title, const std::string& dir, std::string& file) {
      asked.push_back(title + " in " + dir.substr(dir.rfind('/') + 1));
      file = "/plans/" + title + ".x";
      return true;
    };
    vek::TProdModel prod(*vek::ProdDescOf("384"), host);
    std::unique_ptr<vekui::TVek753prod1> view(vekui::MakeProdView(prod));
    view->show();
    const char* radios[][2] = {{"Variant220", "Vek384-SX-R1-220"},
                               {"Variant110", "Vek384-SX-R1-110"},
                               {"Variant48", "Vek384-SX-R1-48"},
                               {"Variant24", "Vek384-SX-R1-24"}};
    for (const auto& r : radios) QCOMPARE(view->findChild<QRadioButton*>(r[0])->text(), r[1]);
    // The model's Variants follow the radio order 220, 110, 48, 24. After clicking 48 and then
    // 110, index 1 is checked and index 2 is not.
    QTest::mouseClick(view->findChild<QRadioButton*>("Variant48"), Qt::LeftButton);
    QTest::mouseClick(view->findChild<QRadioButton*>("Variant110"), Qt::LeftButton);
    QVERIFY(prod.Variants[1]->Checked());
    QVERIFY(!prod.Variants[2]->Checked());
    QVERIFY(!view->findChild<QRadioButton*>("Variant48")->isChecked());
    const char* steps[] = {"Discovery", "Firmware", "Product", "Config", "Reset",
                           "Calib-1",   "Calib-2",  "Backup",  "Tests"};
    for (int i = 1; i <= 9; ++i) {
      auto* box = view->findChild<QCheckBox*>(QString("Step%1").arg(i));
      QCOMPARE(box->text(), QString(steps[i - 1]));
      QVERIFY(!box->isEnabled());  // the run ticks them, not the operator
    }
    QCOMPARE(view->findChild<QLineEdit*>("LotNumber")->placeholderText(), QString("LN-"));
    QCOMPARE(view->findChild<QLineEdit*>("LotNumber")->maxLength(), 9);
    // Each double click goes through host.open; the expected list pairs each title with its
    // directory's last component.
    QTest::mouseDClick(view->findChild<QLineEdit*>("ModelFile"), Qt::LeftButton);
    QTest::mouseDClick(view->findChild<QLineEdit*>("FirmwareFile"), Qt::LeftButton);
    QCOMPARE(asked, (std::vector<std::string>{"Load Model in Vek384",
                                              "Select Application File in Firmware"}));
    QCOMPARE(view->findChild<QLineEdit*>("ModelFile")->text(), QString("/plans/Load Model.x"));
    QCOMPARE(view->findChild<QLineEdit*>("FirmwareFile")->text(),
             QString("/plans/Select Application File.x"));
  }

  void NewUnitFromProduceToComplete() {
    vektest::TempHome home;
    // Unit number 0 is a new unit, so the window proposes the factory's next ID.
    Rig r("0");
    QVERIFY(!r.emu.Ready().empty());
    r.Plan(home);
    r.view->show();
    QCOMPARE(r.Ctl<QLineEdit>("NextID")->text(), QString("60000"));
    r.Type("ModelFile", r.modelFile);
    r.Type("FirmwareFile", r.firmwareFile);
    r.Type("LotNumber", "LN-261213");
    QTest::mouseClick(r.Ctl<QRadioButton>("Variant24"), Qt::LeftButton);

    // At the start of every stage: the boxes ticked so far, the bar, the status, the controls.
    QStringList seen;
    // Called at the start of each stage. Pending events are processed first, so the widgets show
    // the model's state before they are read. "locked" means both Produce and the plan box are
    // disabled.
    r.prod.OnStage = [&](int stage, const std::string&, const std::string&) {
      QCoreApplication::processEvents();
      seen << QString("%1 %2 %3/%4 %5 %6")
                  .arg(stage)
                  .arg(r.Boxes())
                  .arg(r.view->Bar()->value())
                  .arg(r.view->Bar()->maximum())
                  .arg(r.Ctl<QPlainTextEdit>("Status")->toPlainText())
                  .arg(r.Ctl<QPushButton>("Produce")->isEnabled() ||
                               r.Ctl<QGroupBox>("GroupPlan")->isEnabled()
                           ? "open"
                           : "locked");
    };
    QTimer op;
    r.Operate(op);
    // The click returns only once the whole production has run; the console's START and OK come
    // from the timer during nested event loops.
    QTest::mouseClick(r.Ctl<QPushButton>("Produce"), Qt::LeftButton);
    op.stop();

    QCOMPARE(Joined(r.errors), QString());
    // Each stage's box is ticked as the stage starts, while the bar counts finished stages: stage
    // 3 shows three boxes and 2/9. Stage 9 is reported a second time when the run completes at
    // 9/9.
    const QStringList want = {
        "1 100000000 0/9 Discovering Target locked",
        "2 110000000 1/9 Processing Firmware locked",
        "3 111000000 2/9 Processing Production locked",
        "4 111100000 3/9 Processing Configuration locked",
        "5 111110000 4/9 Waiting Device to Reset locked",
        "6 111111000 5/9 Calibration First Stage locked",
        "7 111111100 6/9 Calibration Second Stage locked",
        "8 111111110 7/9 Backup Config and Calibration locked",
        "9 111111111 8/9 Device Under Test locked",
        "9 111111111 9/9 Production complete... locked",
    };
    QCOMPARE(seen, want);
    auto* status = r.Ctl<QPlainTextEdit>("Status");
    QCOMPARE(status->toPlainText(), QString("Production complete..."));
    // A green Status background marks success; the refused run below shows a light red one.
    QCOMPARE(status->palette().color(QPalette::Base), QColor(0, 255, 0));
    QCOMPARE(r.view->Bar()->value(), 9);
    QCOMPARE(r.Boxes(), QString("111111111"));
    QVERIFY(r.Ctl<QPushButton>("Produce")->isEnabled());
    QVERIFY(r.Ctl<QGroupBox>("GroupPlan")->isEnabled());
    QCOMPARE(r.Ctl<QLineEdit>("ProdID")->text(), QString("60000"));
    // The produced unit took 60000 and the window now offers 60001, also stored in the log's
    // Factory section.
    QCOMPARE(r.Ctl<QLineEdit>("NextID")->text(), QString("60001"));
    QVERIFY(!r.Ctl<QCheckBox>("UserIDBox")->isChecked());
    // The unit runs the plan's identity but not its checksum (another build): uploaded once.
    QCOMPARE(r.uploads, 1);
    QCOMPARE(Joined(r.questions), QString());
    QVERIFY(!r.link.IsOpen());  // "Connect Port" unticked at the end
    QCOMPARE(r.ports.Get("Memo1").Items().back(), std::string("Production complete..."));
    QVERIFY(!r.prod.Producting());

    // The unit and the log.
    QCOMPARE(int(r.Reg(13)), 60000);
    QCOMPARE(int(r.Reg(8)), 0);
    QCOMPARE(int(r.Reg(14)), 1);
    QCOMPARE(vek::LotnotoStr(r.Reg(10), true), std::string("LN-261213"));
    const vek::TIniFile log(r.prod.LogPath());
    // The log holds exactly one product entry after one run.
    QCOMPARE(log.Keys("Products"), std::vector<std::string>{"5760000"});
    const std::string line = log.ReadString("Products", "5760000", "");
    // date; lot, feature words, boot and application identity, model, files
    const QString l = QString::fromStdString(line);
    // On failure the whole log line is printed.
    QVERIFY2(l.contains(";LN-261213,$0000,$0000,57.101,57.002,Vek384") &&
                 l.endsWith(",plan384.eem,app384.hex") &&
                 l.startsWith(r.Ctl<QLineEdit>("ProdDate")->text() + ";"),
             line.c_str());
    QCOMPARE(log.ReadString("Factory", "NextID", ""), std::string("60001"));
  }

  void ProducedUnitRefusedStopsAtItsStage() {
    vektest::TempHome home;
    // This unit already carries a product ID, so the run meets the "Already Produced" question.
    Rig r("38");
    QVERIFY(!r.emu.Ready().empty());
    r.Plan(home);
    r.view->show();
    r.Type("ModelFile", r.modelFile);
    r.Type("FirmwareFile", r.firmwareFile);
    QTest::mouseClick(r.Ctl<QRadioButton>("Variant220"), Qt::LeftButton);
    r.answer = false;  // Cancel
    QTest::mouseClick(r.Ctl<QPushButton>("Produce"), Qt::LeftButton);
    // Refusing the question ends the run with exactly one error and exactly one question asked.
    QCOMPARE(Joined(r.errors), QString("Target Already Produced"));
    QCOMPARE(Joined(r.questions), QString("Already Produced, Update Configuration?"));
    auto* status = r.Ctl<QPlainTextEdit>("Status");
    QCOMPARE(status->toPlainText(), QString("Error: Target Already Produced"));
    QCOMPARE(status->palette().color(QPalette::Base), QColor(255, 128, 128));
    // Three boxes ticked with the bar at 2: the run stopped while the third stage, Product, was
    // running.
    QCOMPARE(r.Boxes(), QString("111000000"));
    QCOMPARE(r.view->Bar()->value(), 2);
    // The unit's own ID is shown padded to five digits. NextID stays at 60000 because nothing new
    // was produced, and register 13 keeps 38.
    QCOMPARE(r.Ctl<QLineEdit>("ProdID")->text(), QString("00038"));
    QCOMPARE(r.Ctl<QLineEdit>("NextID")->text(), QString("60000"));
    QVERIFY(r.Ctl<QPushButton>("Produce")->isEnabled());
    QVERIFY(!r.prod.Producting());
    QCOMPARE(int(r.Reg(13)), 38);
  }
};

// QTEST_MAIN supplies main(); the moc include is needed because the Q_OBJECT class is declared in
// this .cpp.
QTEST_MAIN(Vek384Prod1Test)
#include "vek384prod1_test.moc"
