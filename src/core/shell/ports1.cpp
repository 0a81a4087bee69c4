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

TPorts1Model::TPorts1Model() : TFormModel("Ports1", "Port Settings & Diagnostics") {
  using K = TFieldKind;
  clock_ = NowLocal;
  // transport pages
  auto& pc1 = Add("PageControl1", K::Page);
  pc1.SetItems({"Comm/Usb", "Network"});
  pc1.SetIndex(0);
  pc1.OnChange = [this](TField& f) {
    if (link_) link_->SetNetwork(f.Index() == 1);
  };
  auto& port = Add("ComboBox1", K::ComboBox, "Port:");
  port.OnDropDown = [this](TField&) {
    try {
      RefreshPortList();
    } catch (const std::exception& e) {
      Error(e.what());
    }
  };
  auto& baud = Add("ComboBox2", K::ComboBox, "Baud:");
  baud.SetItems(BaudItems());
  baud.OnChange = [this](TField&) { SpeedChanged(); };
  Add("ComboBox3", K::ComboBox, "Parity:").SetItems(FormatItems());
  Add("LabeledEdit1", K::Edit, "Node ID:");
  Add("LabeledEdit10", K::Edit, "Timeout (ms):");
  Add("LabeledEdit11", K::Edit, "Blind (ms):");
  Add("LabeledEdit20", K::Edit, "Timeout (ms):");
  Add("LabeledEdit21", K::Edit, "Blind (ms):");
  Add("LabeledEdit30", K::Edit, "Target IP:");
  Add("LabeledEdit31", K::Edit, "Target Port:");
  Add("LabeledEdit32", K::Edit, "Node ID:");
  Add("LabeledEdit33", K::Edit, "Timeout (ms):");
  Add("LabeledEdit34", K::Edit, "Blind (ms):");

  // buttons and boxes
  auto& ad = Add("Button1", K::Button, "Auto Detection");
  ad.SetHint("Initialize communication port");
  ad.OnClick = [this](TField& s) { RunDetection(s, [](IDetection& d) { d.AutoDetection(); }); };
  Add("Button51", K::Button, "Detector.B51").OnClick = [this](TField& s) {
    RunDetection(s, [](IDetection& d) { d.DetectorB51(); });
  };
  Add("Button2", K::Button, "Discovery").OnClick = [this](TField& s) {
    RunDetection(s, [](IDetection& d) { d.Discovery(); });
  };
  Add("Button52", K::Button, "FindAPP.B52").OnClick = [this](TField& s) {
    RunDetection(s, [](IDetection& d) { d.FindAPP(); });
  };
  Add("CheckBox1", K::CheckBox, "Connect Port").OnClick = [this](TField& s) { ConnectClick(s); };
  Add("CheckBox4", K::CheckBox, "Log Simulation Flow").OnClick = [this](TField& f) {
    if (link_) link_->SetLogFlow(f.Checked());
  };
  Add("CheckBox3", K::CheckBox, "Tractor").OnClick = [this](TField&) {
    traceRef_ = pinRef_ = clock_();
  };

  // information pages
  Add("PageControl2", K::Page)
      .SetItems({"Details", "Files", "Log", "Coil Functions", "Register Functions",
                 "Diagnostic Functions"});
  Get("PageControl2").SetIndex(0);
  Add("GroupBox1", K::Group, "Model Identification");
  Add("AppId", K::Edit, "App ID:");
  Add("UniqeId", K::Edit, "Uniqe ID:");
  Add("MfgDate", K::Edit, "Mfg Date:");
  Add("BootId", K::Edit, "Boot ID:");
  Add("BootState", K::Edit, "Boot State:");
  Add("ModbusId", K::Edit, "Modbus ID:");
  Add("GroupBox2", K::Group, "Communication Data and Status");
  Add("Transmit", K::Edit, "Transmit:");
  Add("Receive", K::Edit, "Receive:");
  Add("Status", K::Edit, "Status:");
  Add("LastError", K::Edit, "Last Error:");
  auto& fake = Add("FakeBootId", K::Edit, "Fake BootID:");
  fake.SetVisible(DesMod);
  fake.SetEnabled(DesMod);
  for (int i = 1; i <= 6; ++i)
    Add("File" + std::to_string(i), K::Edit, "File #" + std::to_string(i) + ":");
  Add("InspectFiles", K::Button, "Inspect Files").OnClick = [this](TField& s) {
    RunDetection(s, [](IDetection& d) { d.InspectFiles(); });
  };
  Add("Memo1", K::Memo);
  Add("Clear", K::Button, "Clear").OnClick = [this](TField&) { Get("Memo1").SetItems({}); };
  Add("StatusBar1", K::StatusBar);

  // test groups
  Add("Group01", K::Group,
      "Modbus Function 0x01 Read Coils, Function 0x02 Read Discrete Inputs (Address Space "
      "Unified) ");
  Add("LabeledEdit201", K::Edit, "Starting Address:");
  Add("LabeledEdit202", K::Edit, "Quantity of Inputs:");
  Add("Values01", K::List, "Values:");
  Add("Group03", K::Group,
      "Modbus Function 0x03  Read Holding Registers, Function 0x04 Read Input Registers, Address "
      "space unified");
  Add("LabeledEdit301", K::Edit, "Starting Address:");
  Add("LabeledEdit302", K::Edit, "Quantity of Registers:");
  Add("Values03", K::List, "Values:");
  Add("Group10", K::Group, "Modbus Function 0x10 (16)  Write Multiple Registers");
  Add("LabeledEdit101", K::Edit, "Starting Address:");
  Add("LabeledEdit102", K::Edit, "Quantity of Registers:");
  Add("Values10", K::Edit, "Values:");
  Add("Group06", K::Group, "Modbus Function 0x06 Write Single Register");
  Add("LabeledEdit601", K::Edit, "Register Address:");
  Add("LabeledEdit602", K::Edit, "Register Value:");
  Add("Group05", K::Group, "Modbus Function 0x05 Write Single Coil");
  Add("LabeledEdit501", K::Edit, "Output Address:").OnChange = [this](TField&) {
    OutputAddressChanged();
  };
  Add("LabeledEdit502", K::Edit, "Output Value:");
  Add("LabeledEdit503", K::Edit, "Register:");
  for (int i = 0; i < 16; ++i) {
    auto& b = Add("Coil" + std::to_string(i), K::Button, std::to_string(i));
    b.SetTag(i);
    b.OnClick = [this](TField& s) { CoilButton(s); };
  }
  Add("Group08", K::Group,
      "Modbus Function 0x08 Diagnostic, Sub Function 0x0000 Echo Request Data");
  Add("LabeledEdit801", K::Edit, "Requested Value:");
  Add("LabeledEdit802", K::Edit, "Returned Value:");
  for (const char* g : {"01", "03", "10", "06", "05", "08"}) {
    Add(std::string("Query") + g, K::Edit, "Query:");
    Add(std::string("Result") + g, K::Edit, "Result:");
  }

  // Each button reads its fields first (a value that cannot go out as typed is refused there)
  // and returns what it sends; the values it gets back show in the group through the
  // operations' diagnostic mirror.
  auto field = [this](const char* n) -> TField& { return Get(n); };
  auto bits = [this, field](bool inputs) -> TSend {
    const int a = LbEdttoIntStrict(field("LabeledEdit201"), 0, 65535);
    const int n = LbEdttoIntStrict(field("LabeledEdit202"), 1, 512);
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
  auto regs = [this, field](bool fn4) -> TSend {
    const int a = LbEdttoIntStrict(field("LabeledEdit301"), 0, 65535);
    const int n = LbEdttoIntStrict(field("LabeledEdit302"), 0, 123);
    return [this, field, fn4, a, n] {
      field("Values03").SetItems({});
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
  Add("Send10", K::Button, "Send 0x10 Query").OnClick = [this, field](TField& s) {
    RunTest(s, "10", false, [this, field]() -> TSend {
      const int a = LbEdttoIntStrict(field("LabeledEdit101"), 0, 65535);
      std::vector<uint16_t> values = WriteValues();
      return [this, a, values] { ops_->ModWriteMulti(a, values); };
    });
  };
  Add("Send06", K::Button, "Send 0x06 Query").OnClick = [this, field](TField& s) {
    RunTest(s, "06", false, [this, field]() -> TSend {
      const int a = LbEdttoIntStrict(field("LabeledEdit601"), 0, 65535);
      const int v = LbEdttoIntStrict(field("LabeledEdit602"), 0, 65535);
      return [this, a, v] { ops_->ModWrite(a, uint16_t(v)); };
    });
  };
  Add("Send05", K::Button, "Send 0x05 Query").OnClick = [this, field](TField& s) {
    RunTest(s, "05", false, [this, field]() -> TSend {
      const int a = LbEdttoIntStrict(field("LabeledEdit501"), 0, 65535);
      // One value byte goes out; 1 stands for 255 (on).
      int v = LbEdttoIntStrict(field("LabeledEdit502"), 0, 255);
      if (v == 1) v = 255;
      return [this, a, v] { ops_->ModWriteCoil(a, uint8_t(v)); };
    });
  };
  Add("Send08", K::Button, "Send 0x08 Query").OnClick = [this, field](TField& s) {
    RunTest(s, "08", false, [this, field]() -> TSend {
      const int v = LbEdttoIntStrict(field("LabeledEdit801"), 0, 65535);
      field("LabeledEdit802").SetText("");
      return [this, v] { ops_->ModEcho(uint16_t(v)); };
    });
  };

  // first-start defaults
  for (const auto& k : cPortKeys) {
    TField& f = Get(k.key);
    if (f.Kind() == K::ComboBox && std::string(k.key) != "ComboBox1")
      f.SetIndex(std::atoi(k.def));
    else
      f.SetText(k.def);
  }
  Get("CheckBox3").SetChecked(true);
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
    link_->SetLogFlow(Get("CheckBox4").Checked());
  }
}

IPortLink& TPorts1Model::Link() {
  if (!link_) throw EVekError("No Modbus master in this build");
  return *link_;
}

// ---- reporting --------------------------------------------------------------------------------

void TPorts1Model::Log(const std::string& line) {
  if (line.empty()) return;
  TField& m = Get("Memo1");
  m.AddItem(line);
  if (m.Items().size() > kLogMax) m.TrimFront(m.Items().size() - kLogKeep);
}

void TPorts1Model::Error(const std::string& text) {
  TField& e = Get("LastError");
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
    Get("Status").SetText("");
    return;
  }
  Log(text);
  Get("Status").SetText(ComText() + ", " + text);
}

void TPorts1Model::Trace(const std::string& text, bool pin) {
  if (!Get("CheckBox3").Checked()) return;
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
  Get("Transmit").SetText(text);
  if (!group_.empty()) Get("Query" + group_).SetText(text);
}

void TPorts1Model::ShowReceive(const std::string& text) {
  Get("Receive").SetText(text);
  if (!group_.empty()) Get("Result" + group_).SetText(text);
}

std::string TPorts1Model::ComText() const {
  std::string s;
  if (Network()) {
    s = Get("LabeledEdit30").Text() + ":" + Get("LabeledEdit31").Text() +
        ", Id=" + Get("LabeledEdit32").Text() +
        ((link_ && link_->NetOpn()) ? ", Online" : ", Offline");
  } else {
    const std::string port = Get("ComboBox1").Text();
    if (port.empty())
      s = "COM";
    else
      s = port + ", " + Get("ComboBox2").Text() + ", " + Get("ComboBox3").Text() +
          ", Id=" + Get("LabeledEdit1").Text();
    s += (link_ && link_->IsOpen()) ? " Open" : " Closed";
  }
  return TrimTail(s);
}

std::string TPorts1Model::ComText2() const {
  const std::string e = Get("LastError").Text();
  return e.empty() ? Get("Status").Text() : e;
}

void TPorts1Model::StatBar(TField& bar) {
  const std::string t = ComText2();
  if (bar.Text() != t) bar.SetText(t);
  bar.SetFontColor(Get("LastError").Text().empty() ? clBlack : clRed);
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
  for (const auto& k : cPortKeys) {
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
  Get("CheckBox3").SetChecked(ini.ReadBool(kSection, "CheckBox3", true));
  Get("CheckBox4").SetChecked(ini.ReadBool(kSection, "CheckBox4", false));
  SpeedChanged();
  Get("Values01").SetItems({});
  Get("Values03").SetItems({});
  Get("Memo1").SetItems({});
}

void TPorts1Model::SaveSettings(TIniFile& ini) const {
  ini.WriteString(kSection, "Main1", appTitle_);
  for (const auto& k : cPortKeys) {
    const TField& f = Get(k.key);
    if (f.Kind() == TFieldKind::ComboBox && std::string(k.key) != "ComboBox1")
      ini.WriteInteger(kSection, k.key, f.Index());
    else if (std::string(k.key) == "ComboBox1" && !presetPort_.empty() && f.Text() == presetPort_)
      ini.WriteString(kSection, k.key, savedPort_);
    else
      ini.WriteString(kSection, k.key, f.Text());
  }
  ini.WriteBool(kSection, "CheckBox3", Get("CheckBox3").Checked());
  ini.WriteBool(kSection, "CheckBox4", Get("CheckBox4").Checked());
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
  const bool low = Get("ComboBox2").Index() < cHighSpeedIndex;
  Get("LabeledEdit10").SetVisible(low);
  Get("LabeledEdit11").SetVisible(low);
  Get("LabeledEdit20").SetVisible(!low);
  Get("LabeledEdit21").SetVisible(!low);
}

TSerialSettings TPorts1Model::SerialSettings() {
  TSerialSettings s;
  // Linux opens the path itself; COM names are not rewritten.
  s.device = Get("ComboBox1").Text();
  int bi = Get("ComboBox2").Index();
  if (bi < 0) bi = cDefaultSpeedIndex;
  int fi = Get("ComboBox3").Index();
  if (fi < 0) fi = cDefaultFormatIndex;
  s.speedIndex = bi;
  s.formatIndex = fi;
  const TFormatRow& format = cFormats[size_t(fi)];
  s.baud = cSpeeds[size_t(bi)].bps;
  s.parity = ParityLetter(format.parity);
  s.dataBits = DataBitCount(format.dataBits);
  s.stopBits = StopBitCount(format.stopBits);
  s.node = uint8_t(LbEdttoIntStrict(Get("LabeledEdit1"), 0, 255));
  const bool low = bi < cHighSpeedIndex;
  s.timeoutMs = LbEdttoIntStrict(Get(low ? "LabeledEdit10" : "LabeledEdit20"), 1, 50);
  s.blindMs = LbEdttoIntStrict(Get(low ? "LabeledEdit11" : "LabeledEdit21"), 1, 500);
  return s;
}

TNetSettings TPorts1Model::NetSettings() {
  TNetSettings s;
  TField& ip = Get("LabeledEdit30");
  try {
    ip.SetText(InttoIPform(LbEdttoIpform(ip)));
  } catch (const EVekError&) {
    ip.SetColor(clFail);
    throw EVekError("'" + ip.Text() + "' is not a valid IPv4 address");
  }
  ip.SetColor(clWindow);
  s.ip = ip.Text();
  s.port = uint16_t(LbEdttoIntStrict(Get("LabeledEdit31"), 1, 65535));
  s.node = uint8_t(LbEdttoIntStrict(Get("LabeledEdit32"), 1, 31));
  s.timeoutMs = LbEdttoIntStrict(Get("LabeledEdit33"), 1, 500);
  s.blindMs = LbEdttoIntStrict(Get("LabeledEdit34"), 1, 5000);
  return s;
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
    Get("Status").SetText(ComText());
    Log(ComText2());
    Get("PageControl1").SetEnabled(true);
    if (pump_)
      for (int i = 0; i < 3; ++i) pump_();
    return;
  }
  std::exception_ptr failure;
  try {
    link.SetComBsy(false);
    Error("");
    devNam_ = Get("ComboBox1").Text();
    try {
      // A refused setting is a failed open: the retry loops of detection stop at once.
      link.SetComFai(true);
      const TSerialSettings st = SerialSettings();
      link.OpenSerial(st);
      Get("Status").SetText(ComText());
      Log(ComText2());
      Get("PageControl1").SetEnabled(false);
      link.SetComFai(false);
    } catch (const ERefused&) {
      throw;  // the field and the error line say why
    } catch (const eCommError& e) {
      throw EVekError(PortOpenErrorText(devNam_, e.what(), e.Code()));
    } catch (const std::exception& e) {
      throw EVekError("Error " + devNam_ + " : " + e.what());
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!link.IsOpen()) s.SetChecked(false);
  if (failure) std::rethrow_exception(failure);
}

void TPorts1Model::NetConnect(TField& s) {
  IPortLink& link = Link();
  if (!s.Checked()) {
    Get("PageControl1").SetEnabled(true);
    link.DisconnectTcp();
    return;
  }
  std::exception_ptr failure;
  try {
    link.SetComBsy(false);
    Error("");
    TNetSettings st;
    try {
      st = NetSettings();
    } catch (const std::exception&) {
      link.SetComFai(true);  // as a failed serial open: detection does not retry it
      throw;
    }
    devNam_ = st.ip + ":" + std::to_string(st.port);
    Get("PageControl1").SetEnabled(false);
    link.ConnectTcp(st, [&s] { return !s.Checked(); });
    if (link.NetOpn()) link.SetComFai(false);
  } catch (const ERefused&) {
    failure = std::current_exception();
  } catch (const std::exception& e) {
    failure = std::make_exception_ptr(EVekError(e.what()));
  }
  if (!link.NetOpn()) {
    if (s.Checked())
      s.SetChecked(false);
    else
      Get("PageControl1").SetEnabled(true);
  }
  if (failure) std::rethrow_exception(failure);
}

void TPorts1Model::Untick() {
  linkLost_ = true;
  Get("CheckBox1").SetChecked(false);
}

void TPorts1Model::Connect() {
  Get("CheckBox1").SetChecked(true);
}

void TPorts1Model::Disconnect() {
  Get("CheckBox1").SetChecked(false);
}

bool TPorts1Model::LinkOpen() const {
  if (!Get("CheckBox1").Checked() || !link_) return false;
  return Network() ? link_->NetOpn() : link_->IsOpen();
}

void TPorts1Model::SelectSerial() {
  Get("PageControl1").SetIndex(0);
}

std::vector<std::string> TPorts1Model::RefreshPorts() {
  RefreshPortList();
  return Get("ComboBox1").Items();
}

void TPorts1Model::SetSerial(const std::string& port, int baud, const std::string& format) {
  const int bi = SpeedIndexOf(baud);
  int fi = -1;
  for (size_t i = 0; i < cFormats.size(); ++i)
    if (format == cFormats[i].name) fi = int(i);
  if (bi < 0) throw EVekError("Unknown speed " + std::to_string(baud));
  if (fi < 0) throw EVekError("Unknown frame format " + format);
  Get("ComboBox1").SetText(port);
  Get("ComboBox2").SetIndex(bi);
  Get("ComboBox3").SetIndex(fi);
}

void TPorts1Model::SetNode(const std::string& text) {
  Get("LabeledEdit1").SetText(text);
}

void TPorts1Model::ClearLog() {
  Get("Memo1").SetItems({});
}

void TPorts1Model::RefreshPortList() {
  Mesaj("Searcing COM ports");
  std::vector<std::string> names;
  TField& cb = Get("ComboBox1");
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
  savedPort_ = Get("ComboBox1").Text();
  presetPort_ = path;
  SelectSerial();
  Get("ComboBox1").SetText(path);
}

void TPorts1Model::ShowIdent() {
  if (!det_) return;
  const TPortIdent id = det_->Ident();
  Get("AppId").SetText(id.appId);
  Get("UniqeId").SetText(id.uniqeId);
  Get("MfgDate").SetText(id.mfgDate);
  Get("BootId").SetText(id.bootId);
  Get("BootState").SetText(id.bootState);
  Get("ModbusId").SetText(id.modbusId);
  for (size_t i = 0; i < 6; ++i) Get("File" + std::to_string(i + 1)).SetText(id.files[i]);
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
  TField& connect = Get("CheckBox1");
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
  TField& list = Get("Values10");
  TField& q = Get("LabeledEdit102");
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
  TField& reg = Get("LabeledEdit503");
  int base = 0;
  if (TrimSpace(reg.Text()).empty()) {
    int32_t a = 0;
    if (TryStrToInt(Get("LabeledEdit501").Text(), a) && a >= 0) base = a / 16;
  } else {
    base = LbEdttoIntStrict(reg, 0, 4095);  // a refused base leaves the address as it was
  }
  Get("LabeledEdit501").SetText("0x" + IntToHex(uint32_t(base * 16 + b.Tag()), 4));
}

void TPorts1Model::OutputAddressChanged() {
  int32_t a = 0;
  const bool ok = TryStrToInt(Get("LabeledEdit501").Text(), a) && a >= 0;
  Get("LabeledEdit503").SetTextHint(ok ? "0x" + IntToHex(uint32_t(a / 16), 3) : "");
  for (int i = 0; i < 16; ++i) Get("Coil" + std::to_string(i)).SetDefault(ok && a % 16 == i);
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
  StatBar(Get("StatusBar1"));
}

void TPorts1Model::FormShow() {
  if (!AdmMod) {
    Get("CheckBox3").SetVisible(false);
    Get("CheckBox3").SetChecked(false);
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
