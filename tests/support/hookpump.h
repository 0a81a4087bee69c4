#pragma once
// The one pass of the event loop per transaction, as a hook a test sets: where a press of a
// window's button comes in while a flow runs.
#include <functional>

#include "comms/link.h"

namespace vektest {

class HookPump : public vek::IEventPump {
 public:
  std::function<void()> f;
  void ProcessEvents() override {
    if (f) f();
  }
};

}  // namespace vektest
