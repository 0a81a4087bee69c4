#pragma once
// Where the communication side reports: the port window implements this with its log,
// status, error and trace lines; tests use the collecting sink.
#include <string>
#include <vector>

namespace vek {

class IReport {
 public:
  virtual ~IReport() = default;
  // Appends a line to the communication log (empty lines are ignored by the log).
  virtual void Log(const std::string& line) = 0;
  // With a text: shown on the "Last Error:" line if it is empty, and logged as "Error: " + text.
  // With an empty text: clears the error line.
  virtual void Error(const std::string& text) = 0;
  // Status line; an empty text clears it.
  virtual void Mesaj(const std::string& text) = 0;
  // Timing trace line (only written while tracing is switched on).
  virtual void Trace(const std::string& text, bool pin) = 0;
  // "Transmit:" and "Receive:" displays of the last frames.
  virtual void ShowTransmit(const std::string& text) = 0;
  virtual void ShowReceive(const std::string& text) = 0;
};

// Collects everything; the error line keeps the first error until cleared.
class CollectingReport : public IReport {
 public:
  std::vector<std::string> log, traces;
  std::string lastError, status, transmit, receive;
  void Log(const std::string& line) override {
    if (!line.empty()) log.push_back(line);
  }
  void Error(const std::string& text) override {
    if (text.empty()) {
      lastError.clear();
      return;
    }
    if (lastError.empty()) lastError = text;
    Log("Error: " + text);
  }
  void Mesaj(const std::string& text) override {
    Error("");
    if (text.empty()) {
      status.clear();
      return;
    }
    Log(text);
    status = text;
  }
  void Trace(const std::string& text, bool) override { traces.push_back(text); }
  void ShowTransmit(const std::string& text) override { transmit = text; }
  void ShowReceive(const std::string& text) override { receive = text; }
};

}  // namespace vek
