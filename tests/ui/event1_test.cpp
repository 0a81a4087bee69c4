// The event viewer window: lines appear in the text area, the area keeps 301 lines, "Clear"
// empties it.
#include "isa/event1.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

class Event1Test : public QObject {
  Q_OBJECT
 private slots:
  void showsLinesAndClears() {
    vekui::TEvent1 w;
    QCOMPARE(w.windowTitle(), QString("Vek Events"));
    QCOMPARE(w.Button1()->text().remove('&'), QString("Clear"));
    vek::tVekEvn e;
    e.Seq = 7;
    e.Typ = 16;
    e.Dat = 9162;
    e.Dif01 = 0x0005;
    // One event gives one line per set bit: Dif01 has two bits set and Dif45 one, so there are
    // three ALARM lines, the first Channel=1 and the last Channel=33.
    e.Dif45 = 0x0001;
    w.ShowEvent(e);
    const QStringList lines = w.Memo1()->toPlainText().split('\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QString("31/01/25 00:00:00.000 -  Seq=7 ALARM Channel=1"));
    QCOMPARE(lines[2], QString("31/01/25 00:00:00.000 -  Seq=7 ALARM Channel=33"));
    QTest::mouseClick(w.Button1(), Qt::LeftButton);
    QVERIFY(w.Memo1()->toPlainText().isEmpty());
    // Clear empties the log's stored lines as well as the text area.
    QVERIFY(w.Log().Lines().empty());
  }

  void keepsTheLast301Lines() {
    vekui::TEvent1 w;
    // After 400 lines only the last 301 remain, so the first kept line is 400 - 301 + 1 = 100.
    for (int i = 1; i <= 400; ++i) w.AddEvent(" n=" + std::to_string(i), vek::TDateTime{});
    const QStringList lines = w.Memo1()->toPlainText().split('\n');
    QCOMPARE(lines.size(), 301);
    QVERIFY(lines.first().endsWith(" n=100"));
    QVERIFY(lines.last().endsWith(" n=400"));
  }
};

QTEST_MAIN(Event1Test)
#include "event1_test.moc"
