// The rack modules' configuration windows, TVek493cfg1 and TVek494cfg1, against the emulator
// over loopback TCP through the real master: the layout of each (title, boxes, captions,
// buttons), then read, type, write, "Write Eeprom", restart and read again; a value out of
// range is refused in the window and nothing changes in the module.
#include "editors/rackcfg1.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <chrono>
#include <cstdlib>

#include "comms/master.h"
#include "editors/vek753cfg1.h"
#include "emurig.h"
#include "shell/vekapp.h"
#include "tempdir.h"

namespace {

// The master, detection and operations over an emulated module, and its editor window.
struct Rig : vektest::EmuMasterRig {
  Rig(const char* model, const vek::tRackDesc& desc)
      : EmuMasterRig(
            {"--model", model, "--tcp", "127.0.0.1:0", "--serial", "55", "--restart-ms", "300"}),
        host(det, ops, ports, maps),
        editor(desc, host),
        view(vekui::MakeRackCfgView(editor)) {
    host.SetParent(view.get());
  }
  template <class W>
  W* Widget(const QString& name) {
    return view->findChild<W*>(name);
  }
  QString Text(const char* name) { return Widget<QLineEdit>(name)->text(); }
  void Type(const char* name, const QString& text) {
    QLineEdit* e = Widget<QLineEdit>(name);
    e->selectAll();
    QTest::keyClicks(e, text);
  }
  void Click(const char* name) { QTest::mouseClick(Widget<QAbstractButton>(name), Qt::LeftButton); }

  vek::TIsaMaps maps;
  vekui::TQtEditorHost host;
  vek::TRackCfg editor;
  std::unique_ptr<vekui::TRackCfgView> view;
};

struct Case {
  const char* model;
  const vek::tRackDesc* desc;
  const char* windowClass;
  const char* title;
  QStringList boxes;
  QStringList labels;  // the labels of the module's fields, box by box, top to bottom
  QStringList keys;    // their edits
  QStringList factory;
  QStringList typed;
  const char* badKey;
  const char* bad;
  QString refusal;
};

// The error a click raised (the application shows it on the port window's error line).
QString ErrorOf(const std::function<void()>& click) {
  QString error;
  vekui::SetErrorSink([&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      error = QString::fromStdString(x.what());
    }
  });
  click();
  vekui::SetErrorSink(nullptr);
  return error;
}

void RunWindow(const Case& c) {
  vektest::TempHome home;
  Rig r(c.model, *c.desc);
  QVERIFY(!r.emu.Ready().empty());
  r.editor.Show();
  QVERIFY(r.view->isVisible());
  QCOMPARE(QString(r.view->metaObject()->className()), QString(c.windowClass));
  QCOMPARE(r.view->objectName(), QString(c.desc->instance));
  QCOMPARE(r.view->windowTitle(), QString(c.title));

  QStringList boxes, labels, keys;
  for (int b = 1; auto* box = r.Widget<QGroupBox>(QString("GroupBox%1").arg(b)); ++b) {
    boxes << box->title();
    if (b == 1) continue;
    auto* form = qobject_cast<QFormLayout*>(box->layout());
    QVERIFY(form);
    for (int row = 0; row < form->rowCount(); ++row) {
      labels << qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget())->text();
      keys << form->itemAt(row, QFormLayout::FieldRole)->widget()->objectName();
    }
  }
  QCOMPARE(boxes, c.boxes);
  QCOMPARE(labels, c.labels);
  QCOMPARE(keys, c.keys);
  QStringList buttons;
  for (int b = 1; b <= 9; ++b) buttons << r.Widget<QPushButton>(QString("Button%1").arg(b))->text();
  QCOMPARE(buttons,
           (QStringList{"Read Config", "Write Config", "Write Eeprom", "Restart", "Load Stored",
                        "Backup", "Restore", "Load Model", "Save as Model"}));
  QVERIFY(!r.Widget<QPushButton>("Button10"));
  QVERIFY(r.Widget<QLineEdit>("LabeledEdit3")->isReadOnly());

  r.Click("Button1");  // "Read Config"
  QCOMPARE(r.Text("LabeledEdit1"), QString("00055"));
  QCOMPARE(r.Text("LabeledEdit3"), QString("$01, Good"));
  QStringList values;
  for (const QString& k : c.keys) values << r.Widget<QLineEdit>(k)->text();
  QCOMPARE(values, c.factory);

  // Refused in the window: nothing reaches the module.
  r.Type(c.badKey, c.bad);
  QCOMPARE(ErrorOf([&] { r.Click("Button2"); }), c.refusal);
  r.Click("Button1");
  QCOMPARE(r.Text(c.badKey), c.factory[c.keys.indexOf(c.badKey)]);
  QCOMPARE(r.Text("LabeledEdit3"), QString("$01, Good"));

  for (int i = 0; i < c.keys.size(); ++i) r.Type(qPrintable(c.keys[i]), c.typed[i]);
  r.Click("Button2");  // "Write Config"
  r.Click("Button1");
  QCOMPARE(r.Text("LabeledEdit3"), QString("$04, Edited"));
  r.Click("Button3");  // "Write Eeprom"
  r.Click("Button4");  // "Restart"
  QVERIFY(r.AnswersAfterRestart());
  r.Widget<QLineEdit>(c.keys[1])->clear();
  r.Click("Button1");
  values.clear();
  for (const QString& k : c.keys) values << r.Widget<QLineEdit>(k)->text();
  QCOMPARE(values, c.typed);
  QCOMPARE(r.Text("LabeledEdit3"), QString("$01, Good"));

  // For a look at the window: VEK_SCREENSHOT=file.png (the model is put in front).
  if (const char* shot = std::getenv("VEK_SCREENSHOT"))
    r.view->grab().save(QString(c.model) + "-" + shot);

  // Attached to another model, the window closes at the next idle step.
  r.det.BotMod = 138;
  r.editor.DoIdle();
  QVERIFY(!r.view->isVisible());
}

}  // namespace

class RackCfg1Test : public QObject {
  Q_OBJECT
 private slots:
  void Vek493cfg1Window() {
    RunWindow({"493",
               &vek::cVek493Desc,
               "vekui::TVek493cfg1",
               "Karv-5 - Configuration",
               {"System Constants", "Basic Configuration", "Pulse Configuration"},
               {"Modbus ID <1~31>:", "Detection Time <3~250mS>:", "Clearance Time <3~250ms>:",
                "Pulse Timer <0~65000mS>:", "Block-1 Timer <0~65000mS>:",
                "Block-2 Timer <0~65000mS>:", "Block-3 Timer <0~65000mS>:"},
               {"LabeledEdit10", "LabeledEdit11", "LabeledEdit12", "LabeledEdit20", "LabeledEdit21",
                "LabeledEdit22", "LabeledEdit23"},
               {"1", "5", "20", "500", "500", "500", "500"},
               {"1", "4", "30", "65000", "100", "0", "2500"},
               "LabeledEdit20",
               "65001",
               "Write Config: Pulse Timer <0~65000mS>: 65001 is out of range [0~65000]; "
               "nothing was written to the device."});
  }

  void Vek494cfg1Window() {
    RunWindow({"494",
               &vek::cVek494Desc,
               "vekui::TVek494cfg1",
               "Loma60 - Configuration",
               {"System Constants", "Configuration"},
               {"Detection Time <3~250mS>:", "Clearance Time <3~250ms>:", "Modbus ID <1~31>:"},
               {"LabeledEdit11", "LabeledEdit12", "LabeledEdit10"},
               {"5", "20", "1"},
               {"250", "3", "1"},
               "LabeledEdit10",
               "0",
               "Write Config: Modbus ID <1~31>: 0 is out of range [1~31]; nothing was written "
               "to the device."});
  }

  // The application creates both windows at start, hidden, and the launcher's buttons for
  // them work.
  void AppCreatesTheRackWindows() {
    vektest::TempHome home;
    vekui::TVekApp app("/usr/bin", home.Path("modes.ini"));
    for (const auto& [name, cls, tab] :
         {std::tuple{"Vek493cfg1", "vekui::TVek493cfg1", "Karv5"},
          std::tuple{"Vek494cfg1", "vekui::TVek494cfg1", "Loma60"}}) {
      vekui::TFormView* w = app.Window(name);
      QVERIFY2(w, name);
      QCOMPARE(QString(w->metaObject()->className()), QString(cls));
      QVERIFY(!w->isVisible());
      QVERIFY(app.MainModel().Window(name));
      QVERIFY(app.MainModel().Get(std::string(tab) + ".Configuration").Enabled());
    }
  }
};

QTEST_MAIN(RackCfg1Test)
#include "rackcfg1_test.moc"
