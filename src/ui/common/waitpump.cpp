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

TWaitPump::~TWaitPump() { WaitOver(); }

void TWaitPump::ProcessEvents() { QCoreApplication::processEvents(); }

void TWaitPump::Waiting(int64_t waitedMs) {
  if (!cursor_ && waitedMs >= cBusyCursorMs) {
    QApplication::setOverrideCursor(Qt::BusyCursor);
    cursor_ = true;
  }
  RepaintPending();
}

void TWaitPump::WaitOver() {
  if (!cursor_) return;
  cursor_ = false;
  QApplication::restoreOverrideCursor();
}

}  // namespace vekui
