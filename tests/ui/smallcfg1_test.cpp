// The small panels' configuration windows (TVek271cfg1, TVek272cfg1, TVek381cfg1,
// TVek382cfg1, TVek383cfg1) against the emulator over loopback TCP through the real master:
// each window's layout by its row, then read, tick a box, write, store, restart and read again.
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>
#include <chrono>

#include "comms/master.h"
#include "editors/vek753cfg1.h"
#include "emurig.h"
#include "tempdir.h"

namespace {

// Builds the emulator's command line; a null appRev leaves out "--app-rev" entirely, as the 271
// case does.
std::vector<std::string> EmuArgs(const char* model, const char* appRev) {
  std::vector<std::string> a = {"--model",  model, "--tcp",        "127.0.0.1:0",
                                "--serial", "55",  "--restart-ms", "300"};
  if (appRev) a.insert(a.end(), {"--app-rev", appRev});
  return a;
}

// Members are built in declaration order (maps, host, editor, view), and each one uses the ones
// before it, so reordering the fields would hand host, editor or view an unconstructed member.
struct Rig : vektest::EmuMasterRig {
  Rig(const char* model, const char* appRev, const vek::tVek7xxDesc& desc)
      : EmuMasterRig(EmuArgs(model, appRev)),
        host(det, ops, ports, maps),
        editor(desc, host),
        view(editor) {
    host.SetParent(&view);
  }
  template <class W>
  W* Widget(const QString& name) {
    // Returns nullptr when no child has that name, which the layout checks use to prove that a
    // widget is absent.
    return view.findChild<W*>(name);
  }
  void Click(const QString& name) {
    QTest::mouseClick(Widget<QAbstractButton>(name), Qt::LeftButton);
  }

  vek::TIsaMaps maps;
  vekui::TQtEditorHost host;
  vek::TVek7xxCfg editor;
  vekui::TVek753cfg1 view;
};

}  // namespace

class SmallCfg1Test : public QObject {
  Q_OBJECT
 private slots:
  // Each case gets its own TempHome and Rig, so no emulator or window state carries over from one
  // model to the next.
  void EachWindowReadsWritesStoresRestarts() {
    struct Case {
      const char* model;
      const char* appRev;
      const vek::tVek7xxDesc* desc;
      const char* windowClass;
      const char* title;
      const char* button5;
      const char* button99;
      int inputs;
      bool options;  // "Options" box, inversion labels, configurator button
      bool boxes;    // the "H"/"B" boxes can be ticked
      const char* eeprom;
    };
    // `inputs` is the exact input count: for the 383, CheckBoxH24 must exist and CheckBoxH25 must
    // not. The 382's "H"/"B" boxes are disabled, so its H1 stays ticked and B1 stays unticked
    // through the whole run.
    const Case cases[] = {
        {"271", nullptr, &vek::cVek271Desc, "TVek271cfg1", "Vek272 - Configuration", "Load Stored",
         "Setup Cfg", 16, false, true, "$01, Good"},
        {"272", "9", &vek::cVek272Desc, "TVek272cfg1", "Vek272v2 - Configuration", "Load File",
         "#Set.Cfg", 16, true, true, "$01, Good"},
        {"381", "16", &vek::cVek381Desc, "TVek381cfg1", "Vek381 - Configuration", "Load Stored",
         "#Set.Cfg", 8, true, true, "$01, Good"},
        {"382", "17", &vek::cVek382Desc, "TVek382cfg1", "Vek382 - Configuration", "Load Stored",
         "Setup Cfg", 16, true, false, "$01, Good"},
        {"383", "11", &vek::cVek383Desc, "TVek383cfg1", "Vek383 - Configuration", "Load Stored",
         "#Set.Cfg", 24, true, true, "$01, Good 126,174,80"},
    };
    for (const Case& c : cases) {
      vektest::TempHome home;
      Rig r(c.model, c.appRev, *c.desc);
      QVERIFY(!r.emu.Ready().empty());
      r.editor.Show();
      QVERIFY(r.view.isVisible());
      QCOMPARE(r.view.objectName(), QString(c.desc->instance));
      QCOMPARE(r.view.property("windowClass").toString(), QString(c.windowClass));
      QCOMPARE(r.view.windowTitle(), QString(c.title));
      QCOMPARE(r.Widget<QPushButton>("Button5")->text(), QString(c.button5));
      QCOMPARE(r.Widget<QPushButton>("Button99")->text(), QString(c.button99));
      QCOMPARE(r.Widget<QPushButton>("Button3")->text(), QString("Set Eeprom"));
      QCOMPARE(r.Widget<QPushButton>("Button4")->text(), QString("Restart"));
      // Checking both sides of the count catches a window with one input too few or too many.
      QVERIFY(r.Widget<QCheckBox>(QString("CheckBoxH%1").arg(c.inputs)));
      QVERIFY(!r.Widget<QCheckBox>(QString("CheckBoxH%1").arg(c.inputs + 1)));
      QCOMPARE(r.Widget<QGroupBox>("GroupBox3") != nullptr, c.options);
      QCOMPARE(r.Widget<QToolButton>("LabelInv1") != nullptr, c.options);
      QCOMPARE(r.Widget<QPushButton>("Button10") != nullptr, c.options);

      r.Click("Button1");  // "Read Config"
      QCOMPARE(r.Widget<QLineEdit>("LabeledEdit10")->text(), QString("1"));
      QCOMPARE(r.Widget<QLineEdit>("LabeledEdit3")->text(), QString(c.eeprom));
      auto* b1 = r.Widget<QCheckBox>("CheckBoxB1");
      QCOMPARE(b1->isEnabled(), c.boxes);
      if (c.boxes) {
        // Ticking B1 clears H1, so the two boxes of an input behave as a pair.
        r.Click("CheckBoxB1");
        QVERIFY(b1->isChecked());
        QVERIFY(!r.Widget<QCheckBox>("CheckBoxH1")->isChecked());
      }
      auto* det = r.Widget<QLineEdit>("LabeledEdit11");
      // Selecting all first makes the typed "17" replace the read value instead of being appended
      // to it.
      det->selectAll();
      QTest::keyClicks(det, "17");
      r.Click("Button2");  // "Write Config"
      // "Write Config" has already copied the edit's text into the editor's Detection field by the
      // time the click returns.
      QCOMPARE(r.editor.Detection.Text(), std::string("17"));
      r.Click("Button3");  // "Set Eeprom"
      r.Click("Button4");  // "Restart"
      QVERIFY(r.AnswersAfterRestart());
      // Clearing the edit before reading shows that the "17" comes back from the restarted module,
      // not from text left in the window.
      det->clear();
      r.Click("Button1");
      QCOMPARE(det->text(), QString("17"));
      // The B1 tick survived the write, the store and the restart only where the box could be
      // ticked.
      QCOMPARE(b1->isChecked(), c.boxes);
      QCOMPARE(r.Widget<QCheckBox>("CheckBoxH1")->isChecked(), !c.boxes);
      // Closing the window also hides the editor model.
      r.view.close();
      QVERIFY(!r.editor.Visible());
    }
  }
};

QTEST_MAIN(SmallCfg1Test)
#include "smallcfg1_test.moc"
