// "Bus Monitor" (see busmon1.h).
#include "busmon/busmon1.h"

#include <algorithm>

#include "common/basics.h"
#include "common/errors.h"
#include "common/ini.h"
#include "common/types.h"
#include "comms/comms.h"
#include "comms/portformats.h"
#include "comms/portlist.h"

namespace vek {

namespace {

// The table keeps the latest rows; beyond, the oldest tenth goes.
constexpr size_t kMaxRows = 100000;
// The text of the error raised when Start finds no port; ShowStatus also begins its idle hint with
// it, as "Choose the port to listen on and tick Listen".
constexpr const char* kNoPort = "Choose the port to listen on";

// Splits on blanks, commas, semicolons and tabs, so "753@1, 384@2" gives {"753@1", "384@2"}; runs
// of separators give no empty words, and the blank appended to the text flushes the last word.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> v;
  std::string w;
  for (char c : text + " ") {
    if (c == ' ' || c == ',' || c == ';' || c == '\t') {
      if (!w.empty()) v.push_back(w), w.clear();
    } else {
      w += c;
    }
  }
  return v;
}

// Strips only spaces and tabs; a text of nothing else gives "".
std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

}  // namespace

// The Function box lists these captions in this order, so the box's index is an index here: entry
// 0 ("All", code -1) lets every function pass, and Passes compares the code of any later entry.
const std::vector<tBusFunction> cBusFunctions = {
    {-1, "All"},
    {0x01, "01 Read Coils"},
    {0x02, "02 Read Discrete Inputs"},
    {0x03, "03 Read Holding Registers"},
    {0x04, "04 Read Input Registers"},
    {0x05, "05 Write Single Coil"},
    {0x06, "06 Write Single Register"},
    {0x08, "08 Diagnostic"},
    {0x0F, "0F Write Multiple Coils"},
    {0x10, "10 Write Multiple Registers"},
    {0x14, "14 Read File Record"},
    {0x15, "15 Write File Record"},
};

TBusMon1Model::TBusMon1Model()
    : TFormModel("BusMon1", "Bus Monitor"),
      Port(Add("PortBox", TFieldKind::ComboBox, "Port:")),
      Baud(Add("BaudBox", TFieldKind::ComboBox, "Baud:")),
      Parity(Add("ParityBox", TFieldKind::ComboBox, "Parity:")),
      Models(Add("ModelsEdit", TFieldKind::Edit, "Models:")),
      Window(Add("WindowEdit", TFieldKind::Edit, "Window (ms):", std::to_string(cBusWindowMs))),
      Listen(Add("ListenBox", TFieldKind::CheckBox, "Listen")),
      Address(Add("AddressEdit", TFieldKind::Edit, "Address:")),
      Function(Add("FunctionBox", TFieldKind::ComboBox, "Function:")),
      Pause(Add("PauseBox", TFieldKind::CheckBox, "Pause")),
      ClearBtn(Add("ClearButton", TFieldKind::Button, "Clear")),
      SaveBtn(Add("SaveButton", TFieldKind::Button, "Save…")),
      Stats(Add("StatsMemo", TFieldKind::Memo, "Statistics")),
      StatusBar(Add("StatusBar1", TFieldKind::StatusBar)) {
  // The Baud and Parity boxes show the rows of cSpeeds and cFormats in order, so their indexes are
  // the speed and format indexes that Start and OpenPort use.
  std::vector<std::string> speeds, formats, functions;
  for (const TSpeedRow& s : cSpeeds) speeds.push_back(std::to_string(s.bps));
  for (const TFormatRow& f : cFormats) formats.push_back(f.name);
  for (const tBusFunction& f : cBusFunctions) functions.push_back(f.caption);
  Baud.SetItems(speeds);
  Baud.SetIndex(cDefaultSpeedIndex);
  Parity.SetItems(formats);
  Parity.SetIndex(cDefaultFormatIndex);
  Function.SetItems(functions);
  Function.SetIndex(0);
  Models.SetTextHint("753@1 384@2");
  Models.SetHint(
      "The model at an address, as MODEL@ADDRESS, several apart by blanks; the others are "
      "learnt from the identification reads heard");
  Window.SetHint("The master's reply window: a reply that ends later is shown as late");
  Address.SetTextHint("all");
  Listen.SetHint("Listen to the line without ever sending");
  Pause.SetHint("Hold the table still; what is heard meanwhile shows on resuming");
  SaveBtn.SetHint("Save the transactions shown as CSV or as JSON lines");
  // The default port: a TComms1 set to listen, with the format index choosing parity, data bits
  // and stop bits from the parallel tables. Open may raise eCommError, which Start turns into a
  // text naming the port.
  OpenPort = [](const std::string& port, int speed, int format) {
    auto c = std::make_shared<TComms1>();
    c->Listen = true;
    c->Device = port;
    c->Baudrate = cBaud[size_t(speed)];
    c->Parity = cParity[size_t(format)];
    c->Databits = cData[size_t(format)];
    c->Stopbits = cStop[size_t(format)];
    c->Open();
    return c;
  };
  // The list is set even when refreshing it failed, with the error on the status bar.
  Port.OnDropDown = [this](TField&) {
    std::vector<std::string> list;
    try {
      RefreshComPorts(list);
    } catch (const std::exception& e) {
      StatusBar.SetText(e.what());
    }
    Port.SetItems(list);
  };
  // Acts only when the box and the listener disagree. When Start raises, it has already unticked
  // the box.
  Listen.OnClick = [this](TField&) {
    if (Listen.Checked() && !Listening())
      Start();
    else if (!Listen.Checked() && Listening())
      Stop();
  };
  // On resuming, the held rows are swapped out first, so held_ is empty by the time Take runs.
  // They were counted in the statistics when Poll received them.
  Pause.OnClick = [this](TField&) {
    if (!Pause.Checked() && !held_.empty()) {
      std::vector<tBusRow> held;
      held.swap(held_);
      Take(held);
    }
    ShowStatus();
  };
  // Empties the table, the held rows and the statistics, but the listener runs on. OnRows(true)
  // has the window redraw every row.
  ClearBtn.OnClick = [this](TField&) {
    rows_.clear();
    held_.clear();
    shown_.clear();
    stats_.Clear();
    Stats.SetItems({});
    if (OnRows) OnRows(true);
    ShowStatus();
  };
  // Nothing happens without an AskSaveFile hook, and an empty path means the dialog was cancelled.
  SaveBtn.OnClick = [this](TField&) {
    if (!AskSaveFile) return;
    const std::string path =
        AskSaveFile("Save", "CSV (*.csv)|*.csv|JSON lines (*.jsonl)|*.jsonl|All files (*.*)|*.*");
    if (path.empty()) return;
    const size_t n = SaveTo(path);
    StatusBar.SetText("Saved " + std::to_string(n) + (n == 1 ? " transaction to " : " transactions to ") + path);
  };
  // A filter change rebuilds shown_ from every row in rows_.
  Address.OnChange = [this](TField&) { Refilter(); };
  Function.OnChange = [this](TField&) { Refilter(); };
  ShowStatus();
}

// OnRows is cleared before the join. The worker sees stop_ within one listening slice and ends.
TBusMon1Model::~TBusMon1Model() {
  OnRows = nullptr;
  stop_ = true;
  if (worker_.joinable()) worker_.join();
}

const char* TBusMon1Model::ColumnTitle(int column) {
  static const char* const titles[kColumns] = {"Time",        "Address", "Function",
                                               "Transaction", "Reply",   "Error"};
  // Gives "" for a column out of range.
  return column >= 0 && column < kColumns ? titles[column] : "";
}

// i counts the rows shown, not rows_; a column out of range gives "".
std::string TBusMon1Model::Cell(size_t i, int column) const {
  if (column < 0 || column >= kColumns) return "";
  return BusCells(Shown(i))[size_t(column)];
}

// Every check and the decoder come before the port is opened, and any failure releases the port,
// unticks Listen and raises again. A speed typed rather than chosen (index < 0) is parsed and
// looked up, so "19200" gives its table index when the table holds it.
void TBusMon1Model::Start() {
  try {
    const std::string port = Trim(Port.Text());
    if (port.empty()) throw EVekError(kNoPort);
    int32_t speed = Baud.Index(), format = Parity.Index(), window = 0;
    int32_t bps = 0;
    if (speed < 0 && TryStrToInt(Baud.Text(), bps)) speed = SpeedIndexOf(bps);
    if (format < 0) format = FormatIndexOf(Parity.Text());
    if (speed < 0) throw EVekError("Baud: '" + Baud.Text() + "' is not one of " + SpeedListText(", "));
    if (format < 0)
      throw EVekError("Parity: '" + Parity.Text() + "' is not one of " + FormatListText(", "));
    if (!TryStrToInt(Trim(Window.Text()), window) || window < 1 || window > 60000)
      throw EVekError("Window (ms): '" + Window.Text() + "' is out of range [1..60000]");
    // The decoder is built locally and moved into decoder_ only once the port is open.
    auto decoder = std::make_unique<TBusDecoder>();
    for (const std::string& m : Words(Models.Text())) {
      try {
        decoder->Given(m);
      } catch (const EVekError& e) {
        throw EVekError(std::string("Models: ") + e.what());
      }
    }
    try {
      link_ = OpenPort(port, speed, format);
    } catch (const eCommError& e) {
      // A port failure becomes an EVekError whose text names the port.
      throw EVekError(PortOpenErrorText(port, e.what(), e.Code()));
    }
    const TFormatRow& f = cFormats[size_t(format)];
    decoder_ = std::move(decoder);
    // The sniffer holds a reference to *decoder_, so decoder_ must outlive it. Poll releases
    // sniffer_ before decoder_. The bits per character (data, a parity bit when there is parity,
    // stop) feed the sniffer's frame-gap timing.
    sniffer_ = std::make_unique<TBusSniffer>(
        cSpeeds[size_t(speed)].bps,
        BitsPerChar(DataBitCount(f.dataBits), f.parity != paNone, StopBitCount(f.stopBits)), window,
        *decoder_);
    where_ = port + ", " + std::to_string(cSpeeds[size_t(speed)].bps) + ", " + f.name;
  } catch (...) {
    link_.reset();
    Listen.SetChecked(false);
    throw;
  }
  // These are reset before the thread starts, so the worker reads stop_ as false and Poll sees no
  // stale end.
  lastError_.clear();
  stop_ = false;
  ended_ = false;
  failure_.clear();
  const std::string port = Trim(Port.Text());
  // The worker owns the line. Each row goes into inbox_ under inboxLock_, and the failure text and
  // ended_ are set under the same lock, so a Poll that sees ended_ has also received every row.
  // Listening() stays true until the thread is joined.
  worker_ = std::thread([this, port] {
    tListenHooks h;
    h.stop = [this] { return stop_.load(); };
    h.row = [this](const tBusRow& r) {
      std::lock_guard<std::mutex> g(inboxLock_);
      inbox_.push_back(r);
    };
    std::string failure;
    try {
      ListenBus(*link_, *Clock, *sniffer_, h);
    } catch (const std::exception& e) {
      failure = ListenErrorText(e, port);
    }
    std::lock_guard<std::mutex> g(inboxLock_);
    failure_ = failure;
    ended_ = true;
  });
  // The line settings are locked while listening; Poll unlocks them when the worker has ended.
  for (TField* f : {&Port, &Baud, &Parity, &Models, &Window}) f->SetEnabled(false);
  ShowStatus();
}

// After the join, ended_ is true, so this Poll takes the last rows, records the failure (empty on
// a requested stop), releases the port and unlocks the fields.
void TBusMon1Model::Stop() {
  stop_ = true;
  if (worker_.joinable()) worker_.join();
  Poll();
}

void TBusMon1Model::FormShow() {
  // Fills the line only when no port is typed, nothing is listening and the hook is set. An index
  // out of its table's range leaves that box as it is.
  if (!Trim(Port.Text()).empty() || Listening() || !DefaultLine) return;
  const tLine l = DefaultLine();
  Port.SetText(l.port);
  if (l.speed >= 0 && size_t(l.speed) < cSpeeds.size()) Baud.SetIndex(l.speed);
  if (l.format >= 0 && size_t(l.format) < cFormats.size()) Parity.SetIndex(l.format);
}

void TBusMon1Model::FormClose() {
  if (Listen.Checked()) Listen.SetChecked(false);
}

// The inbox is swapped out under the lock so the worker waits only for the swap. Every row heard
// enters the statistics, paused or not.
void TBusMon1Model::Poll() {
  std::vector<tBusRow> heard;
  bool ended = false;
  std::string failure;
  {
    std::lock_guard<std::mutex> g(inboxLock_);
    heard.swap(inbox_);
    ended = ended_;
    failure = failure_;
  }
  if (!heard.empty()) {
    for (const tBusRow& r : heard) stats_.Add(r);
    Stats.SetItems(stats_.Lines());
    if (Pause.Checked()) {
      held_.insert(held_.end(), std::make_move_iterator(heard.begin()),
                   std::make_move_iterator(heard.end()));
      // A long pause on a busy line keeps the latest, as the table does.
      if (held_.size() > kMaxRows) held_.erase(held_.begin(), held_.end() - long(kMaxRows));
    } else {
      Take(heard);
    }
  }
  // ended_ stays true until the next Start, so the joinable test keeps the worker from being
  // joined twice.
  if (ended && worker_.joinable()) {
    // The listener ended by itself (the port went away) or was stopped.
    worker_.join();
    lastError_ = failure;
  }
  // The link_ test makes this release happen once per listening.
  if (ended && link_) {
    link_.reset();
    sniffer_.reset();
    decoder_.reset();
    for (TField* f : {&Port, &Baud, &Parity, &Models, &Window}) f->SetEnabled(true);
    if (Listen.Checked()) Listen.SetChecked(false);
  }
  ShowStatus();
}

// rows_ grows past kMaxRows by whole batches. The trim then leaves nine tenths: at 100,005 rows it
// erases 100,005 − 100,000 + 10,000 = 10,005, keeping 90,000. That invalidates the indexes in
// shown_, so Refilter rebuilds them and resets the view. The rows of heard are left moved-from.
void TBusMon1Model::Take(std::vector<tBusRow>& heard) {
  bool reset = false;
  size_t added = 0;
  for (tBusRow& r : heard) {
    rows_.push_back(std::move(r));
    if (Passes(rows_.back())) shown_.push_back(rows_.size() - 1), ++added;
  }
  if (rows_.size() > kMaxRows) {
    rows_.erase(rows_.begin(), rows_.begin() + long(rows_.size() - kMaxRows + kMaxRows / 10));
    reset = true;
  }
  if (reset) {
    Refilter();
  } else if (added && OnRows) {
    OnRows(false);
  }
}

bool TBusMon1Model::Passes(const tBusRow& r) const {
  int32_t a = 0;
  const std::string at = Trim(Address.Text());
  // An address text that does not parse, or lies outside 0..255, filters nothing; Refilter marks
  // it instead.
  if (!at.empty() && TryStrToInt(at, a) && a >= 0 && a <= 255 && r.tx.node != a) return false;
  const int k = Function.Index();
  // The high bit is masked off, so an exception reply such as 0x83 passes the filter for 03.
  if (k > 0 && size_t(k) < cBusFunctions.size() && (r.tx.function & 0x7F) != cBusFunctions[size_t(k)].code)
    return false;
  return true;
}

void TBusMon1Model::Refilter() {
  int32_t a = 0;
  const std::string at = Trim(Address.Text());
  const bool ok = at.empty() || (TryStrToInt(at, a) && a >= 0 && a <= 255);
  // The Address box is coloured and hinted only here, on a filter change.
  Address.SetColor(ok ? clWindow : clFail);
  Address.SetHint(ok ? "" : "An address 0-255 (decimal, or hexadecimal after $ or 0x)");
  shown_.clear();
  for (size_t i = 0; i < rows_.size(); ++i)
    if (Passes(rows_[i])) shown_.push_back(i);
  if (OnRows) OnRows(true);
}

void TBusMon1Model::ShowStatus() {
  // Held rows count as heard, though they are not in the table yet.
  const std::string heard = std::to_string(rows_.size() + held_.size()) +
                            (rows_.size() + held_.size() == 1 ? " transaction heard"
                                                               : " transactions heard");
  std::string s;
  // A pause while listening comes first, then listening, then a failure, then a stop after
  // listening; the hint shows only before any listening.
  if (Listening() && Pause.Checked())
    s = "Paused on " + where_ + ": " + heard + ", " + std::to_string(held_.size()) + " to show";
  else if (Listening())
    s = "Listening on " + where_ + ": " + heard;
  else if (!lastError_.empty())
    s = "Stopped: " + lastError_;
  else if (!where_.empty())
    s = "Stopped: " + heard;
  else
    s = std::string(kNoPort) + " and tick Listen";
  // The bar is set only when its text changes, since every Poll calls this.
  if (StatusBar.Text() != s) StatusBar.SetText(s);
}

size_t TBusMon1Model::SaveTo(const std::string& path) const {
  // The ".csv" test is case-sensitive, so "log.CSV" is written as JSON lines.
  const bool csv = path.size() >= 4 && path.compare(path.size() - 4, 4, ".csv") == 0;
  std::string data = csv ? BusCsvHeader() + "\n" : "";
  // Only the rows passing the filter are written, in table order, one line each.
  for (size_t i : shown_) data += (csv ? BusCsvLine(rows_[i]) : BusJsonLine(rows_[i])) + "\n";
  WriteFileAtomic(path, data);
  return shown_.size();
}

}  // namespace vek
