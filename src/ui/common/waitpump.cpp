/*
 * Implements the master's event pump: Waiting pushes the busy cursor once after 300 ms, reports
 * the wait text after 1 s, and flushes only layout and paint requests. WaitOver, also run by the
 * destructor, clears the text and pops the cursor.
 */
#include "common/waitpump.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>

namespace vekui {

void RepaintPending() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
}

TWaitPump::~TWaitPump() {
  WaitOver();
}

void TWaitPump::ProcessEvents() {
  QCoreApplication::processEvents();
}

void TWaitPump::Waiting(int64_t waitedMs) {
  if (!cursor_ && waitedMs >= cBusyCursorMs) {
    QApplication::setOverrideCursor(Qt::BusyCursor);
    cursor_ = true;
  }
  if (waitedMs >= cWaitTextMs && OnWaitText) {
    OnWaitText(WaitText(waitedMs));
    text_ = true;
  }
  RepaintPending();
}

QString TWaitPump::WaitText(int64_t waitedMs) {
  // Tenths are truncated: 2450 ms gives "2.4 s".
  return QString("Waiting for the device\u2026 %1.%2 s")
      .arg(waitedMs / 1000)
      .arg((waitedMs % 1000) / 100);
}

void TWaitPump::WaitOver() {
  if (text_) {
    text_ = false;
    if (OnWaitText) OnWaitText(QString());
  }
  if (!cursor_) return;
  cursor_ = false;
  QApplication::restoreOverrideCursor();
}

}  // namespace vekui
