#pragma once
// The windows' event pump for the master. ProcessEvents is the transaction's one pass of
// events (everything pending runs). While a transaction waits, Waiting lets only the pending
// layout and paint requests run: windows repaint what changed and are redrawn when uncovered,
// but clicks and keys stay queued and no timer or handler runs. A wait that lasts more than
// cBusyCursorMs shows the busy cursor until it is over; one that lasts more than cWaitTextMs
// (FindAPP's 2 s, "Discovery" retrying, a TCP connect of up to 25 s, a slow device) also says
// so with the time waited, through OnWaitText.
#include <QString>
#include <functional>

#include "comms/link.h"

namespace vekui {

class TWaitPump : public vek::IEventPump {
 public:
  static constexpr int cBusyCursorMs = 300;
  static constexpr int cWaitTextMs = 1000;
  // Shows text while a long wait runs ("Waiting for the device… 2.4 s"); an empty text when
  // it is over (the status bars then show their own texts again).
  std::function<void(const QString&)> OnWaitText;
  // "Waiting for the device… <s>.<tenths> s"
  static QString WaitText(int64_t waitedMs);
  ~TWaitPump() override;
  void ProcessEvents() override;
  void Waiting(int64_t waitedMs) override;
  void WaitOver() override;
  bool BusyCursor() const { return cursor_; }

 private:
  bool cursor_ = false;
  bool text_ = false;
};

// Runs the pending layout and paint requests of every window, nothing else.
void RepaintPending();

}  // namespace vekui
