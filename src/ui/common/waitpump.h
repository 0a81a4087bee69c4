#pragma once
// The windows' event pump for the master. ProcessEvents is the transaction's one pass of
// events (everything pending runs). While a transaction waits, Waiting lets only the pending
// layout and paint requests run: windows repaint what changed and are redrawn when uncovered,
// but clicks and keys stay queued and no timer or handler runs. A wait that lasts more than
// cBusyCursorMs shows the busy cursor until it is over.
#include <QString>
#include <functional>

#include "comms/link.h"

namespace vekui {

class TWaitPump : public vek::IEventPump {
 public:
  static constexpr int cBusyCursorMs = 300;
  ~TWaitPump() override;
  void ProcessEvents() override;
  void Waiting(int64_t waitedMs) override;
  void WaitOver() override;
  bool BusyCursor() const { return cursor_; }

 private:
  bool cursor_ = false;
};

// Runs the pending layout and paint requests of every window, nothing else.
void RepaintPending();

}  // namespace vekui
