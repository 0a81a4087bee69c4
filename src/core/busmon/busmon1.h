#pragma once
// "Bus Monitor" (BusMon1): the passive listener in a window. It opens its own serial port to
// listen only (nothing is ever sent; the master's port stays the port window's), and a worker
// thread reads the line with the bytes' arrival times, so that the window never waits on the
// line. What it hears shows as a table of transactions (time, address, function, what was
// asked and answered in the family's words, the reply time, the error), filtered by address
// and function, with the statistics per address; "Pause" holds the table still while the
// listener goes on (what it hears meanwhile is shown on resuming), "Clear" empties it, and
// "Save…" writes the rows shown as CSV or as JSON lines.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "busmon/sniffer.h"
#include "comms/link.h"
#include "forms/uimodel.h"

namespace vek {

// The function filter's entries: "All", then a function code and its name.
struct tBusFunction {
  int code;  // -1: all
  const char* caption;
};
extern const std::vector<tBusFunction> cBusFunctions;

class TBusMon1Model : public TFormModel {
 public:
  TBusMon1Model();
  ~TBusMon1Model() override;

  TField& Port;       // "Port:", "PortBox"
  TField& Baud;       // "Baud:", "BaudBox"
  TField& Parity;     // "Parity:" (frame format), "ParityBox"
  TField& Models;     // "Models:", "ModelsEdit": "753@1 384@2"
  TField& Window;     // "Window (ms):", "WindowEdit": the master's reply window
  TField& Listen;     // "Listen", "ListenBox"
  TField& Address;    // "Address:", "AddressEdit": the filter (empty: all)
  TField& Function;   // "Function:", "FunctionBox": the filter
  TField& Pause;      // "Pause", "PauseBox"
  TField& ClearBtn;   // "Clear", "ClearButton"
  TField& SaveBtn;    // "Save…", "SaveButton"
  TField& Stats;      // "Statistics", "StatsMemo": one line per address
  TField& StatusBar;  // "StatusBar1"

  // ---- the table ----------------------------------------------------------------------------
  static constexpr int kColumns = 6;
  static const char* ColumnTitle(int column);  // "Time", "Address", "Function", ...
  size_t ShownCount() const { return shown_.size(); }
  const tBusRow& Shown(size_t i) const { return rows_[shown_[i]]; }
  std::string Cell(size_t i, int column) const;
  bool Failed(size_t i) const { return Shown(i).tx.error != eBusError::None; }
  // Every row heard and taken into the table (the filter aside).
  size_t RowCount() const { return rows_.size(); }

  // ---- hooks of the window layer ------------------------------------------------------------
  // The rows shown changed: new ones at the end (reset false) or all of them (reset true).
  std::function<void(bool reset)> OnRows;
  // Where "Save…" writes (empty: cancelled); filter "Name (*.csv)|*.csv|..." pairs.
  std::function<std::string(const std::string& title, const std::string& filter)> AskSaveFile;

  // ---- the port ------------------------------------------------------------------------------
  // Opens the port to listen: device, speed and format list indexes. By default a serial port
  // opened read-only; the tests put a heard line here.
  std::function<std::shared_ptr<IByteLink>(const std::string& port, int speed, int format)>
      OpenPort;
  IClock* Clock = &SteadyClock::Instance();
  // The line to begin with when the window opens with no port chosen: the port window's
  // port, speed index and format index.
  struct tLine {
    std::string port;
    int speed = -1, format = -1;
  };
  std::function<tLine()> DefaultLine;

  // Takes what the listener heard into the table (the window's timer; DoIdle too).
  void Poll();
  void DoIdle() override { Poll(); }
  void FormShow() override;
  void FormClose() override;
  bool Listening() const { return worker_.joinable(); }
  // "Save…" into path: CSV when it ends in ".csv", JSON lines otherwise. Returns the rows
  // written.
  size_t SaveTo(const std::string& path) const;

 private:
  void Start();
  void Stop();
  void Refilter();
  bool Passes(const tBusRow& r) const;
  void ShowStatus();
  void Take(std::vector<tBusRow>& rows);

  std::vector<tBusRow> rows_, held_;
  std::vector<size_t> shown_;
  TBusStats stats_;
  // The listener: its own port, decoder and sniffer, run by the worker thread.
  std::shared_ptr<IByteLink> link_;
  std::unique_ptr<TBusDecoder> decoder_;
  std::unique_ptr<TBusSniffer> sniffer_;
  std::thread worker_;
  std::atomic<bool> stop_{false};
  std::mutex inboxLock_;
  std::vector<tBusRow> inbox_;  // heard, not yet taken (under inboxLock_)
  std::string failure_;         // the listener's end by an error (under inboxLock_)
  bool ended_ = false;          // the worker has ended (under inboxLock_)
  std::string where_, lastError_;
  bool filterOk_ = true;
};

}  // namespace vek
