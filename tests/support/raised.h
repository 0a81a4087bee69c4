#pragma once
// The text a call raises.
#include <exception>
#include <functional>
#include <string>

namespace vektest {

// The message of the exception f raises; empty when it raises none.
inline std::string Message(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace vektest
