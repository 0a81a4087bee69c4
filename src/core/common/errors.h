#pragma once
// Failures carry one fixed English text; the window that started an action shows it.
#include <stdexcept>
#include <string>

namespace vek {

class EVekError : public std::runtime_error {
 public:
  explicit EVekError(const std::string& msg) : std::runtime_error(msg) {}
};

// A text that is not a number of the expected kind ("'x' is not a valid integer value").
class EConvertError : public EVekError {
 public:
  using EVekError::EVekError;
};

// A value the user typed was refused before anything was sent: the field is coloured and the
// error line already names the valid range. The text is that same message.
class ERefused : public EVekError {
 public:
  using EVekError::EVekError;
};

// A file that could not be read or written; the text names the file.
class EFileError : public EVekError {
 public:
  using EVekError::EVekError;
};

// The serial port's own error: the text of the failed step plus the operating system's code.
class eCommError : public EVekError {
 public:
  eCommError(const std::string& msg, int code) : EVekError(msg), code_(code) {}
  int Code() const { return code_; }

 private:
  int code_;
};

}  // namespace vek
