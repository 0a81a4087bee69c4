#pragma once
// The launcher's state that every window reads: the operating modes, the 250 ms tick
// counters and the busy check that comes before every device action.
#include <cstdint>
#include <functional>

namespace vek {

class TField;

// Operating modes, fixed at start-up.
extern bool DesMod, AdmMod, SrvMod;

// Tick counters: Tim250 counts 250 ms ticks (wraps); the flags are a chain of divide-by-two
// stages: Tim4Hz changes every tick, Tim2Hz every second, Tim1Hz every fourth.
extern uint16_t Tim250;
extern bool Tim4Hz, Tim2Hz, Tim1Hz;

// Before a device action: true when a transaction is running (the click is then replayed
// later from the idle loop). See TMain1Model::IsBusy.
bool IsBusy(TField* sender, bool autoConnect);
void SetIsBusyHandler(std::function<bool(TField*, bool)> handler);

// Modifier keys: 1 Shift, 2 Alt, 4 Ctrl, or-ed together.
constexpr uint16_t ssShift = 1, ssAlt = 2, ssCtrl = 4;
uint16_t KeyState();
void SetKeyStateSource(std::function<uint16_t()> source);

}  // namespace vek

namespace vek {
// Modifier keys held at the last IsBusy call.
extern uint16_t ComShf;
// Asks for another idle pass as soon as the event queue is empty (a monitor that polls back
// to back calls it from AppIdle). Without a handler it does nothing.
void RequestIdle();
void SetRequestIdleHandler(std::function<void()> handler);
}  // namespace vek
