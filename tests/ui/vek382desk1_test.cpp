// The 382 inspector window offscreen against the emulated 382 over loopback TCP through the real
// master: the set fields by typing, ▲/▼ and the mouse wheel, the two grids after a poll, the
// copy text on the clipboard, and the grids emptied when the monitor cleans up.
#include "calib/vek382desk1.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest>

#include "comms/master.h"
#include "emuproc.h"
#include "shell/ports1.h"

namespace {

struct Rig {
  Rig()
      : emu({"--model", "382", "--tcp", "127.0.0.1:0"}),
        master(&ports),
        ops(master),
        desk(ops),
        view(desk) {
    master.Network = true;
    master.SetComNod(1);
    master.ComTmo = 2;
    master.ComBln = 500;
    if (!emu.Ready().empty()) master.NetConnect("127.0.0.1", uint16_t(emu.Port()));
  }
  ~Rig() {
    if (master.NetOpn) master.NetDisconnect();
  }
  template <class W>
  W* In(const char* name) {
    return view.findChild<W*>(name);
  }
  QString Cell(QTableWidget* g, int row, int col) {
    return g->item(row, col) ? g->item(row, col)->text() : QString();
  }
  void Wheel(QWidget* w, int dy) {
    QWheelEvent e(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, dy),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
  }

  emutest::EmuProcess emu;
  vek::TPorts1Model ports;
  vek::TModMaster master;
  vek::TModOps ops;
  vek::TVek382Desk desk;
  vekui::TVek382desk1 view;
};

}  // namespace

class Vek382Desk1Test : public QObject {
  Q_OBJECT
 private slots:
  void SetFieldsGridsAndCopy() {
    Rig r;
    QVERIFY(!r.emu.Ready().empty());
    QVERIFY(r.master.NetOpn);
    r.desk.ShowOrRaise();
    QVERIFY(r.view.isVisible());
    QCOMPARE(r.view.windowTitle(), QString("Vek382 Inspector"));

    // Typed, ▲ and the wheel: each leaves its value pending for the next poll.
    auto* volt = r.In<QLineEdit>("LabeledEdit2");
    QVERIFY(volt);
    QTest::keyClicks(volt, "24");
    QCOMPARE(r.desk.Voltage.Text(), std::string("24"));
    auto* res = r.In<QLineEdit>("LabeledEdit3");
    res->setText("46");
    r.desk.Resistor.SetText("46");
    r.Wheel(res, 120);
    QCOMPARE(res->text(), QString("47"));
    r.Wheel(res, -120);
    r.Wheel(res, 120);
    QCOMPARE(res->text(), QString("47"));
    auto* fvr = r.In<QLineEdit>("LabeledEdit1");
    r.desk.Fvr.SetText("4199");
    QTest::mouseClick(r.In<QToolButton>("LabeledEdit1.Up"), Qt::LeftButton);
    QTest::mouseClick(r.In<QToolButton>("LabeledEdit1.Up"), Qt::LeftButton);  // at the top
    QCOMPARE(fvr->text(), QString("4200"));
    QVERIFY(r.desk.Pending[0] && r.desk.Pending[1] && r.desk.Pending[2] && !r.desk.Pending[3]);

    r.desk.DoSimul();
    QCOMPARE(int(r.ops.ModRead(1536, false)), 4200);
    QCOMPARE(int(r.ops.ModRead(1537, false)), 24);
    QCOMPARE(int(r.ops.ModRead(1538, false)), 47);

    // The grids: headers, row names and the values of the poll.
    QTableWidget* in = r.view.InputGrid();
    QTableWidget* val = r.view.ValueGrid();
    QCOMPARE(in->rowCount(), 23);
    QCOMPARE(val->rowCount(), 15);
    QCOMPARE(in->horizontalHeaderItem(0)->text(), QString("Chan#"));
    QCOMPARE(in->horizontalHeaderItem(1)->text(), QString("Adc.Raw"));
    QCOMPARE(in->horizontalHeaderItem(2)->text(), QString("SnapShot"));
    QCOMPARE(val->horizontalHeaderItem(0)->text(), QString("Description"));
    QCOMPARE(val->horizontalHeaderItem(1)->text(), QString("Values"));
    QCOMPARE(r.Cell(in, 0, 0), QString("1"));
    QCOMPARE(r.Cell(in, 16, 0), QString("* Mean *"));
    QCOMPARE(r.Cell(in, 22, 0), QString("4.Top"));
    QCOMPARE(r.Cell(val, 2, 0), QString("RefVal mV"));
    QCOMPARE(r.Cell(val, 2, 1), QString("4.200"));  // the reference just set
    QCOMPARE(r.Cell(val, 11, 1), QString("60.00"));
    QCOMPARE(r.Cell(in, 19, 1), QString("512"));
    for (int row = 0; row < 23; ++row)
      QCOMPARE(r.Cell(in, row, 1), QString::fromStdString(r.desk.InputValues[size_t(row)]));
    QVERIFY(!r.Cell(in, 16, 1).isEmpty());  // inputs above 5 under 24 V: a mean
    QCOMPARE(r.Cell(in, 0, 2), QString());

    // "Copy Values:" on the clipboard with tabs.
    auto* copy = r.In<QLineEdit>("LabeledEdit5");
    QVERIFY(copy->text().contains(','));
    QTest::mouseClick(copy, Qt::LeftButton);
    QString expected = copy->text();
    expected.replace(',', '\t');
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);

    // The monitor's clean-up empties the value columns.
    r.desk.AppClean();
    QCOMPARE(r.Cell(in, 0, 1), QString());
    QCOMPARE(r.Cell(val, 2, 1), QString());
    QCOMPARE(r.Cell(in, 0, 0), QString("1"));
  }

  void RefusedValueIsNotPending() {
    Rig r;
    r.desk.ShowOrRaise();
    auto* fvr = r.In<QLineEdit>("LabeledEdit1");
    QTest::keyClicks(fvr, "5000");  // above 4200: refused by the field
    QVERIFY(!r.desk.Pending[0]);
  }
};

QTEST_MAIN(Vek382Desk1Test)
#include "vek382desk1_test.moc"
