/*
 * Holds the launcher-wide mode flags, tick counters and modifier-key state, and passes the busy
 * check, the key state and the idle request on to handlers the launcher installs. Each handler
 * sits in a function-local static, so it is built on first use whatever the order of static
 * initialisation. Until a handler is set, IsBusy returns false, KeyState returns 0 and RequestIdle
 * does nothing.
 */
#include "forms/globals.h"

namespace vek {

bool DesMod = false, AdmMod = false, SrvMod = false;
uint16_t Tim250 = 0;
bool Tim4Hz = false, Tim2Hz = false, Tim1Hz = false;

namespace {
std::function<bool(TField*, bool)>& BusyHandler() {
  static std::function<bool(TField*, bool)> h;
  return h;
}
std::function<uint16_t()>& KeySource() {
  static std::function<uint16_t()> s;
  return s;
}
}  // namespace

bool IsBusy(TField* sender, bool autoConnect) {
  auto& h = BusyHandler();
  // An empty handler counts as never busy.
  return h ? h(sender, autoConnect) : false;
}
void SetIsBusyHandler(std::function<bool(TField*, bool)> handler) {
  BusyHandler() = std::move(handler);
}

uint16_t KeyState() {
  auto& s = KeySource();
  return s ? s() : 0;
}
void SetKeyStateSource(std::function<uint16_t()> source) {
  KeySource() = std::move(source);
}

}  // namespace vek

namespace vek {
uint16_t ComShf = 0;
namespace {
std::function<void()>& IdleHandler() {
  static std::function<void()> h;
  return h;
}
}  // namespace
void RequestIdle() {
  if (IdleHandler()) IdleHandler()();
}
void SetRequestIdleHandler(std::function<void()> handler) {
  IdleHandler() = std::move(handler);
}
}  // namespace vek
