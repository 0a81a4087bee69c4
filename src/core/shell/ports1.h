#pragma once
// The port settings and diagnostics window's model ("Port Settings & Diagnostics", Ports1):
// link settings and their INI section, Connect Port, detection buttons, identification,
// the communication log with the status and error lines every window reports to, and the
// Modbus test groups.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "common/report.h"
#include "comms/linksettings.h"
#include "comms/session.h"
#include "comms/txstats.h"
#include "forms/uimodel.h"
#include "shell/portdeps.h"

namespace vek {

class TIniFile;

// The test groups' settings keys, after the link settings' keys (cLinkKeys): key, default.
using TPortKey = TLinkKey;
inline constexpr std::array<TPortKey, 12> cTestKeys = {{
    {"LabeledEdit101", ""},
    {"LabeledEdit102", ""},
    {"LabeledEdit201", ""},
    {"LabeledEdit202", ""},
    {"LabeledEdit301", ""},
    {"LabeledEdit302", ""},
    {"LabeledEdit501", ""},
    {"LabeledEdit502", ""},
    {"LabeledEdit601", ""},
    {"LabeledEdit602", ""},
    {"LabeledEdit801", ""},
    {"LabeledEdit802", ""},
}};

class TPorts1Model : public TFormModel, public IReport {
 public:
  TPorts1Model();
  ~TPorts1Model() override;

  // ---- the controls (their names stay the settings keys and what the view looks up) -------
  TField& Transport;             // "Comm/Usb" / "Network" pages, "PageControl1"
  TField& Port;                  // "Port:", "ComboBox1"
  TField& Baud;                  // "Baud:", "ComboBox2"
  TField& Parity;                // "Parity:" (frame formats), "ComboBox3"
  TField& NodeId;                // serial "Node ID:", "LabeledEdit1"
  TField& TmoLow;                // "Timeout (ms):" up to 19200, "LabeledEdit10"
  TField& BlnLow;                // "Blind (ms):" up to 19200, "LabeledEdit11"
  TField& TmoHigh;               // "Timeout (ms):" from 38400, "LabeledEdit20"
  TField& BlnHigh;               // "Blind (ms):" from 38400, "LabeledEdit21"
  TField& Silence;               // "Silence (ms):" before each request (0-50), "LabeledEdit12"
  TField& NetIp;                 // "Target IP:", "LabeledEdit30"
  TField& NetPort;               // "Target Port:", "LabeledEdit31"
  TField& NetNode;               // network "Node ID:", "LabeledEdit32"
  TField& NetTmo;                // network "Timeout (ms):", "LabeledEdit33"
  TField& NetBln;                // network "Blind (ms):", "LabeledEdit34"
  TField& AutoDetect;            // "Auto Detection", "Button1"
  TField& DetectB51;             // "Detector.B51", "Button51"
  TField& Discover;              // "Discovery", "Button2"
  TField& FindApp;               // "FindAPP.B52", "Button52"
  TField& ConnectPort;           // "Connect Port", "CheckBox1"
  TField& LogFlow;               // "Log Simulation Flow", "CheckBox4"
  TField& Tractor;               // "Tractor", "CheckBox3"
  TField& InfoPages;             // "Details" ... "Diagnostic Functions", "PageControl2"
  TField& IdentGroup;            // "Model Identification", "GroupBox1"
  TField& AppId;                 // "App ID:"
  TField& UniqeId;               // "Uniqe ID:"
  TField& MfgDate;               // "Mfg Date:"
  TField& BootId;                // "Boot ID:"
  TField& BootState;             // "Boot State:"
  TField& ModbusId;              // "Modbus ID:"
  TField& StatusGroup;           // "Communication Data and Status", "GroupBox2"
  TField& Transmit;              // "Transmit:"
  TField& Receive;               // "Receive:"
  TField& Status;                // "Status:"
  TField& LastError;             // "Last Error:"
  TField& FakeBootId;            // "Fake BootID:"
  std::array<TField*, 6> Files;  // "File #1:" ... "File #6:", "File1" ... "File6"
  TField& InspectFiles;          // "Inspect Files"
  TField& LogMemo;               // the communication log, "Memo1"
  TField& ClearButton;           // "Clear"
  TField& StatusBar;             // "StatusBar1"
  TField& Counters;              // the transaction counters under the log, "Counters"
  TField& SaveLog;               // "Save Log…", "SaveLog"
  TField& Meaning;               // what the last error means, in words, "Meaning:"
  // The test groups' request fields.
  TField& Group01;                // the 0x01/0x02 group
  TField& Adr01;                  // 0x01/0x02 "Starting Address:", "LabeledEdit201"
  TField& Cnt01;                  // "Quantity of Inputs:", "LabeledEdit202"
  TField& Values01;               // "Values:"
  TField& Group03;                // the 0x03/0x04 group
  TField& Adr03;                  // 0x03/0x04 "Starting Address:", "LabeledEdit301"
  TField& Cnt03;                  // "Quantity of Registers:", "LabeledEdit302"
  TField& Values03;               // "Values:"
  TField& Group10;                // the 0x10 group
  TField& Adr10;                  // 0x10 "Starting Address:", "LabeledEdit101"
  TField& Cnt10;                  // "Quantity of Registers:", "LabeledEdit102"
  TField& Values10;               // "Values:"
  TField& Group06;                // the 0x06 group
  TField& Adr06;                  // 0x06 "Register Address:", "LabeledEdit601"
  TField& Val06;                  // "Register Value:", "LabeledEdit602"
  TField& Group05;                // the 0x05 group
  TField& Adr05;                  // 0x05 "Output Address:", "LabeledEdit501"
  TField& Val05;                  // "Output Value:", "LabeledEdit502"
  TField& Reg05;                  // "Register:", "LabeledEdit503"
  std::array<TField*, 16> Coils;  // the coil address buttons "0" ... "15", "Coil0" ... "Coil15"
  TField& Group08;                // the 0x08 group
  TField& Val08;                  // 0x08 "Requested Value:", "LabeledEdit801"
  TField& Reply08;                // "Returned Value:", "LabeledEdit802"
  // What a test group shows of its last request: the request and the reply as sent and
  // received.
  struct TTestGroup {
    TField& Query;   // "Query:", "Query01" ... "Query08"
    TField& Result;  // "Result:", "Result01" ... "Result08"
  };
  TTestGroup Test01, Test03, Test10, Test06, Test05, Test08;

  // The link settings, "Connect Port" and the link description, over this window's fields.
  TLinkSession& Session() { return session_; }
  const TLinkSession& Session() const { return session_; }

  // The master underneath; any may be null (the matching buttons then report that).
  // Setting the link hands it the current transport page and "Log Simulation Flow".
  void SetLink(IPortLink* link);
  void SetDetection(IDetection* det) { det_ = det; }
  void SetOps(IPortOps* ops) { ops_ = ops; }
  // A port named on the command line (an emulator's pseudo-terminal): it becomes the "Port:"
  // text on the "Comm/Usb" page and heads the "Port:" list, so detection scans it too. It is
  // not written to the settings: closing the window keeps the port that was saved before.
  void PresetPort(const std::string& path);
  // Where the "Port:" list looks for serial ports (sysfs tty class, device folder).
  void SetPortRoots(std::string sysTty, std::string devDir) {
    session_.SysTty = std::move(sysTty);
    session_.DevDir = std::move(devDir);
  }
  // "Let pending events run once" (the TCP connect wait and the disconnect use it).
  void SetEventPump(std::function<void()> pump) { session_.SetPump(std::move(pump)); }
  void SetClock(std::function<TDateTime()> clock) { clock_ = std::move(clock); }
  // "Main1" key: application title + ", " + revision.
  void SetAppTitle(const std::string& t) { appTitle_ = t; }

  // ---- IReport ----------------------------------------------------------------------------
  void Log(const std::string& line) override;
  void Error(const std::string& text) override;
  void Mesaj(const std::string& text) override;
  void Trace(const std::string& text, bool pin) override;
  void ShowTransmit(const std::string& text) override;
  void ShowReceive(const std::string& text) override;
  // Traces at most once per tick: only when stamp differs from Tim250 (then copied there).
  bool Trace(uint16_t& stamp, const std::string& text, bool pin);

  // The error line when it shows an error, else the status line.
  std::string ComText2() const;
  void StatBar(TField& bar);
  void TimeElapsed(TDateTime device, TDateTime local, TDateTime start, TField& f);
  void TimeElapsed(uint32_t devTim, uint16_t devDat, TDateTime local, TDateTime start, TField& f);

  // ---- settings -----------------------------------------------------------------------------
  void LoadSettings(const TIniFile& ini);
  void SaveSettings(TIniFile& ini) const;
  void LoadSettings();  // from the application's settings file
  void SaveSettings() const;

  // ---- link ---------------------------------------------------------------------------------
  bool Network() const { return session_.IsNetwork(); }
  IPortLink* LinkPtr() const { return session_.Link(); }
  // BotMod of the last detection (-1 when none).
  int BotMod() const { return det_ ? det_->Ident().botMod : -1; }
  // SegSiz of the last detection that identified the model (0 when none: undetermined).
  int SegSiz() const { return det_ ? det_->Ident().segSiz : 0; }

  // ---- what detection drives besides the session --------------------------------------------
  // Makes "Comm/Usb" the active transport page.
  void SelectSerial() { session_.SelectSerial(); }
  // Refreshes the "Port:" list and returns it (raises after filling the fall-back names).
  std::vector<std::string> RefreshPorts();
  void ClearLog();
  // Counts one transaction of the master (its time and error text, empty when it succeeded)
  // into the counters that "Clear" resets.
  void CountTransaction(int64_t ns, const std::string& error);
  const TTxStats& Stats() const { return stats_; }
  // "Save Log…" asks here for the file to write (an empty name: cancelled).
  std::function<std::string()> AskLogFile;
  // Writes the communication log to path, one line each; raises when it cannot.
  void SaveLogTo(const std::string& path) const;
  // Refreshes the "Port:" list; raises when none is found.
  void RefreshPortList();
  // Copies the detector's identification into the Details and Files pages.
  void ShowIdent();

  // At exit: the serial port and the socket are closed, pending events run three times.
  void Shutdown();

  void DoIdle() override;
  void FormShow() override;
  void FormClose() override;

  using TFormModel::Get;
  const TField& Get(const std::string& name) const {
    return *const_cast<TPorts1Model*>(this)->Find(name);
  }

 private:
  void ConnectClick(TField& s);
  // Sets the box as the session left it, without running its click.
  void ShowTicked(bool on);
  void SpeedChanged();
  void OutputAddressChanged();
  void CoilButton(TField& b);
  // What a test button sends, made from its fields once they have been read.
  using TSend = std::function<void()>;
  void RunTest(TField& sender, TTestGroup& grp, bool restoreOnlyWhenUnticked,
               const std::function<TSend()>& read);
  // The 0x10 group's "Values:" as register values (refused when one is not).
  std::vector<uint16_t> WriteValues();
  void RunDetection(TField& sender, const std::function<void(IDetection&)>& body);

  TLinkSession session_;
  TTxStats stats_;
  IDetection* det_ = nullptr;
  IPortOps* ops_ = nullptr;
  std::string presetPort_, savedPort_;
  std::function<TDateTime()> clock_;
  std::string appTitle_;
  TTestGroup* group_ = nullptr;  // the group whose test runs
  bool clicking_ = false;        // the box's click runs
  bool showing_ = false;         // ShowTicked sets the box
  bool linkLost_ = false;        // the link gave up and the session unticked the box
  TDateTime traceRef_{}, pinRef_{};
};

}  // namespace vek
