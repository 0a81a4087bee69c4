// Quitting asks first while an editor holds edits that were neither written nor saved; the
// answer decides, and without such edits nothing is asked.
#include <QLineEdit>
#include <QtTest>

#include "shell/vekapp.h"
#include "tempdir.h"

class QuitTest : public QObject {
  Q_OBJECT
 private slots:
  void AsksOnlyWithUnsavedEdits() {
    vektest::TempHome home;
    vekui::TVekApp app("/usr/bin", home.Path("modes.ini"));
    std::vector<std::vector<std::string>> asked;
    bool answer = false;
    app.AskQuit = [&](const std::vector<std::string>& titles) {
      asked.push_back(titles);
      return answer;
    };
    app.Start();
    QVERIFY(app.UnsavedEditors().empty());

    // an editor opened and typed into
    QWidget* editor = app.Window("Vek753cfg1");
    editor->show();
    auto* address = editor->findChild<QLineEdit*>("LabeledEdit10");  // "Modbus ID <1~255>:"
    QVERIFY(address);
    address->clear();
    QTest::keyClicks(address, "42");
    QCOMPARE(app.UnsavedEditors(), std::vector<std::string>{"Vek753 - Configuration"});

    // "No": the launcher stays
    QVERIFY(!app.Main1()->close());
    QVERIFY(app.Main1()->isVisible());
    QCOMPARE(asked.size(), size_t(1));
    QCOMPARE(asked[0], std::vector<std::string>{"Vek753 - Configuration"});

    // "Yes": it closes
    answer = true;
    QVERIFY(app.Main1()->close());
    QVERIFY(!app.Main1()->isVisible());
    QCOMPARE(asked.size(), size_t(2));
  }

  // Every editor asks, the 384's and the rack modules' as well as the 7xx.
  void EveryEditorAsks() {
    for (const char* name : {"Vek384cfg1", "Vek493cfg1", "Vek753cfg1"}) {
      vektest::TempHome home;
      vekui::TVekApp app("/usr/bin", home.Path("modes.ini"));
      std::vector<std::vector<std::string>> asked;
      app.AskQuit = [&](const std::vector<std::string>& titles) {
        asked.push_back(titles);
        return false;
      };
      app.Start();
      QWidget* editor = app.Window(name);
      QVERIFY2(editor, name);
      editor->show();
      auto* address = editor->findChild<QLineEdit*>("LabeledEdit10");
      QVERIFY2(address, name);
      address->clear();
      QTest::keyClicks(address, "7");
      const std::string title = app.Window(name)->Model().form.Caption();
      QCOMPARE(app.UnsavedEditors(), std::vector<std::string>{title});
      QVERIFY(!app.Main1()->close());
      QCOMPARE(asked.size(), size_t(1));
    }
  }

  void NoEditsNoQuestion() {
    vektest::TempHome home;
    vekui::TVekApp app("/usr/bin", home.Path("modes.ini"));
    int asked = 0;
    app.AskQuit = [&](const std::vector<std::string>&) {
      ++asked;
      return false;
    };
    app.Start();
    // the program filling the editor is no edit of the user's
    app.Window("Vek753cfg1")->show();
    app.Window("Vek753cfg1")->Model().Get("LabeledEdit10").SetText("5");
    QVERIFY(app.Main1()->close());
    QCOMPARE(asked, 0);
  }
};

QTEST_MAIN(QuitTest)
#include "quit_test.moc"
