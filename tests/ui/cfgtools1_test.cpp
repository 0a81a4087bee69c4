// The "Report…" and "Compare…" buttons of the configuration windows: their captions, and the
// list of differences a comparison shows.
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include "report/cfgtools1.h"
#include "tempdir.h"

class CfgTools1Test : public QObject {
  Q_OBJECT
 private slots:
  // All three fields are set to 9 and saved, and then one is changed to 30. The comparison with
  // the saved file should list exactly that one difference, current value before saved value.
  void buttonsAndDifferenceList() {
    vektest::TempHome home;
    vek::TOfflineEditorHost host;
    auto ed = vek::MakeEditorNamed("Vek494cfg1", host);
    for (const char* k : {"LabeledEdit10", "LabeledEdit11", "LabeledEdit12"})
      ed->Get(k).SetText("9");
    const std::string file = home.Path("m.eem");
    ed->SaveConfig(file);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // The view gives the test both the tools, to run a comparison, and the list the comparison
    // shows.
    vekui::TCfgToolsView* view = vekui::AddCfgTools(layout, *ed, &window);
    QCOMPARE(window.findChild<QPushButton*>("ButtonReport")->text(), QString("Report\u2026"));
    QCOMPARE(window.findChild<QPushButton*>("ButtonCompare")->text(), QString("Compare\u2026"));
    ed->Get("LabeledEdit12").SetText("30");
    view->Tools().CompareWith(file);
    QVERIFY(view->List() && view->List()->isVisible());
    auto* lines = view->List()->findChild<QListWidget*>("Differences");
    QCOMPARE(lines->count(), 1);
    QCOMPARE(lines->item(0)->text(), QString("Clearance Time: 30 \u2192 9"));
    // A compared field that differs is also coloured clCompare in the editor itself.
    QCOMPARE(ed->Get("LabeledEdit12").Color(), vek::clCompare);
  }
};

QTEST_MAIN(CfgTools1Test)
#include "cfgtools1_test.moc"
