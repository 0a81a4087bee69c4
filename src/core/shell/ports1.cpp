/*
 * The port window's model: it builds the form's fields (transport settings, detection buttons,
 * identification and file pages, log, counters and the Modbus test groups), binds the link
 * settings to a session object and sends status and error text to the log and the status bar. Each
 * test button first reads and checks its fields into a deferred send action, then connects through
 * the busy check if needed and runs the operation while group_ points at that group, so text given
 * to ShowTransmit and ShowReceive also lands in the group. The flags clicking_ and showing_ guard
 * the Connect box against re-entry, and linkLost_ records a link dropped outside a click. Settings
 * live in section "Ports1" of the settings ini.
 */
#include "shell/ports1.h"

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "common/basics.h"
#include "common/errors.h"
#include "common/ini.h"
#include "common/paths.h"
#include "comms/errorwords.h"
#include "comms/portformats.h"
#include "forms/globals.h"

namespace vek {

namespace {
constexpr const char* kSection = "Ports1";
// The log grows past kLogMax and is then cut back to kLogKeep: at 511 lines the oldest 11 go, so
// trimming happens once every eleven lines, not on every line.
constexpr size_t kLogMax = 510, kLogKeep = 500;

}  // namespace

TPorts1Model::TPorts1Model()
    : TFormModel("Ports1", "Port Settings & Diagnostics"),
      // transport pages
      Transport(Add("PageControl1", TFieldKind::Page)),
      Port(Add("ComboBox1", TFieldKind::ComboBox, "Port:")),
      Baud(Add("ComboBox2", TFieldKind::ComboBox, "Baud:")),
      Parity(Add("ComboBox3", TFieldKind::ComboBox, "Parity:")),
      NodeId(Add("LabeledEdit1", TFieldKind::Edit, "Node ID:")),
      TmoLow(Add("LabeledEdit10", TFieldKind::Edit, "Timeout (ms):")),
      BlnLow(Add("LabeledEdit11", TFieldKind::Edit, "Blind (ms):")),
      TmoHigh(Add("LabeledEdit20", TFieldKind::Edit, "Timeout (ms):")),
      BlnHigh(Add("LabeledEdit21", TFieldKind::Edit, "Blind (ms):")),
      Silence(Add("LabeledEdit12", TFieldKind::Edit, "Silence (ms):")),
      NetIp(Add("LabeledEdit30", TFieldKind::Edit, "Target IP:")),
      NetPort(Add("LabeledEdit31", TFieldKind::Edit, "Target Port:")),
      NetNode(Add("LabeledEdit32", TFieldKind::Edit, "Node ID:")),
      NetTmo(Add("LabeledEdit33", TFieldKind::Edit, "Timeout (ms):")),
      NetBln(Add("LabeledEdit34", TFieldKind::Edit, "Blind (ms):")),
      // buttons and boxes
      AutoDetect(Add("Button1", TFieldKind::Button, "Auto Detection")),
      DetectB51(Add("Button51", TFieldKind::Button, "Detector.B51")),
      Discover(Add("Button2", TFieldKind::Button, "Discovery")),
      FindApp(Add("Button52", TFieldKind::Button, "FindAPP.B52")),
      ConnectPort(Add("CheckBox1", TFieldKind::CheckBox, "Connect Port")),
      LogFlow(Add("CheckBox4", TFieldKind::CheckBox, "Log Simulation Flow")),
      Tractor(Add("CheckBox3", TFieldKind::CheckBox, "Tractor")),
      // information pages
      InfoPages(Add("PageControl2", TFieldKind::Page)),
      IdentGroup(Add("GroupBox1", TFieldKind::Group, "Model Identification")),
      AppId(Add("AppId", TFieldKind::Edit, "App ID:")),
      UniqeId(Add("UniqeId", TFieldKind::Edit, "Uniqe ID:")),
      MfgDate(Add("MfgDate", TFieldKind::Edit, "Mfg Date:")),
      BootId(Add("BootId", TFieldKind::Edit, "Boot ID:")),
      BootState(Add("BootState", TFieldKind::Edit, "Boot State:")),
      ModbusId(Add("ModbusId", TFieldKind::Edit, "Modbus ID:")),
      StatusGroup(Add("GroupBox2", TFieldKind::Group, "Communication Data and Status")),
      Transmit(Add("Transmit", TFieldKind::Edit, "Transmit:")),
      Receive(Add("Receive", TFieldKind::Edit, "Receive:")),
      Status(Add("Status", TFieldKind::Edit, "Status:")),
      LastError(Add("LastError", TFieldKind::Edit, "Last Error:")),
      FakeBootId(Add("FakeBootId", TFieldKind::Edit, "Fake BootID:")),
      Files([this] {
        // Six edits File1..File6, captioned "File #1:".."File #6:", filled by ShowIdent from the
        // detector's files array.
        std::array<TField*, 6> a{};
        for (size_t i = 0; i < a.size(); ++i)
          a[i] = &Add("File" + std::to_string(i + 1), TFieldKind::Edit,
                      "File #" + std::to_string(i + 1) + ":");
        return a;
      }()),
      InspectFiles(Add("InspectFiles", TFieldKind::Button, "Inspect Files")),
      LogMemo(Add("Memo1", TFieldKind::Memo)),
      ClearButton(Add("Clear", TFieldKind::Button, "Clear")),
      StatusBar(Add("StatusBar1", TFieldKind::StatusBar)),
      Counters(Add("Counters", TFieldKind::Edit, "Counters:", "Transactions: 0")),
      SaveLog(Add("SaveLog", TFieldKind::Button, "Save Log\u2026")),
      Meaning(Add("Meaning", TFieldKind::Edit, "Meaning:")),
      // test groups
      Group01(Add("Group01", TFieldKind::Group,
                  "Modbus Function 0x01 Read Coils, Function 0x02 Read Discrete Inputs (Address "
                  "Space Unified) ")),
      Adr01(Add("LabeledEdit201", TFieldKind::Edit, "Starting Address:")),
      Cnt01(Add("LabeledEdit202", TFieldKind::Edit, "Quantity of Inputs:")),
      Values01(Add("Values01", TFieldKind::List, "Values:")),
      Group03(Add("Group03", TFieldKind::Group,
                  "Modbus Function 0x03  Read Holding Registers, Function 0x04 Read Input "
                  "Registers, Address space unified")),
      Adr03(Add("LabeledEdit301", TFieldKind::Edit, "Starting Address:")),
      Cnt03(Add("LabeledEdit302", TFieldKind::Edit, "Quantity of Registers:")),
      Values03(Add("Values03", TFieldKind::List, "Values:")),
      Group10(
          Add("Group10", TFieldKind::Group, "Modbus Function 0x10 (16)  Write Multiple Registers")),
      Adr10(Add("LabeledEdit101", TFieldKind::Edit, "Starting Address:")),
      Cnt10(Add("LabeledEdit102", TFieldKind::Edit, "Quantity of Registers:")),
      Values10(Add("Values10", TFieldKind::Edit, "Values:")),
      Group06(Add("Group06", TFieldKind::Group, "Modbus Function 0x06 Write Single Register")),
      Adr06(Add("LabeledEdit601", TFieldKind::Edit, "Register Address:")),
      Val06(Add("LabeledEdit602", TFieldKind::Edit, "Register Value:")),
      Group05(Add("Group05", TFieldKind::Group, "Modbus Function 0x05 Write Single Coil")),
      Adr05(Add("LabeledEdit501", TFieldKind::Edit, "Output Address:")),
      Val05(Add("LabeledEdit502", TFieldKind::Edit, "Output Value:")),
      Reg05(Add("LabeledEdit503", TFieldKind::Edit, "Register:")),
      Coils([this] {
        // Sixteen buttons Coil0..Coil15; the tag is the index, which CoilButton uses as the
        // address's offset within its block of 16.
        std::array<TField*, 16> a{};
        for (size_t i = 0; i < a.size(); ++i) {
          a[i] = &Add("Coil" + std::to_string(i), TFieldKind::Button, std::to_string(i));
          a[i]->SetTag(int(i));
        }
        return a;
      }()),
      Group08(Add("Group08", TFieldKind::Group,
                  "Modbus Function 0x08 Diagnostic, Sub Function 0x0000 Echo Request Data")),
      Val08(Add("LabeledEdit801", TFieldKind::Edit, "Requested Value:")),
      Reply08(Add("LabeledEdit802", TFieldKind::Edit, "Returned Value:")),
      Test01{Add("Query01", TFieldKind::Edit, "Query:"),
             Add("Result01", TFieldKind::Edit, "Result:")},
      Test03{Add("Query03", TFieldKind::Edit, "Query:"),
             Add("Result03", TFieldKind::Edit, "Result:")},
      Test10{Add("Query10", TFieldKind::Edit, "Query:"),
             Add("Result10", TFieldKind::Edit, "Result:")},
      Test06{Add("Query06", TFieldKind::Edit, "Query:"),
             Add("Result06", TFieldKind::Edit, "Result:")},
      Test05{Add("Query05", TFieldKind::Edit, "Query:"),
             Add("Result05", TFieldKind::Edit, "Result:")},
      Test08{Add("Query08", TFieldKind::Edit, "Query:"),
             Add("Result08", TFieldKind::Edit, "Result:")} {
  using K = TFieldKind;
  // Trace timing reads this clock.
  clock_ = NowLocal;
  Transport.SetItems({"Comm/Usb", "Network"});
  Transport.SetIndex(0);
  Baud.SetItems(TLinkSession::SpeedItems());
  Parity.SetItems(TLinkSession::FormatItems());
  // The session owns the link settings, the box and the link description over these fields.
  session_.Bind({.Transport = &Transport,
                 .Port = &Port,
                 .Speed = &Baud,
                 .Format = &Parity,
                 .Node = &NodeId,
                 .TmoLow = &TmoLow,
                 .BlnLow = &BlnLow,
                 .TmoHigh = &TmoHigh,
                 .BlnHigh = &BlnHigh,
                 .NetIp = &NetIp,
                 .NetPort = &NetPort,
                 .NetNode = &NetNode,
                 .NetTmo = &NetTmo,
                 .NetBln = &NetBln,
                 .Silence = &Silence});
  // The status line is set first, so ComText2 logs it, unless an error is showing, in which case
  // the error text is logged instead.
  session_.OnStatus = [this](const std::string& t) {
    Status.SetText(t);
    Log(ComText2());
  };
  session_.OnLocked = [this](bool on) { Transport.SetEnabled(!on); };
  session_.OnClearLog = [this] { ClearLog(); };
  // A link that drops outside ConnectClick marks linkLost_, which RunTest reads to leave the box
  // unticked; ShowTicked unticks without running ConnectClick.
  session_.Unticked = [this] {
    if (!clicking_) linkLost_ = true;
    ShowTicked(false);
  };
  Transport.OnChange = [this](TField&) { session_.ApplyTransport(); };
  // A failed refresh is reported on the error line instead of leaving the drop-down handler.
  Port.OnDropDown = [this](TField&) {
    try {
      RefreshPortList();
    } catch (const std::exception& e) {
      Error(e.what());
    }
  };
  Baud.OnChange = [this](TField&) { SpeedChanged(); };

  AutoDetect.SetHint("Initialize communication port");
  AutoDetect.OnClick = [this](TField& s) {
    RunDetection(s, [](IDetection& d) { d.AutoDetection(); });
  };
  DetectB51.SetHint("Read the identification of the device on the open port once (no retry)");
  FindApp.SetHint(
      "Wait for the device's application to start (after an upload or a restart): polls the "
      "boot state for up to 10 s");
  Discover.SetHint("Open the port and read the device's identification, retrying for 1.5 s");
  DetectB51.OnClick = [this](TField& s) {
    RunDetection(s, [](IDetection& d) { d.DetectorB51(); });
  };
  Discover.OnClick = [this](TField& s) { RunDetection(s, [](IDetection& d) { d.Discovery(); }); };
  FindApp.OnClick = [this](TField& s) { RunDetection(s, [](IDetection& d) { d.FindAPP(); }); };
  ConnectPort.OnClick = [this](TField& s) { ConnectClick(s); };
  LogFlow.OnClick = [this](TField& f) {
    if (IPortLink* l = LinkPtr()) l->SetLogFlow(f.Checked());
  };
  // Both trace references restart, so the next traced line and the next pinned line count from
  // this click.
  Tractor.OnClick = [this](TField&) { traceRef_ = pinRef_ = clock_(); };

  InfoPages.SetItems(
      {"Details", "Files", "Log", "Coil Functions", "Register Functions", "Diagnostic Functions"});
  InfoPages.SetIndex(0);
  // The fake boot ID field exists only in design mode.
  FakeBootId.SetVisible(DesMod);
  FakeBootId.SetEnabled(DesMod);
  InspectFiles.OnClick = [this](TField& s) {
    RunDetection(s, [](IDetection& d) { d.InspectFiles(); });
  };
  // Unlike ClearLog, this also resets the transaction counters.
  ClearButton.OnClick = [this](TField&) {
    LogMemo.SetItems({});
    stats_.Reset();
    Counters.SetText(stats_.Text());
  };
  SaveLog.SetHint("Write the communication log to a text file");
  // AskLogFile is an optional hook; without it, or with an empty answer, nothing is written.
  SaveLog.OnClick = [this](TField&) {
    const std::string path = AskLogFile ? AskLogFile() : std::string();
    if (path.empty()) return;
    SaveLogTo(path);
    Mesaj("Log saved to " + path);
  };
  Adr05.OnChange = [this](TField&) { OutputAddressChanged(); };
  for (TField* b : Coils) b->OnClick = [this](TField& s) { CoilButton(s); };

  // Each button reads its fields first (a value that cannot go out as typed is refused there)
  // and returns what it sends; the values it gets back show in the group through the
  // operations' diagnostic mirror.
  auto bits = [this](bool inputs) -> TSend {
    // Ranges are checked at click time, inside RunTest's read step; the returned action captures
    // the numbers, so later edits do not change what goes out.
    const int a = LbEdttoIntStrict(Adr01, 0, 65535);
    const int n = LbEdttoIntStrict(Cnt01, 1, 512);
    return [this, inputs, a, n] {
      // true sends function 0x02 (inputs), false 0x01 (coils); both share the Test01 group.
      if (inputs)
        ops_->ModReadInputs(a, n);
      else
        ops_->ModReadCoils(a, n);
    };
  };
  // Only this button passes restoreOnlyWhenUnticked = true: RunTest puts the box back only when it
  // was unticked before the click.
  Add("Send01", K::Button, "Send 0x01 Query").OnClick = [this, bits](TField& s) {
    RunTest(s, Test01, false, [bits] { return bits(false); });
  };
  Add("Send02", K::Button, "Send 0x02 Query").OnClick = [this, bits](TField& s) {
    RunTest(s, Test01, true, [bits] { return bits(true); });
  };
  auto regs = [this](bool fn4) -> TSend {
    const int a = LbEdttoIntStrict(Adr03, 0, 65535);
    // A count of 0 is accepted here, unlike the 1..512 of the coil reads.
    const int n = LbEdttoIntStrict(Cnt03, 0, 123);
    return [this, fn4, a, n] {
      // The value list is emptied when the request goes out, not when the fields are read.
      Values03.SetItems({});
      if (fn4)
        ops_->ModReadMulti0x04(a, n);
      else
        ops_->ModReadMulti(a, n);
    };
  };
  Add("Send03", K::Button, "Send 0x03 Query").OnClick = [this, regs](TField& s) {
    RunTest(s, Test03, false, [regs] { return regs(false); });
  };
  Add("Send04", K::Button, "Send 0x04 Query").OnClick = [this, regs](TField& s) {
    // Function 0x04 reuses the 0x03 fields and the Test03 group.
    RunTest(s, Test03, false, [regs] { return regs(true); });
  };
  Add("Send10", K::Button, "Send 0x10 Query").OnClick = [this](TField& s) {
    RunTest(s, Test10, false, [this]() -> TSend {
      const int a = LbEdttoIntStrict(Adr10, 0, 65535);
      // WriteValues may refuse a word, which ends the click before anything is connected or sent.
      std::vector<uint16_t> values = WriteValues();
      return [this, a, values] { ops_->ModWriteMulti(a, values); };
    });
  };
  Add("Send06", K::Button, "Send 0x06 Query").OnClick = [this](TField& s) {
    RunTest(s, Test06, false, [this]() -> TSend {
      const int a = LbEdttoIntStrict(Adr06, 0, 65535);
      const int v = LbEdttoIntStrict(Val06, 0, 65535);
      return [this, a, v] { ops_->ModWrite(a, uint16_t(v)); };
    });
  };
  Add("Send05", K::Button, "Send 0x05 Query").OnClick = [this](TField& s) {
    RunTest(s, Test05, false, [this]() -> TSend {
      const int a = LbEdttoIntStrict(Adr05, 0, 65535);
      // One value byte goes out; 1 stands for 255 (on).
      int v = LbEdttoIntStrict(Val05, 0, 255);
      // Example: typing 1 sends 255, 0 sends 0, and 2..254 go out as typed.
      if (v == 1) v = 255;
      return [this, a, v] { ops_->ModWriteCoil(a, uint8_t(v)); };
    });
  };
  Add("Send08", K::Button, "Send 0x08 Query").OnClick = [this](TField& s) {
    RunTest(s, Test08, false, [this]() -> TSend {
      const int v = LbEdttoIntStrict(Val08, 0, 65535);
      // The previous echo reply is cleared before the port is connected.
      Reply08.SetText("");
      return [this, v] { ops_->ModEcho(uint16_t(v)); };
    });
  };

  // first-start defaults
  session_.ResetSettings();
  // Every test field gets its default from cTestKeys; LoadSettings reads the same keys with the
  // same defaults.
  for (const TPortKey& k : cTestKeys) Get(k.key).SetText(k.def);
  Tractor.SetChecked(true);
  // Shows the timeout/blind pair that matches the default speed.
  SpeedChanged();
  // The validated readers of every window report to this window's error line.
  SetSharedReport(this);
}

TPorts1Model::~TPorts1Model() {
  // Another window may have taken the shared report meanwhile; only our own registration is
  // removed.
  if (SharedReport() == this) SetSharedReport(nullptr);
}

void TPorts1Model::SetLink(IPortLink* link) {
  session_.SetLink(link);
  // A new link picks up the current state of the "Log Simulation Flow" box.
  if (link) link->SetLogFlow(LogFlow.Checked());
}

// ---- reporting --------------------------------------------------------------------------------

void TPorts1Model::Log(const std::string& line) {
  // Empty lines are never logged.
  if (line.empty()) return;
  TField& m = LogMemo;
  m.AddItem(line);
  if (m.Items().size() > kLogMax) m.TrimFront(m.Items().size() - kLogKeep);
}

// Empty text clears the error line, its colours, hint and meaning. Otherwise only the first error
// shows (red, white text, explained in the hint and Meaning); later ones while it stands go only
// to the log.
void TPorts1Model::Error(const std::string& text) {
  TField& e = LastError;
  if (text.empty()) {
    e.SetText("");
    e.SetColor(clWindow);
    e.SetFontColor(clBlack);
    e.SetHint("");
    Meaning.SetText("");
    return;
  }
  if (e.Text().empty()) {
    e.SetText(text);
    e.SetColor(clRed);
    e.SetFontColor(clWhite);
    // the error's text stays as it is; what it means comes beside it
    const std::string words = ErrorWords(text, session_.ComText());
    e.SetHint(words);
    Meaning.SetText(words);
  }
  Log("Error: " + text);
}

void TPorts1Model::Mesaj(const std::string& text) {
  // A message replaces any error on show, so the status line is not hidden by a stale error.
  Error("");
  if (text.empty()) {
    Status.SetText("");
    return;
  }
  Log(text);
  // Example: a session text "COM3 19200" and text "Saved" give "COM3 19200, Saved".
  Status.SetText(session_.ComText() + ", " + text);
}

// Nothing is traced while "Tractor" is unticked. Each line carries ">> ss.zzz", the time since the
// previous trace; a pinned line also carries "*** ss.zzz", the time since the previous pin.
// Example: traces at 1.000 s and 1.250 s give ">> 00.250" on the second.
void TPorts1Model::Trace(const std::string& text, bool pin) {
  if (!Tractor.Checked()) return;
  const TDateTime now = clock_();
  std::string t = text;
  if (pin) {
    t = FormatDateTime("*** ss.zzz ", TDateTime{now.ms - pinRef_.ms}) + t;
    pinRef_ = now;
  }
  Log(FormatDateTime(">> ss.zzz ", TDateTime{now.ms - traceRef_.ms}) + t);
  traceRef_ = now;
}

// Traces at most once per Tim250 value: returns false, without logging, when stamp already holds
// the current value.
bool TPorts1Model::Trace(uint16_t& stamp, const std::string& text, bool pin) {
  if (stamp == Tim250) return false;
  stamp = Tim250;
  Trace(text, pin);
  return true;
}

void TPorts1Model::ShowTransmit(const std::string& text) {
  Transmit.SetText(text);
  if (group_) group_->Query.SetText(text);
}

void TPorts1Model::ShowReceive(const std::string& text) {
  Receive.SetText(text);
  if (group_) group_->Result.SetText(text);
}

// The error line wins over the status line when both have text.
std::string TPorts1Model::ComText2() const {
  const std::string e = LastError.Text();
  return e.empty() ? Status.Text() : e;
}

void TPorts1Model::StatBar(TField& bar) {
  const std::string t = ComText2();
  // The text is set only when it changed; the colour is set every pass.
  if (bar.Text() != t) bar.SetText(t);
  bar.SetFontColor(LastError.Text().empty() ? clBlack : clRed);
}

// diff is device minus local time. Colours: under 10 ms good, under 100 ms neutral (window colour
// for edits, button face otherwise), else fail. Example: device 50 ms ahead shows "[+++]" in
// neutral; equal times show "[---]".
void TPorts1Model::TimeElapsed(TDateTime device, TDateTime local, TDateTime start, TField& f) {
  const int64_t diff = device.ms - local.ms;
  const int64_t adiff = diff < 0 ? -diff : diff;
  f.SetText("Read=" + FormatDateTime("dd/mm/yy hh:nn:ss.zzz", device) +
            " Elapsed=" + FormatDateTime("hh:nn:ss.zzz", TDateTime{local.ms - start.ms}) +
            " Difference=" + FormatDateTime("hh:nn:ss.zzz", TDateTime{adiff}) + " [" +
            (diff > 0 ? "+++" : "---") + "]");
  f.SetColor(adiff < 10    ? clGood
             : adiff < 100 ? (TField::IsEditKind(f.Kind()) ? clWindow : clBtnFace)
                           : clFail);
}

void TPorts1Model::TimeElapsed(uint32_t devTim, uint16_t devDat, TDateTime local, TDateTime start,
                               TField& f) {
  // The device's date and time words are first turned into a TDateTime by ZonetoDateTime.
  TimeElapsed(ZonetoDateTime(devDat, devTim), local, start, f);
}

// ---- settings -----------------------------------------------------------------------------------

void TPorts1Model::LoadSettings(const TIniFile& ini) {
  // The session reads the link settings from the same section; the lists and the log are emptied
  // because they belong to the previous session.
  session_.ReadSettings(ini, kSection);
  for (const TPortKey& k : cTestKeys) Get(k.key).SetText(ini.ReadString(kSection, k.key, k.def));
  // "Tractor" defaults to on and "Log Simulation Flow" to off when the keys are missing.
  Tractor.SetChecked(ini.ReadBool(kSection, "CheckBox3", true));
  LogFlow.SetChecked(ini.ReadBool(kSection, "CheckBox4", false));
  SpeedChanged();
  Values01.SetItems({});
  Values03.SetItems({});
  LogMemo.SetItems({});
}

void TPorts1Model::SaveSettings(TIniFile& ini) const {
  // The application title is stored under key "Main1".
  ini.WriteString(kSection, "Main1", appTitle_);
  session_.WriteSettings(ini, kSection);
  // The port named at start is not kept: the one saved before stays.
  if (!presetPort_.empty() && Port.Text() == presetPort_)
    ini.WriteString(kSection, Port.Name(), savedPort_);
  for (const TPortKey& k : cTestKeys) ini.WriteString(kSection, k.key, Get(k.key).Text());
  ini.WriteBool(kSection, "CheckBox3", Tractor.Checked());
  ini.WriteBool(kSection, "CheckBox4", LogFlow.Checked());
}

void TPorts1Model::LoadSettings() {
  TIniFile ini(paths::SettingsIni());
  LoadSettings(ini);
}

void TPorts1Model::SaveSettings() const {
  // The config folder is created first; UpdateFile writes the ini to disk.
  paths::MakeDirs(paths::ConfigDir());
  TIniFile ini(paths::SettingsIni());
  SaveSettings(ini);
  ini.UpdateFile();
}

// ---- link
// -----------------------------------------------------------------------------------------

void TPorts1Model::SpeedChanged() {
  // Speeds with an index below cHighSpeedIndex use the low-speed timeout and blind fields, the
  // others the high-speed pair.
  const bool low = Baud.Index() < cHighSpeedIndex;
  TmoLow.SetVisible(low);
  BlnLow.SetVisible(low);
  TmoHigh.SetVisible(!low);
  BlnHigh.SetVisible(!low);
}

void TPorts1Model::ConnectClick(TField& s) {
  // Ticks made by ShowTicked are display only and must not connect or disconnect.
  if (showing_) return;
  // Unticked after an open that failed or was refused, the box closes nothing: no busy check
  // then, which would clear the error line that tells why.
  const IPortLink* link = LinkPtr();
  const bool open = link && (link->IsOpen() || link->NetOpn());
  // The busy check runs only when ticking or when something is open, so a failed open does not
  // clear the error line.
  if ((s.Checked() || open) && IsBusy(&s, false)) return;
  // clicking_ is restored to its outer value, also on failure, so a link dropped by Connect or
  // Disconnect itself does not count as lost.
  const bool outer = clicking_;
  clicking_ = true;
  try {
    if (s.Checked())
      session_.Connect();
    else
      session_.Disconnect();
  } catch (...) {
    clicking_ = outer;
    throw;
  }
  clicking_ = outer;
}

void TPorts1Model::ShowTicked(bool on) {
  // Same nesting pattern as clicking_: the outer value comes back after the change.
  const bool outer = showing_;
  showing_ = true;
  ConnectPort.SetChecked(on);
  showing_ = outer;
}

std::vector<std::string> TPorts1Model::RefreshPorts() {
  RefreshPortList();
  return Port.Items();
}

void TPorts1Model::ClearLog() {
  LogMemo.SetItems({});
}

void TPorts1Model::CountTransaction(int64_t ns, const std::string& error) {
  stats_.Add(ns, error);
  Counters.SetText(stats_.Text());
}

void TPorts1Model::SaveLogTo(const std::string& path) const {
  std::string text;
  for (const std::string& line : LogMemo.Items()) text += line + '\n';
  WriteFileAtomic(path, text);
}

void TPorts1Model::RefreshPortList() {
  std::vector<std::string> names;
  try {
    // Without a preset port a failed enumeration propagates; with one, the list built so far is
    // kept and the preset added.
    names = session_.RefreshPorts();
  } catch (...) {
    if (presetPort_.empty()) throw;  // the list holds the fall-back names, to pick one by hand
    // the port named at start is a port found
  }
  // The preset path goes first in the list and the items are replaced only when it is missing;
  // otherwise the list the session set stays.
  if (!presetPort_.empty() && std::find(names.begin(), names.end(), presetPort_) == names.end()) {
    names.insert(names.begin(), presetPort_);
    Port.SetItems(names);  // a typed path (a pseudo-terminal) stays as it was
  }
}

void TPorts1Model::PresetPort(const std::string& path) {
  // The previous port text is kept so SaveSettings can write it back instead of the preset.
  savedPort_ = Port.Text();
  presetPort_ = path;
  SelectSerial();
  Port.SetText(path);
}

void TPorts1Model::ShowIdent() {
  // Without a detector nothing changes; otherwise every identification field and the six file
  // fields are overwritten, empty strings included.
  if (!det_) return;
  const TPortIdent id = det_->Ident();
  AppId.SetText(id.appId);
  UniqeId.SetText(id.uniqeId);
  MfgDate.SetText(id.mfgDate);
  BootId.SetText(id.bootId);
  BootState.SetText(id.bootState);
  ModbusId.SetText(id.modbusId);
  for (size_t i = 0; i < Files.size(); ++i) Files[i]->SetText(id.files[i]);
}

void TPorts1Model::RunDetection(TField& sender, const std::function<void(IDetection&)>& body) {
  // Fails loudly instead of doing nothing when no detector is attached.
  if (!det_) throw EVekError("Target detection is not available in this build");
  // Detection talks to the device: a click during a transaction is deferred by the busy
  // check and runs when the transaction has ended. (Asked only while one runs: "Discovery"
  // is also what the busy check itself runs to connect, and the error line stays as it is.)
  const IPortLink* link = LinkPtr();
  // The busy check only runs while a transaction is in progress on the link.
  if (link && link->ComBsy() && IsBusy(&sender, false)) return;
  try {
    body(*det_);
  } catch (...) {
    // The identification shows also after a failed detection, so partial results are visible.
    ShowIdent();
    throw;
  }
  ShowIdent();
}

void TPorts1Model::RunTest(TField& sender, TTestGroup& grp, bool restoreOnlyWhenUnticked,
                           const std::function<TSend()>& read) {
  TField& connect = ConnectPort;
  // The box state before the click decides both whether to connect and what to restore.
  const bool was = connect.Checked();
  if (IsBusy(&sender, false)) return;
  if (!ops_) throw EVekError("Modbus operations are not available in this build");
  // Old query and result text is cleared before the fields are read, so a refused field leaves the
  // group empty.
  grp.Query.SetText("");
  grp.Result.SetText("");
  // The fields are read before the port is connected: connecting runs "Discovery", whose
  // traced reads write into the register group's own fields. A refused field stops here,
  // before anything is connected or sent.
  const TSend send = read();
  // Only a loss during this click counts.
  linkLost_ = false;
  std::exception_ptr failure;
  try {
    // A closed port is connected through "Discovery" (the busy check does that); a
    // transaction that started meanwhile defers the click instead.
    if (was || !IsBusy(&sender, true)) {
      grp.Query.SetText("");
      grp.Result.SetText("");
      group_ = &grp;
      send();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // group_ is cleared even on failure because the exception was captured, not left to propagate.
  group_ = nullptr;
  // Back to the state before the click, also when connecting or the operation failed; but a
  // link that went away meanwhile (device unplugged, socket closed) stays unticked: ticking
  // it again would only hide why it was lost behind a failed reopen.
  const bool lost = linkLost_;
  // Example: box unticked before and restoreOnlyWhenUnticked false, so the connection made for the
  // test is unticked again; ticked before and not lost, so it is ticked again; ticked and lost, so
  // it stays unticked.
  if ((!restoreOnlyWhenUnticked || !was) && !(was && lost)) connect.SetChecked(was);
  // The failure is raised only after the box is restored.
  if (failure) std::rethrow_exception(failure);
}

std::vector<uint16_t> TPorts1Model::WriteValues() {
  TField& list = Values10;
  TField& q = Cnt10;
  std::string text = list.Text();
  // Newlines, tabs, commas and semicolons all separate words like spaces.
  for (char& c : text)
    if (c == '\n' || c == '\r' || c == '\t' || c == ',' || c == ';') c = ' ';
  // One word, read as GetInt reads it ("0x" in front or "h" behind for hexadecimal); a word
  // that is not a number or not a register value is refused, not sent as another value.
  auto next = [&]() -> uint16_t {
    const std::string w = GetStr(text);
    std::string c = w;
    // Hex forms become the "$" form before TryStrToInt: "0x1A" and "1Ah" both become "$1A".
    if (c.size() >= 2 && c[0] == '0' && (c[1] == 'x' || c[1] == 'X'))
      c = "$" + c.substr(2);
    else if (!c.empty() && (c.back() == 'h' || c.back() == 'H'))
      c = "$" + c.substr(0, c.size() - 1);
    int32_t v = 0;
    if (!TryStrToInt(c, v)) RefuseField(list, "'" + w + "' is not a valid integer value", 0, 65535);
    if (v < 0 || v > 65535) RefuseField(list, "Range Check", 0, 65535);
    return uint16_t(v);
  };
  std::vector<uint16_t> values;
  // With a count, exactly that many values go out: count 3 and text "5" give 5, 0, 0; extra words
  // are ignored.
  if (!TrimSpace(q.Text()).empty()) {
    const int n = LbEdttoIntStrict(q, 0, 123);
    // exactly n values; missing ones count as 0
    for (int i = 0; i < n; ++i) values.push_back(TrimSpace(text).empty() ? 0 : next());
  } else {
    while (!TrimSpace(text).empty() && values.size() < 123) values.push_back(next());
    q.SetTextHint(IntToStr(long(values.size())));
    q.SetColor(clWindow);  // emptied after a refusal: normal again
  }
  // A list refused on an earlier click returns to the normal colour.
  list.SetColor(clWindow);
  return values;
}

// ---- coil address buttons
// --------------------------------------------------------------------------

void TPorts1Model::CoilButton(TField& b) {
  TField& reg = Reg05;
  int base = 0;
  // With the register field empty, the block comes from the output address: text "35" gives block
  // 2, and coil button 5 then sets "0x0025".
  if (TrimSpace(reg.Text()).empty()) {
    int32_t a = 0;
    if (TryStrToInt(Adr05.Text(), a) && a >= 0) base = a / 16;
  } else {
    base = LbEdttoIntStrict(reg, 0, 4095);  // a refused base leaves the address as it was
  }
  Adr05.SetText("0x" + IntToHex(uint32_t(base * 16 + b.Tag()), 4));
}

void TPorts1Model::OutputAddressChanged() {
  int32_t a = 0;
  const bool ok = TryStrToInt(Adr05.Text(), a) && a >= 0;
  // Example: address 37 shows register hint "0x002" and marks coil button 5 as default; text that
  // is not a number clears the hint and every mark.
  Reg05.SetTextHint(ok ? "0x" + IntToHex(uint32_t(a / 16), 3) : "");
  for (size_t i = 0; i < Coils.size(); ++i) Coils[i]->SetDefault(ok && a % 16 == int(i));
}

// ---- window life
// -------------------------------------------------------------------------------------

void TPorts1Model::Shutdown() {
  // Both the serial port and the TCP link are closed if open; a failure is ignored since the
  // window is going away.
  if (IPortLink* link = LinkPtr()) {
    try {
      if (link->IsOpen()) link->CloseSerial();
      if (link->NetOpn()) link->DisconnectTcp();
    } catch (const std::exception&) {
      // leaving anyway
    }
  }
  // Three passes let events queued by the closes be handled.
  for (int i = 0; i < 3; ++i) session_.ProcessEvents();
}

void TPorts1Model::DoIdle() {
  // The idle pass keeps the status bar in step with the status and error lines.
  StatBar(StatusBar);
}

void TPorts1Model::FormShow() {
  // Outside administrator mode "Tractor" is hidden and unticked, so Trace logs nothing.
  if (!AdmMod) {
    Tractor.SetVisible(false);
    Tractor.SetChecked(false);
  }
}

void TPorts1Model::FormClose() {
  // A failed save is shown on the error line instead of stopping the close.
  try {
    SaveSettings();
  } catch (const std::exception& e) {
    Error(e.what());
  }
}

}  // namespace vek
