// The live monitor window of the 7xx panels against the emulator over loopback TCP through the
// real master: the drawn lamps follow the panel, TEST is held while the mouse button is down,
// a click on an input number drives the input, "Show Events" feeds the event viewer.
#include "monitors/vek753sim1.h"

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QWheelEvent>
#include <QtTest>
#include <cstdlib>

#include "comms/master.h"
#include "emurig.h"
#include "forms/globals.h"
#include "isa/event1.h"
#include "models/vekpanel.h"
#include "tempdir.h"

namespace {

// The window's host with the rig's link in place of the port window's "Connect Port".
class RigHost : public vekui::TQtMonitorHost {
 public:
  RigHost(vek::TDetector& det, vek::TModOps& ops, vek::TPorts1Model& ports, vekui::TEvent1* events,
          vek::TModMaster& m)
      : TQtMonitorHost(det, ops, ports, events), m_(m) {}
  bool Connected() override { return m_.NetOpn; }
  bool ComBsy() override { return m_.ComBsy(); }

 private:
  vek::TModMaster& m_;
};

std::vector<std::string> EmuArgs(const char* model, const char* inputs,
                                 std::vector<std::string> more) {
  std::vector<std::string> a = {"--model", model, "--tcp", "127.0.0.1:0", "--inputs", inputs};
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

struct Rig : vektest::EmuMasterRig {
  Rig(const char* model, const vek::tMonitorDesc& desc, const char* inputs,
      std::vector<std::string> more = {})
      : EmuMasterRig(EmuArgs(model, inputs, std::move(more))),
        host(det, ops, ports, &events, master),
        mon(desc, host),
        view(mon) {
    host.SetWindow(&view, &mon);
  }
  template <class W>
  W* Widget(const char* name) {
    return view.findChild<W*>(name);
  }
  // Idle passes until n more polls have run.
  void Polls(int n) {
    const int end = mon.Polls() + n;
    for (int i = 0; i < 10000 && mon.Polls() < end; ++i) {
      if (mon.Desc.sliced) ++vek::Tim250;  // the launcher's tick: the 384 reads once per tick
      mon.AppIdle();
      QCoreApplication::processEvents();
    }
  }
  QColor Pixel(const QPoint& at) { return view.Grid()->grab().toImage().pixelColor(at); }

  vekui::TEvent1 events;
  RigHost host;
  vek::TMonitor mon;
  vekui::TVek753sim1 view;
};

QColor Q(vek::TColor c) {
  return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

}  // namespace

class Vek753sim1Test : public QObject {
  Q_OBJECT
 private slots:
  void LampsKeysInputsAndEvents() {
    vektest::TempHome home;
    Rig r("753", vek::cVek753Mon, "1:on,36:on");
    QVERIFY(!r.emu.Ready().empty());
    r.mon.ShowOrRaise();
    QVERIFY(r.view.isVisible());
    QCOMPARE(r.view.windowTitle(), QString("Vek753 Simulator"));
    QTest::mouseClick(r.Widget<QCheckBox>("StartScan"), Qt::LeftButton);
    QVERIFY(r.mon.StartScan.Checked());
    QCOMPARE(r.det.BotMod, uint8_t(138));
    r.Polls(5);
    QVERIFY(r.mon.Input(1).alarm);
    // The drawn large lamp shows the model's colour, the "A" state lamp sky blue.
    vekui::TLampGrid* grid = r.view.Grid();
    QCOMPARE(r.Pixel(grid->LampRect(1).center()), Q(r.mon.Lamps[0].field->Color()));
    QCOMPARE(r.Pixel(grid->AlarmRect(1).center()), Q(vek::clSkyBlue));
    QCOMPARE(r.Pixel(grid->AlarmRect(2).center()), Q(vek::clBtnFace));

    // TEST: held from mouse-down to mouse-up.
    auto* test = r.Widget<QPushButton>("Test");
    QVERIFY(test);
    QTest::mousePress(test, Qt::LeftButton);
    QVERIFY(r.mon.TstOnn());
    r.Polls(3);
    QVERIFY(r.mon.StaFlg() & vek::cTstPnd);
    QCOMPARE(r.Pixel(grid->LampRect(5).center()), QColor(255, 255, 255));
    QTest::mouseRelease(test, Qt::LeftButton);
    QVERIFY(!r.mon.TstOnn());
    r.Polls(2);
    QVERIFY(!(r.mon.StaFlg() & vek::cTstPnd));

    // A click on the number of input 2 toggles its simulated contact.
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->NumberRect(2).center());
    QTRY_VERIFY_WITH_TIMEOUT((r.Polls(1), r.mon.Input(2).input), 5000);

    // "Show Events": the viewer opens and shows each event once.
    QTest::mouseClick(r.Widget<QPushButton>("ShowEvents"), Qt::LeftButton);
    QVERIFY(r.events.isVisible());
    r.Polls(20);
    const QString text = r.events.Memo1()->toPlainText();
    QVERIFY2(text.contains(" Seq="), qPrintable(text));
    QCOMPARE(text.count(" Seq="), int(r.events.Log().Lines().size()));

    // For a look at the window: VEK_SCREENSHOT=file.png
    if (const char* shot = std::getenv("VEK_SCREENSHOT")) r.view.grab().save(shot);

    // Unchecking the box cleans the lamps.
    QTest::mouseClick(r.Widget<QCheckBox>("StartScan"), Qt::LeftButton);
    QCOMPARE(r.Pixel(grid->LampRect(1).center()), Q(vek::clBtnFace));
  }

  // The 272's "Set Time", oscillator panel and "Virtual DX" (firmware 22, administrator and
  // designer mode).
  void SmallPanelClockOscillatorAndVirtualInputs() {
    vektest::TempHome home;
    vek::AdmMod = vek::DesMod = true;
    Rig r("272", vek::cVek272Mon, "1:on", {"--app-rev", "22"});
    QVERIFY(!r.emu.Ready().empty());
    r.mon.ShowOrRaise();
    vek::AdmMod = vek::DesMod = false;
    QTest::mouseClick(r.Widget<QCheckBox>("StartScan"), Qt::LeftButton);
    QCOMPARE(r.det.AppSof, 22);
    auto* setTime = r.Widget<QCheckBox>("SetTime");
    auto* osc = r.Widget<QCheckBox>("OscTune");
    QVERIFY(setTime && osc && r.Widget<QCheckBox>("VirtualDx"));
    QVERIFY(setTime->isEnabled() && osc->isVisible() && osc->isEnabled());
    auto* clock = r.Widget<QLineEdit>("ClockLine");
    QVERIFY(!clock->isEnabled());
    QTest::mouseClick(setTime, Qt::LeftButton);
    QVERIFY(clock->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT((r.Polls(1), clock->text().startsWith("Read=")), 5000);
    QTest::mouseClick(setTime, Qt::LeftButton);

    // The oscillator panel: shown with the box, "OscTune:" stepped by its arrow and the wheel.
    auto* tune = r.Widget<QLineEdit>("Osc.OscTune:");
    QVERIFY(tune && !tune->isVisible());
    QTest::mouseClick(osc, Qt::LeftButton);
    QVERIFY(tune->isVisible());
    r.Polls(4);
    QCOMPARE(tune->text(), QString("0"));
    QCOMPARE(r.Widget<QLineEdit>("Osc.OscCon1,2:")->text(), QString("$60 $60"));
    QCOMPARE(r.Widget<QLineEdit>("Osc.OscCon1,2:")->toolTip(),
             QString("OSCCON1=[HFINT, 1].   OSCCON2=[HFINT, 1]."));
    QTest::mouseClick(r.Widget<QPushButton>("OscUp"), Qt::LeftButton);
    QCOMPARE(tune->text(), QString("1"));
    QWheelEvent wheel(QPointF(5, 5), tune->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(tune, &wheel);
    QCOMPARE(r.mon.OscTune(), 0);
    if (const char* shot = std::getenv("VEK_SCREENSHOT_SMALL")) r.view.grab().save(shot);
    QTest::mouseClick(osc, Qt::LeftButton);
    QVERIFY(!tune->isVisible());

    // "Virtual DX": a click on input 2's number drives it through the simulated inputs.
    QTest::mouseClick(r.Widget<QCheckBox>("VirtualDx"), Qt::LeftButton);
    vekui::TLampGrid* grid = r.view.Grid();
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->NumberRect(2).center());
    QTRY_VERIFY_WITH_TIMEOUT((r.Polls(1), r.mon.Input(2).input), 5000);
    QCOMPARE(r.mon.LampDx.Color(), vek::Rgb(255, 128, 128));
  }

  // The 493's outputs: a click on an "Out" box switches the output by the next poll, its lamp
  // lights; a ticked override (administrator) switches on its module's outputs 9..16.
  void RackOutputsAndOverrides() {
    vektest::TempHome home;
    vek::AdmMod = true;
    Rig r("493", vek::cVek493Mon, "1:on,2:on");
    QVERIFY(!r.emu.Ready().empty());
    r.mon.ShowOrRaise();
    vek::AdmMod = false;
    QTest::mouseClick(r.Widget<QCheckBox>("StartScan"), Qt::LeftButton);
    r.Polls(3);
    vekui::TOutputGrid* out = r.view.Outputs();
    QVERIFY(out);
    QTest::mouseClick(out, Qt::LeftButton, {}, out->OutBoxRect(20).center());
    QTRY_VERIFY_WITH_TIMEOUT((r.Polls(1), r.ops.ModRead(65, true) == 0x0008), 5000);
    r.Polls(2);
    QVERIFY(r.mon.OutBoxes[19]->Checked());
    QCOMPARE(out->grab().toImage().pixelColor(out->OutputRect(20).center()), Q(vek::clRed));
    QCOMPARE(out->grab().toImage().pixelColor(out->OutputRect(21).center()), Q(vek::clBtnFace));
    QCOMPARE(r.Widget<QProgressBar>("LitLamps")->value(), 2);
    auto* over = r.Widget<QCheckBox>("Override1");
    QVERIFY(over && over->isVisible());
    QCOMPARE(over->checkState(), Qt::PartiallyChecked);
    QTest::mouseClick(over, Qt::LeftButton);
    QCOMPARE(over->checkState(), Qt::Checked);
    QTRY_VERIFY_WITH_TIMEOUT((r.Polls(1), r.ops.ModRead(64, true) == 0xFF00), 10000);
    // Entering an "Out" box of the module hands it back: the override greys.
    QTest::mouseClick(out, Qt::LeftButton, {}, out->OutBoxRect(9).center());
    QCOMPARE(over->checkState(), Qt::PartiallyChecked);
    if (const char* shot = std::getenv("VEK_SCREENSHOT_OUTPUTS")) r.view.grab().save(shot);
  }

  void LayoutOfEachModel() {
    struct Case {
      const char* model;
      const vek::tMonitorDesc* desc;
      int inputs;
    };
    for (const Case& c : {Case{"752", &vek::cVek752Mon, 32}, Case{"751", &vek::cVek751Mon, 24},
                          Case{"383", &vek::cVek383Mon, 24}, Case{"384", &vek::cVek384Mon, 36},
                          Case{"382", &vek::cVek382Mon, 16}, Case{"381", &vek::cVek381Mon, 8},
                          Case{"272", &vek::cVek272Mon, 16}, Case{"271", &vek::cVek271Mon, 16},
                          Case{"493", &vek::cVek493Mon, 48}, Case{"494", &vek::cVek494Mon, 48}}) {
      Rig r(c.model, *c.desc, "1:on");
      r.mon.ShowOrRaise();
      QCOMPARE(r.view.windowTitle(), QString(c.desc->caption));
      QCOMPARE(int(r.mon.Numbers.size()), c.inputs);
      QVERIFY(r.view.Grid()->LampRect(c.inputs).right() < r.view.Grid()->width());
      QCOMPARE(r.Widget<QCheckBox>("DxMode")->isHidden(), c.desc->dxWords == 0);
      QVERIFY(r.Widget<QCheckBox>("DxDorn")->isHidden());  // administrator only
      QCOMPARE(r.Widget<QPushButton>("Unmn") != nullptr, c.desc->sliced);
      QCOMPARE(r.view.findChild<QWidget*>("KeyLampsReset") != nullptr, c.desc->sliced);
      if (c.desc->sliced) {
        // each key's P and R lamps stand under its own button
        for (const char* key : {"Reset", "Horn", "Test", "Ack", "Unmn"}) {
          QWidget* lamps = r.view.findChild<QWidget*>(QString("KeyLamps") + key);
          QVERIFY2(lamps, key);
          const QRect b = r.Widget<QPushButton>(key)->geometry();
          QVERIFY2(std::abs(lamps->geometry().center().x() - b.center().x()) <= 1, key);
          QVERIFY2(lamps->geometry().top() >= b.bottom(), key);
        }
      }
      // the state letters of a panel's grid are named in a legend line
      auto* legend = r.view.findChild<QLabel*>("StateLegend");
      QCOMPARE(legend != nullptr, !c.desc->rack);
      if (legend)
        QCOMPARE(legend->text(),
                 QString("I Input State   A Alarm Interlock   H Holding Interlock   "
                         "S Silence Interlock   F First Alarm   M Momentary   "
                         "K Acknowledged   R Ringback"));
      QCOMPARE(r.Widget<QPushButton>("SyncTime")->isHidden(), !c.desc->clock || !c.desc->syncTime);
      // The lamps follow the panel.
      QTest::mouseClick(r.Widget<QCheckBox>("StartScan"), Qt::LeftButton);
      QVERIFY(r.mon.StartScan.Checked());
      QTRY_VERIFY_WITH_TIMEOUT((r.Polls(1), r.mon.Input(1).input), 5000);
      if (c.desc->rack)
        QCOMPARE(r.Pixel(r.view.Grid()->LampRect(1).center()), Q(vek::clRed));
      else
        QCOMPARE(r.Pixel(r.view.Grid()->AlarmRect(1).center()), Q(vek::clSkyBlue));
      if (const char* shot = std::getenv("VEK_SCREENSHOT_RACK"); shot && c.desc == &vek::cVek493Mon)
        r.view.grab().save(shot);
    }
  }
};

QTEST_MAIN(Vek753sim1Test)
#include "vek753sim1_test.moc"
