// The upload window over its model and a fake unit with a boot loader: modal run, the text
// lines, the progress bar, the button as Cancel during the blocks and Close afterwards, and the
// unattended close.
#include "firmware/loader1.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <string>

#include "bootfake.h"
#include "clocks.h"
#include "common/binding.h"
#include "common/report.h"
#include "linkcontrols.h"

namespace {

struct Rig {
  Rig() : unit(&clock, 0x658A, -1) {
    det.Discovery();
    loader.SetHost(&view);
    // The window's one pass of the event loop per transaction.
    unit.onTx = [] { QCoreApplication::processEvents(); };
  }
  vektest::StillRetryClock clock;
  vektest::FakeBootUnit unit;
  vek::TModOps ops{unit};
  vektest::CountingLinkControl link;
  vek::CollectingReport report;
  vek::TDetector det{ops, link, clock, report};
  vek::TLoader1Model loader{ops, det, link, clock, report, [] { return std::string("COM=x"); }};
  vekui::TLoader1 view{loader};
  QPushButton* Button() { return view.findChild<QPushButton*>("Button1"); }
  QString Line(const char* name) { return view.findChild<QLabel*>(name)->text(); }
};

// Clicks the button once the condition holds (checked from the event loop).
void ClickWhen(QPushButton* b, std::function<bool()> cond) {
  auto* t = new QTimer(b);
  QObject::connect(t, &QTimer::timeout, b, [b, t, cond] {
    if (!cond()) return;
    t->stop();
    t->deleteLater();
    b->click();
  });
  t->start(5);
}

}  // namespace

class Loader1Test : public QObject {
  Q_OBJECT
 private slots:
  void AttendedUploadEndsWithCloseAndTheFullBar() {
    Rig r;
    bool shownDuringRun = false;
    r.unit.fault = [&](const vek::Bytes&) {
      shownDuringRun = shownDuringRun || (r.view.isVisible() && r.view.isModal());
      return std::string();
    };
    // The window stays after the upload until Close is pressed.
    ClickWhen(r.Button(), [&] { return !r.loader.Running() && r.Button()->text() == "Close"; });
    r.loader.Upload(vektest::FakeBootUnit::MakeImage(41, 0x0A8A, 64), vek::cUploadFid, false);
    QVERIFY(shownDuringRun);
    QVERIFY(!r.view.isVisible());
    QCOMPARE(r.Line("Label2"), QString("Application Running..."));
    QVERIFY(
        r.Line("Label1").startsWith("Upload Firmware File=80 Mark=8A.010 Complete... Elapsed="));
    QCOMPARE(r.view.windowTitle(), QString("Upload Firmware File=80 Mark=8A.010"));
    QCOMPARE(r.view.Bar()->maximum(), 2624);
    QCOMPARE(r.view.Bar()->value(), 2624);
    QCOMPARE(r.unit.state, int16_t(0));
  }

  void CancelPressDuringTheBlocksIsAUserBreak() {
    Rig r;
    std::string handled;
    vekui::SetErrorSink([&](std::exception_ptr e) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& x) {
        handled = x.what();
      }
    });
    ClickWhen(r.Button(),
              [&] { return r.Button()->text() == "Cancel" && r.unit.blocks.size() >= 5; });
    // After the error the window stays until Close.
    QTimer::singleShot(0, [&] {
      ClickWhen(r.Button(), [&] { return !r.loader.Running() && r.Button()->text() == "Close"; });
    });
    r.loader.Upload(vektest::FakeBootUnit::MakeImage(41, 0x0A8A, 64), vek::cUploadFid, false);
    vekui::SetErrorSink(nullptr);
    QCOMPARE(handled, std::string("User-Break..."));
    QCOMPARE(r.Line("Label1"), QString("Error: User-Break..."));
    QVERIFY(r.unit.blocks.size() < 41);
    QCOMPARE(std::count(r.unit.commands.begin(), r.unit.commands.end(), 0xFFF3), 0);
    QVERIFY(!r.view.isVisible());
  }

  void UnattendedClosesByItselfAndRaises() {
    Rig r;
    r.unit.state = -7;
    QString error;
    try {
      r.loader.Upload(vektest::FakeBootUnit::MakeImage(4, 0x0A8A, 64), vek::cUploadFid, true);
    } catch (const std::exception& e) {
      error = e.what();
    }
    QCOMPARE(error, QString("Unable to locate bootcode status=-7"));
    QVERIFY(!r.view.isVisible());
    QCOMPARE(r.Button()->text(), QString("Close"));
  }
};

QTEST_MAIN(Loader1Test)
#include "loader1_test.moc"
