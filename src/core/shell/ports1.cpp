#include "shell/ports1.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "common/basics.h"
#include "common/errors.h"
#include "common/ini.h"
#include "common/paths.h"
#include "comms/comms.h"
#include "comms/portformats.h"
#include "comms/portlist.h"
#include "forms/globals.h"

namespace vek {

namespace {
// Every settings key of the window's fields in the order they are written: the link settings,
// then the test groups.
std::vector<TPortKey> PortKeys() {
  std::vector<TPortKey> keys(cLinkKeys.begin(), cLinkKeys.end());
  keys.insert(keys.end(), cTestKeys.begin(), cTestKeys.end());
  return keys;
}

constexpr const char* kSection = "Ports1";
constexpr size_t kLogMax = 510, kLogKeep = 500;

std::vector<std::string> BaudItems() {
  std::vector<std::string> v;
  for (const TSpeedRow& r : cSpeeds) v.push_back(std::to_string(r.bps));
  return v;
}
std::vector<std::string> FormatItems() {
  std::vector<std::string> v;
  for (const TFormatRow& r : cFormats) v.push_back(r.name);
  return v;
}

std::string TrimTail(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == ',')) s.pop_back();
  return s;
}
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
      Reply08(Add("LabeledEdit802", TFieldKind::Edit, "Returned Value:")) {
  using K = TFieldKind;
  clock_ = NowLocal;
  Transport.SetItems({"Comm/Usb", "Network"});
  Transport.SetIndex(0);
  Transport.OnChange = [this](TField& f) {
    if (link_) link_->SetNetwork(f.Index() == 1);
  };
  Port.OnDropDown = [this](TField&) {
    try {
      RefreshPortList();
    } catch (const std::exception& e) {
      Error(e.what());
    }
  };
  Baud.SetItems(BaudItems());
  Baud.OnChange = [this](TField&) { SpeedChanged(); };
  Parity.SetItems(FormatItems());

  AutoDetect.SetHint("Initialize communication port");
  AutoDetect.OnClick = [this](TField& s) {
    RunDetection(s, [](IDetection& d) { d.AutoDetection(); });
  };
  DetectB51.OnClick = [this](TField& s) {
    RunDetection(s, [](IDetection& d) { d.DetectorB51(); });
  };
  Discover.OnClick = [this](TField& s) { RunDetection(s, [](IDetection& d) { d.Discovery(); }); };
  FindApp.OnClick = [this](TField& s) { RunDetection(s, [](IDetection& d) { d.FindAPP(); }); };
  ConnectPort.OnClick = [this](TField& s) { ConnectClick(s); };
  LogFlow.OnClick = [this](TField& f) {
    if (link_) link_->SetLogFlow(f.Checked());
  };
  Tractor.OnClick = [this](TField&) { traceRef_ = pinRef_ = clock_(); };

  InfoPages.SetItems(
      {"Details", "Files", "Log", "Coil Functions", "Register Functions", "Diagnostic Functions"});
  InfoPages.SetIndex(0);
  FakeBootId.SetVisible(DesMod);
  FakeBootId.SetEnabled(DesMod);
  InspectFiles.OnClick = [this](TField& s) {
    RunDetection(s, [](IDetection& d) { d.InspectFiles(); });
  };
  ClearButton.OnClick = [this](TField&) { LogMemo.SetItems({}); };
  Adr05.OnChange = [this](TField&) { OutputAddressChanged(); };
  for (TField* b : Coils) b->OnClick = [this](TField& s) { CoilButton(s); };
  for (const char* g : {"01", "03", "10", "06", "05", "08"}) {
    Add(std::string("Query") + g, K::Edit, "Query:");
    Add(std::string("Result") + g, K::Edit, "Result:");
  }

  // Each button reads its fields first (a value that cannot go out as typed is refused there)
  // and returns what it sends; the values it gets back show in the group through the
  // operations' diagnostic mirror.
  auto bits = [this](bool inputs) -> TSend {
    const int a = LbEdttoIntStrict(Adr01, 0, 65535);
    const int n = LbEdttoIntStrict(Cnt01, 1, 512);
    return [this, inputs, a, n] {
      if (inputs)
        ops_->ModReadInputs(a, n);
      else
        ops_->ModReadCoils(a, n);
    };
  };
  Add("Send01", K::Button, "Send 0x01 Query").OnClick = [this, bits](TField& s) {
    RunTest(s, "01", false, [bits] { return bits(false); });
  };
  Add("Send02", K::Button, "Send 0x02 Query").OnClick = [this, bits](TField& s) {
    RunTest(s, "01", true, [bits] { return bits(true); });
  };
  auto regs = [this](bool fn4) -> TSend {
    const int a = LbEdttoIntStrict(Adr03, 0, 65535);
    const int n = LbEdttoIntStrict(Cnt03, 0, 123);
    return [this, fn4, a, n] {
      Values03.SetItems({});
      if (fn4)
        ops_->ModReadMulti0x04(a, n);
      else
        ops_->ModReadMulti(a, n);
    };
  };
  Add("Send03", K::Button, "Send 0x03 Query").OnClick = [this, regs](TField& s) {
    RunTest(s, "03", false, [regs] { return regs(false); });
  };
  Add("Send04", K::Button, "Send 0x04 Query").OnClick = [this, regs](TField& s) {
    RunTest(s, "03", false, [regs] { return regs(true); });
  };
  Add("Send10", K::Button, "Send 0x10 Query").OnClick = [this](TField& s) {
    RunTest(s, "10", false, [this]() -> TSend {
      const int a = LbEdttoIntStrict(Adr10, 0, 65535);
      std::vector<uint16_t> values = WriteValues();
      return [this, a, values] { ops_->ModWriteMulti(a, values); };
    });
  };
  Add("Send06", K::Button, "Send 0x06 Query").OnClick = [this](TField& s) {
    RunTest(s, "06", false, [this]() -> TSend {
      const int a = LbEdttoIntStrict(Adr06, 0, 65535);
      const int v = LbEdttoIntStrict(Val06, 0, 65535);
      return [this, a, v] { ops_->ModWrite(a, uint16_t(v)); };
    });
  };
  Add("Send05", K::Button, "Send 0x05 Query").OnClick = [this](TField& s) {
    RunTest(s, "05", false, [this]() -> TSend {
      const int a = LbEdttoIntStrict(Adr05, 0, 65535);
      // One value byte goes out; 1 stands for 255 (on).
      int v = LbEdttoIntStrict(Val05, 0, 255);
      if (v == 1) v = 255;
      return [this, a, v] { ops_->ModWriteCoil(a, uint8_t(v)); };
    });
  };
  Add("Send08", K::Button, "Send 0x08 Query").OnClick = [this](TField& s) {
    RunTest(s, "08", false, [this]() -> TSend {
      const int v = LbEdttoIntStrict(Val08, 0, 65535);
      Reply08.SetText("");
      return [this, v] { ops_->ModEcho(uint16_t(v)); };
    });
  };

  // first-start defaults
  for (const auto& k : PortKeys()) {
    TField& f = Get(k.key);
    if (f.Kind() == K::ComboBox && std::string(k.key) != "ComboBox1")
      f.SetIndex(std::atoi(k.def));
    else
      f.SetText(k.def);
  }
  Tractor.SetChecked(true);
  SpeedChanged();
  // The validated readers of every window report to this window's error line.
  SetSharedReport(this);
}

TPorts1Model::~TPorts1Model() {
  if (SharedReport() == this) SetSharedReport(nullptr);
}

void TPorts1Model::SetLink(IPortLink* link) {
  link_ = link;
  if (link_) {
    link_->SetNetwork(Network());
    link_->SetLogFlow(LogFlow.Checked());
  }
}

IPortLink& TPorts1Model::Link() {
  if (!link_) throw EVekError("No Modbus master in this build");
  return *link_;
}

// ---- reporting --------------------------------------------------------------------------------

void TPorts1Model::Log(const std::string& line) {
  if (line.empty()) return;
  TField& m = LogMemo;
  m.AddItem(line);
  if (m.Items().size() > kLogMax) m.TrimFront(m.Items().size() - kLogKeep);
}

void TPorts1Model::Error(const std::string& text) {
  TField& e = LastError;
  if (text.empty()) {
    e.SetText("");
    e.SetColor(clWindow);
    e.SetFontColor(clBlack);
    return;
  }
  if (e.Text().empty()) {
    e.SetText(text);
    e.SetColor(clRed);
    e.SetFontColor(clWhite);
  }
  Log("Error: " + text);
}

void TPorts1Model::Mesaj(const std::string& text) {
  Error("");
  if (text.empty()) {
    Status.SetText("");
    return;
  }
  Log(text);
  Status.SetText(ComText() + ", " + text);
}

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

bool TPorts1Model::Trace(uint16_t& stamp, const std::string& text, bool pin) {
  if (stamp == Tim250) return false;
  stamp = Tim250;
  Trace(text, pin);
  return true;
}

void TPorts1Model::ShowTransmit(const std::string& text) {
  Transmit.SetText(text);
  if (!group_.empty()) Get("Query" + group_).SetText(text);
}

void TPorts1Model::ShowReceive(const std::string& text) {
  Receive.SetText(text);
  if (!group_.empty()) Get("Result" + group_).SetText(text);
}

std::string TPorts1Model::ComText() const {
  std::string s;
  if (Network()) {
    s = NetIp.Text() + ":" + NetPort.Text() + ", Id=" + NetNode.Text() +
        ((link_ && link_->NetOpn()) ? ", Online" : ", Offline");
  } else {
    const std::string port = Port.Text();
    if (port.empty())
      s = "COM";
    else
      s = port + ", " + Baud.Text() + ", " + Parity.Text() + ", Id=" + NodeId.Text();
    s += (link_ && link_->IsOpen()) ? " Open" : " Closed";
  }
  return TrimTail(s);
}

std::string TPorts1Model::ComText2() const {
  const std::string e = LastError.Text();
  return e.empty() ? Status.Text() : e;
}

void TPorts1Model::StatBar(TField& bar) {
  const std::string t = ComText2();
  if (bar.Text() != t) bar.SetText(t);
  bar.SetFontColor(LastError.Text().empty() ? clBlack : clRed);
}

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
  TimeElapsed(ZonetoDateTime(devDat, devTim), local, start, f);
}

// ---- settings -----------------------------------------------------------------------------------

void TPorts1Model::LoadSettings(const TIniFile& ini) {
  for (const auto& k : PortKeys()) {
    TField& f = Get(k.key);
    const std::string v = ini.ReadString(kSection, k.key, k.def);
    if (f.Kind() == TFieldKind::ComboBox && std::string(k.key) != "ComboBox1") {
      int32_t i = 0;
      if (!TryStrToInt(v, i) || i < 0 || i >= int(f.Items().size())) i = std::atoi(k.def);
      f.SetIndex(i);
    } else {
      f.SetText(v);
    }
  }
  Tractor.SetChecked(ini.ReadBool(kSection, "CheckBox3", true));
  LogFlow.SetChecked(ini.ReadBool(kSection, "CheckBox4", false));
  SpeedChanged();
  Values01.SetItems({});
  Values03.SetItems({});
  LogMemo.SetItems({});
}

void TPorts1Model::SaveSettings(TIniFile& ini) const {
  ini.WriteString(kSection, "Main1", appTitle_);
  for (const auto& k : PortKeys()) {
    const TField& f = Get(k.key);
    if (f.Kind() == TFieldKind::ComboBox && std::string(k.key) != "ComboBox1")
      ini.WriteInteger(kSection, k.key, f.Index());
    else if (std::string(k.key) == "ComboBox1" && !presetPort_.empty() && f.Text() == presetPort_)
      ini.WriteString(kSection, k.key, savedPort_);
    else
      ini.WriteString(kSection, k.key, f.Text());
  }
  ini.WriteBool(kSection, "CheckBox3", Tractor.Checked());
  ini.WriteBool(kSection, "CheckBox4", LogFlow.Checked());
}

void TPorts1Model::LoadSettings() {
  TIniFile ini(paths::SettingsIni());
  LoadSettings(ini);
}

void TPorts1Model::SaveSettings() const {
  paths::MakeDirs(paths::ConfigDir());
  TIniFile ini(paths::SettingsIni());
  SaveSettings(ini);
  ini.UpdateFile();
}

// ---- link
// -----------------------------------------------------------------------------------------

void TPorts1Model::SpeedChanged() {
  const bool low = Baud.Index() < cHighSpeedIndex;
  TmoLow.SetVisible(low);
  BlnLow.SetVisible(low);
  TmoHigh.SetVisible(!low);
  BlnHigh.SetVisible(!low);
}

TSerialSettings TPorts1Model::SerialSettings() {
  return ReadSerialSettings(Port.Text(), Baud.Index(), Parity.Index(), NodeId, TmoLow, BlnLow,
                            TmoHigh, BlnHigh);
}

TNetSettings TPorts1Model::NetSettings() {
  return ReadNetSettings(NetIp, NetPort, NetNode, NetTmo, NetBln);
}

void TPorts1Model::ConnectClick(TField& s) {
  // Unticked after an open that failed or was refused, the box closes nothing: no busy check
  // then, which would clear the error line that tells why.
  const bool open = link_ && (link_->IsOpen() || link_->NetOpn());
  if ((s.Checked() || open) && IsBusy(&s, false)) return;
  Link().SetNetOpn(false);
  if (Network())
    NetConnect(s);
  else
    SerialConnect(s);
}

void TPorts1Model::SerialConnect(TField& s) {
  IPortLink& link = Link();
  if (!s.Checked()) {
    link.CloseSerial();
    Status.SetText(ComText());
    Log(ComText2());
    Transport.SetEnabled(true);
    if (pump_)
      for (int i = 0; i < 3; ++i) pump_();
    return;
  }
  devNam_ = Port.Text();
  TSerialConnectHooks h;
  h.read = [this] { return SerialSettings(); };
  h.opened = [this] {
    Status.SetText(ComText());
    Log(ComText2());
    Transport.SetEnabled(false);
  };
  h.notOpen = [&s] { s.SetChecked(false); };
  ConnectSerialLink(link, this, devNam_, h);
}

void TPorts1Model::NetConnect(TField& s) {
  IPortLink& link = Link();
  if (!s.Checked()) {
    Transport.SetEnabled(true);
    link.DisconnectTcp();
    return;
  }
  TNetConnectHooks h;
  h.read = [this] { return NetSettings(); };
  h.connecting = [this](const TNetSettings& st) {
    devNam_ = st.ip + ":" + std::to_string(st.port);
    Transport.SetEnabled(false);
  };
  h.cancelled = [&s] { return !s.Checked(); };
  h.notOpen = [this, &s] {
    if (s.Checked())
      s.SetChecked(false);
    else
      Transport.SetEnabled(true);
  };
  ConnectNetLink(link, this, h);
}

void TPorts1Model::Untick() {
  linkLost_ = true;
  ConnectPort.SetChecked(false);
}

void TPorts1Model::Connect() {
  ConnectPort.SetChecked(true);
}

void TPorts1Model::Disconnect() {
  ConnectPort.SetChecked(false);
}

bool TPorts1Model::LinkOpen() const {
  if (!ConnectPort.Checked() || !link_) return false;
  return Network() ? link_->NetOpn() : link_->IsOpen();
}

void TPorts1Model::SelectSerial() {
  Transport.SetIndex(0);
}

std::vector<std::string> TPorts1Model::RefreshPorts() {
  RefreshPortList();
  return Port.Items();
}

void TPorts1Model::SetSerial(const std::string& port, int baud, const std::string& format) {
  const int bi = SpeedIndexOf(baud);
  int fi = -1;
  for (size_t i = 0; i < cFormats.size(); ++i)
    if (format == cFormats[i].name) fi = int(i);
  if (bi < 0) throw EVekError("Unknown speed " + std::to_string(baud));
  if (fi < 0) throw EVekError("Unknown frame format " + format);
  Port.SetText(port);
  Baud.SetIndex(bi);
  Parity.SetIndex(fi);
}

void TPorts1Model::SetNode(const std::string& text) {
  NodeId.SetText(text);
}

void TPorts1Model::ClearLog() {
  LogMemo.SetItems({});
}

void TPorts1Model::RefreshPortList() {
  Mesaj("Searcing COM ports");
  std::vector<std::string> names;
  TField& cb = Port;
  try {
    RefreshComPorts(names, sysTty_, devDir_);
  } catch (...) {
    if (presetPort_.empty()) {
      cb.SetItems(names);  // the fall-back names, to pick one by hand
      throw;
    }
    names.clear();  // the port named at start is a port found
  }
  if (!presetPort_.empty() && std::find(names.begin(), names.end(), presetPort_) == names.end())
    names.insert(names.begin(), presetPort_);
  cb.SetItems(names);  // a typed path (a pseudo-terminal) stays as it was
}

void TPorts1Model::PresetPort(const std::string& path) {
  savedPort_ = Port.Text();
  presetPort_ = path;
  SelectSerial();
  Port.SetText(path);
}

void TPorts1Model::ShowIdent() {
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
  if (!det_) throw EVekError("Target detection is not available in this build");
  // Detection talks to the device: a click during a transaction is deferred by the busy
  // check and runs when the transaction has ended. (Asked only while one runs: "Discovery"
  // is also what the busy check itself runs to connect, and the error line stays as it is.)
  if (link_ && link_->ComBsy() && IsBusy(&sender, false)) return;
  try {
    body(*det_);
  } catch (...) {
    ShowIdent();
    throw;
  }
  ShowIdent();
}

void TPorts1Model::RunTest(TField& sender, const std::string& grp, bool restoreOnlyWhenUnticked,
                           const std::function<TSend()>& read) {
  TField& connect = ConnectPort;
  const bool was = connect.Checked();
  if (IsBusy(&sender, false)) return;
  if (!ops_) throw EVekError("Modbus operations are not available in this build");
  Get("Query" + grp).SetText("");
  Get("Result" + grp).SetText("");
  // The fields are read before the port is connected: connecting runs "Discovery", whose
  // traced reads write into the register group's own fields. A refused field stops here,
  // before anything is connected or sent.
  const TSend send = read();
  linkLost_ = false;
  std::exception_ptr failure;
  try {
    // A closed port is connected through "Discovery" (the busy check does that); a
    // transaction that started meanwhile defers the click instead.
    if (was || !IsBusy(&sender, true)) {
      Get("Query" + grp).SetText("");
      Get("Result" + grp).SetText("");
      group_ = grp;
      send();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  group_.clear();
  // Back to the state before the click, also when connecting or the operation failed; but a
  // link that went away meanwhile (device unplugged, socket closed) stays unticked: ticking
  // it again would only hide why it was lost behind a failed reopen.
  const bool lost = linkLost_;
  if ((!restoreOnlyWhenUnticked || !was) && !(was && lost)) connect.SetChecked(was);
  if (failure) std::rethrow_exception(failure);
}

std::vector<uint16_t> TPorts1Model::WriteValues() {
  TField& list = Values10;
  TField& q = Cnt10;
  std::string text = list.Text();
  for (char& c : text)
    if (c == '\n' || c == '\r' || c == '\t' || c == ',' || c == ';') c = ' ';
  // One word, read as GetInt reads it ("0x" in front or "h" behind for hexadecimal); a word
  // that is not a number or not a register value is refused, not sent as another value.
  auto next = [&]() -> uint16_t {
    const std::string w = GetStr(text);
    std::string c = w;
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
  if (!TrimSpace(q.Text()).empty()) {
    const int n = LbEdttoIntStrict(q, 0, 123);
    // exactly n values; missing ones count as 0
    for (int i = 0; i < n; ++i) values.push_back(TrimSpace(text).empty() ? 0 : next());
  } else {
    while (!TrimSpace(text).empty() && values.size() < 123) values.push_back(next());
    q.SetTextHint(IntToStr(long(values.size())));
    q.SetColor(clWindow);  // emptied after a refusal: normal again
  }
  list.SetColor(clWindow);
  return values;
}

// ---- coil address buttons
// --------------------------------------------------------------------------

void TPorts1Model::CoilButton(TField& b) {
  TField& reg = Reg05;
  int base = 0;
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
  Reg05.SetTextHint(ok ? "0x" + IntToHex(uint32_t(a / 16), 3) : "");
  for (size_t i = 0; i < Coils.size(); ++i) Coils[i]->SetDefault(ok && a % 16 == int(i));
}

// ---- window life
// -------------------------------------------------------------------------------------

void TPorts1Model::Shutdown() {
  if (link_) {
    try {
      if (link_->IsOpen()) link_->CloseSerial();
      if (link_->NetOpn()) link_->DisconnectTcp();
    } catch (const std::exception&) {
      // leaving anyway
    }
  }
  if (pump_)
    for (int i = 0; i < 3; ++i) pump_();
}

void TPorts1Model::DoIdle() {
  StatBar(StatusBar);
}

void TPorts1Model::FormShow() {
  if (!AdmMod) {
    Tractor.SetVisible(false);
    Tractor.SetChecked(false);
  }
}

void TPorts1Model::FormClose() {
  try {
    SaveSettings();
  } catch (const std::exception& e) {
    Error(e.what());
  }
}

}  // namespace vek
