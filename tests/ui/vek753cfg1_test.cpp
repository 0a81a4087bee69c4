// The 7xx configuration window against the emulator over loopback TCP through the real
// master: read, change colours (an "H"/"B" box in the editor, a colour list in the real
// configurator window), write,
// store, restart, read again and see the change; the 752 and 751 layouts.
#include "editors/vek753cfg1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>
#include <chrono>
#include <cstdlib>

#include "comms/master.h"
#include "emurig.h"
#include "isa/isamaps1.h"
#include "isa/isamapsform.h"
#include "tempdir.h"

namespace {

// The master, detection and operations over an emulated panel, and one editor window.
struct Rig : vektest::EmuMasterRig {
  // Starts the emulator as the given model on a free loopback port (port 0) with serial 55 and a
  // 300 ms restart, then builds the editor over the master's detection and operations. Members are
  // built in declaration order, so maps is ready before host and isaForm take it.
  explicit Rig(const char* model, const vek::tVek7xxDesc& desc)
      : EmuMasterRig(
            {"--model", model, "--tcp", "127.0.0.1:0", "--serial", "55", "--restart-ms", "300"}),
        host(det, ops, ports, maps),
        editor(desc, host),
        view(editor),
        isaForm(maps),
        isaView(isaForm) {
    host.SetParent(&view);
    // The real configurator window beside the editor.
    host.configVisible = [this] { return isaForm.Visible(); };
    // Showing and hiding go through the form model's visibility, which configVisible reads back;
    // this is how closing the editor can hide the configurator as well.
    host.showConfig = [this] { isaForm.form.SetVisible(true); };
    host.hideConfig = [this] { isaForm.form.SetVisible(false); };
    // The configurator's record follows the input number the editor passes in.
    host.setChannel = [this](int input) { maps.SetChannel(input); };
    host.optionChanged = [this] { maps.OptionChanged(); };
  }
  template <class W>
  W* Widget(const char* name) {
    return view.findChild<W*>(name);
  }
  // Reads the Window colour of frame "ShapeN", the colour box of input N.
  QColor Swatch(int n) {
    return Widget<QFrame>(qPrintable(QString("Shape%1").arg(n)))->palette().color(QPalette::Window);
  }
  void Click(const char* name) { QTest::mouseClick(Widget<QAbstractButton>(name), Qt::LeftButton); }

  // Declared first so that it exists before the host and the configurator model that refer to it.
  vek::TIsaMaps maps;
  vekui::TQtEditorHost host;
  vek::TVek7xxCfg editor;
  vekui::TVek753cfg1 view;
  vek::TIsaMaps1Model isaForm;
  vekui::TIsaMaps1 isaView;
};

// A TColor holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; for example, 0xFF8000
// gives QColor(255, 128, 0).
QColor Q(vek::TColor c) {
  return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

}  // namespace

class Vek753cfg1Test : public QObject {
  Q_OBJECT
 private slots:
  void ReadEditWriteStoreRestartRead() {
    vektest::TempHome home;
    Rig r("753", vek::cVek753Desc);
    QVERIFY(!r.emu.Ready().empty());
    r.editor.Show();
    QVERIFY(r.view.isVisible());
    QCOMPARE(r.view.windowTitle(), QString("Vek753 - Configuration"));

    r.Click("Button1");  // "Read Config"
    // The serial 55 given to the emulator, padded to five digits.
    QCOMPARE(r.Widget<QLineEdit>("LabeledEdit1")->text(), QString("00055"));
    QCOMPARE(r.Widget<QLineEdit>("LabeledEdit11")->text(), QString("5"));
    QCOMPARE(r.Widget<QLineEdit>("LabeledEdit3")->text(), QString("$01, Good"));
    QCOMPARE(r.Swatch(3), Q(vek::cRenk[vek::lcRed]));
    QVERIFY(r.Widget<QCheckBox>("CheckBoxH3")->isChecked());
    QVERIFY(r.Widget<QCheckBox>("CheckBox3")->isEnabled());  // "InvIO Mini Config" on 9

    // A colour in the window and one in the configurator's record.
    r.Click("CheckBoxB3");
    // H and B exclude each other: ticking B turns input 3 green and clears its H.
    QCOMPARE(r.Swatch(3), Q(vek::cRenk[vek::lcGreen]));
    QVERIFY(!r.Widget<QCheckBox>("CheckBoxH3")->isChecked());
    r.Click("Button10");  // "ISA 18.1 Configurator"
    QVERIFY(r.isaView.isVisible());
    // Rows count from 0, so row 9 is input 10; input 9 keeps its red, as checked below.
    r.isaView.Inputs()->setCurrentRow(9);  // input 10 alone
    QComboBox* color = r.isaView.Control<QComboBox>("AlmColor");
    const int blue = color->findText("Blue");
    QVERIFY(blue >= 0);
    color->setCurrentIndex(blue);
    // In Qt, setCurrentIndex does not emit activated, and the configurator reacts to activated, so
    // the signal is raised by hand.
    emit color->activated(blue);
    QCOMPARE(vek::GetColor(r.maps.Isa, vek::isAlm, 10), int(vek::lcBlue));
    QCOMPARE(vek::GetColor(r.maps.Isa, vek::isAlm, 9), int(vek::lcRed));
    // An idle pass brings the editor's swatch in line with the record changed in the configurator.
    r.editor.DoIdle();
    QCOMPARE(r.Swatch(10), Q(vek::cRenk[vek::lcBlue]));
    QVERIFY(!r.Widget<QCheckBox>("CheckBoxH10")->isChecked());
    r.Click("LabelInv4");
    QCOMPARE(r.Widget<QToolButton>("LabelInv4")->text(), QString("NC"));
    QVERIFY(r.Widget<QToolButton>("LabelInv4")->font().bold());
    auto* det = r.Widget<QLineEdit>("LabeledEdit11");
    det->selectAll();
    QTest::keyClicks(det, "9");
    // The Detection field follows the line edit key by key.
    QCOMPARE(r.editor.Detection.Text(), std::string("9"));

    r.Click("Button2");  // "Write Config"
    // After writing, the detector's BotMod is 138 for the emulated 753.
    QCOMPARE(r.host.Detector().BotMod, uint8_t(138));
    r.Click("Button3");  // "Set Eeprom"
    r.Click("Button4");  // "Restart"
    QVERIFY(r.AnswersAfterRestart());
    // Cleared so that the 9 checked next can only come from the read after the restart.
    det->clear();
    r.Click("Button1");
    QCOMPARE(det->text(), QString("9"));
    QCOMPARE(r.Swatch(3), Q(vek::cRenk[vek::lcGreen]));
    QVERIFY(r.Widget<QCheckBox>("CheckBoxB3")->isChecked());
    QCOMPARE(r.Swatch(10), Q(vek::cRenk[vek::lcBlue]));
    QCOMPARE(r.Widget<QToolButton>("LabelInv4")->text(), QString("NC"));
    QCOMPARE(r.Widget<QLineEdit>("LabeledEdit3")->text(), QString("$01, Good"));

    // For a look at the window: VEK_SCREENSHOT=file.png
    if (const char* shot = std::getenv("VEK_SCREENSHOT")) r.view.grab().save(shot);

    // Closing the editor closes the configurator beside it.
    QVERIFY(r.isaView.isVisible());
    r.view.close();
    QVERIFY(!r.isaForm.Visible());
    QVERIFY(!r.editor.Visible());
  }

  void LayoutOfEachModel() {
    struct Case {
      const char* model;
      const vek::tVek7xxDesc* desc;
      const char* button5;
    };
    // Only the 752 labels Button5 "Load File"; the 753 and 751 label it "Load Stored".
    for (const Case& c : {Case{"753", &vek::cVek753Desc, "Load Stored"},
                          Case{"752", &vek::cVek752Desc, "Load File"},
                          Case{"751", &vek::cVek751Desc, "Load Stored"}}) {
      vektest::TempHome home;
      Rig r(c.model, *c.desc);
      r.editor.Show();
      QCOMPARE(r.view.windowTitle(), QString(c.desc->title));
      QCOMPARE(r.Widget<QPushButton>("Button5")->text(), QString(c.button5));
      const int n = c.desc->inputs;
      // The last input has an H box and the one after it has none, so the grid stops at
      // desc->inputs.
      QVERIFY(r.Widget<QCheckBox>(qPrintable(QString("CheckBoxH%1").arg(n))));
      QVERIFY(!r.Widget<QCheckBox>(qPrintable(QString("CheckBoxH%1").arg(n + 1))));
      for (const char* b : {"Button1", "Button2", "Button3", "Button4", "Button6", "Button7",
                            "Button8", "Button9", "Button10", "Button99"})
        QVERIFY2(r.Widget<QPushButton>(b), b);
      r.Click("Button1");
      QCOMPARE(r.Widget<QLineEdit>("LabeledEdit10")->text(), QString("1"));
      QCOMPARE(r.Swatch(n), Q(vek::cRenk[vek::lcRed]));
    }
  }

  void BadUniqeIdIsRefusedInTheWindow() {
    vektest::TempHome home;
    Rig r("753", vek::cVek753Desc);
    r.editor.Show();
    r.Click("Button1");
    auto* id = r.Widget<QLineEdit>("LabeledEdit1");
    id->selectAll();
    // "../x" is not a serial of at most five digits, so the backup must refuse it.
    QTest::keyClicks(id, "../x");
    std::string error;
    // The sink receives the exception raised inside the click and rethrows it to keep its message.
    vekui::SetErrorSink([&](std::exception_ptr e) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& x) {
        error = x.what();
      }
    });
    r.Click("Button6");  // "Backup"
    // Reset before error leaves scope, so later errors do not write into a dead local.
    vekui::SetErrorSink(nullptr);
    QVERIFY2(error.find("not a serial number of at most five digits") != std::string::npos,
             error.c_str());
  }
};

// Creates the application and runs each private slot; the moc include is needed because the
// Q_OBJECT class lives in this .cpp file.
QTEST_MAIN(Vek753cfg1Test)
#include "vek753cfg1_test.moc"
