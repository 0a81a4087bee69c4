#pragma once
// TLinkSession: the link settings of the port window and its "Connect Port" box, over the
// master. It holds the "Comm/Usb" settings (port, speed and format indexes, node, the two
// time-out pairs) and the "Network" settings (target IP, port, node, time-outs) as labelled
// fields, reads them with the validated reader when connecting, opens the serial port or the
// socket with the connect flow of comms/portlink.h (the port window runs the same), closes them,
// keeps the "Port:" list, and gives detection what it needs of the window (ILinkControl). The port
// window binds its own edit fields in place of the built-in ones; vekcli and the tests use the
// built-in ones.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/field.h"
#include "common/ini.h"
#include "common/report.h"
#include "comms/link.h"
#include "comms/linkcontrol.h"
#include "comms/master.h"
#include "comms/portformats.h"
#include "comms/portlink.h"

namespace vek {

// The numeric settings fields. Each points at a labelled field; null entries in Bind keep the
// field that is bound now.
struct tLinkFields {
  ILabelledField* Node = nullptr;     // serial "Node ID:" (0-255), "LabeledEdit1"
  ILabelledField* TmoLow = nullptr;   // "Timeout (ms):" up to 19200 (1-50), "LabeledEdit10"
  ILabelledField* BlnLow = nullptr;   // "Blind (ms):" up to 19200 (1-500), "LabeledEdit11"
  ILabelledField* TmoHigh = nullptr;  // "Timeout (ms):" from 38400 (1-50), "LabeledEdit20"
  ILabelledField* BlnHigh = nullptr;  // "Blind (ms):" from 38400 (1-500), "LabeledEdit21"
  ILabelledField* NetIp = nullptr;    // "Target IP:", "LabeledEdit30"
  ILabelledField* NetPort = nullptr;  // "Target Port:" (1-65535), "LabeledEdit31"
  ILabelledField* NetNode = nullptr;  // network "Node ID:" (1-31), "LabeledEdit32"
  ILabelledField* NetTmo = nullptr;   // network "Timeout (ms):" (1-500), "LabeledEdit33"
  ILabelledField* NetBln = nullptr;   // network "Blind (ms):" (1-5000), "LabeledEdit34"
};

class TLinkSession : public ILinkControl {
 public:
  // The master's report receives the status and log lines; the session installs itself as
  // the master's OnUntick handler.
  explicit TLinkSession(TModMaster& master);
  ~TLinkSession() override;
  TLinkSession(const TLinkSession&) = delete;
  TLinkSession& operator=(const TLinkSession&) = delete;

  TModMaster& Master() { return master_; }

  // ---- "Comm/Usb" settings (the drop-down lists) -----------------------------------------
  std::string Port;                           // "Port:" text: a device path
  int32_t SpeedIndex = cDefaultSpeedIndex;    // "Baud:" index, 19200
  int32_t FormatIndex = cDefaultFormatIndex;  // "Parity:" index, "8n1"
  std::vector<std::string> Ports;             // the "Port:" list
  // Where RefreshPorts looks (sysfs tty class and the device folder).
  std::string SysTty = "/sys/class/tty";
  std::string DevDir = "/dev";

  // ---- the numeric fields ----------------------------------------------------------------
  const tLinkFields& Fields() const { return fields_; }
  void Bind(const tLinkFields& f);

  // The time-out pair that the current speed uses: false = up to 19200, true = from 38400.
  bool HighSpeed() const { return SpeedIndex >= cHighSpeedIndex; }

  // ---- transport page --------------------------------------------------------------------
  bool IsNetwork() const { return master_.Network; }
  void SelectSerial() override { master_.Network = false; }
  void SelectNetwork() { master_.Network = true; }

  // ---- the "Connect Port" box --------------------------------------------------------------
  // Ticked as far as the session knows (a connect attempt that failed leaves it unticked).
  bool Ticked() const { return ticked_; }
  bool IsOpen() const override;
  // Serial: "Error " + device + " : " + the port's message when the port cannot be opened
  // (ComFai stays set). Network: the connect flow of the socket; a plain error with the same
  // text on failure. Either way the box is unticked unless the link is open at the end.
  void Connect() override;
  // Closes whatever is open; the settings stay.
  void Disconnect() override;
  bool ComFai() const override { return master_.ComFai; }

  // ---- the rest of what detection needs ----------------------------------------------------
  // Status "Searcing COM ports", then the port list (see RefreshComPorts).
  std::vector<std::string> RefreshPorts() override;
  // Port, speed (bits per second) and frame format; raises for a speed or format the lists
  // do not hold.
  void SetSerial(const std::string& port, int32_t baud, const std::string& format) override;
  void SetNode(const std::string& text) override { fields_.Node->SetText(text); }
  void ProcessEvents() override { pump_->ProcessEvents(); }
  void ClearLog() override {
    if (OnClearLog) OnClearLog();
  }

  // The event pump of the window (also handed to the master); nullptr: none.
  void SetPump(IEventPump* p);

  // ---- settings file -----------------------------------------------------------------------
  // The link settings in the port window's section, keyed by control name ("ComboBox1" port,
  // "ComboBox2" speed index, "ComboBox3" format index, "LabeledEdit1", "10", "11", "20", "21",
  // "30" ... "34"). Missing keys, and list indexes outside the lists, give the defaults.
  void ReadSettings(const TIniFile& ini, const std::string& section = "Ports1");
  void WriteSettings(TIniFile& ini, const std::string& section = "Ports1") const;

  // ---- texts -------------------------------------------------------------------------------
  // Link description: "COM3, 19200, 8n1, Id=$EE Open", "COM Closed",
  // "192.168.1.5:502, Id=1, Online".
  std::string ComText() const;

  // ---- hooks for the window ----------------------------------------------------------------
  // The box became unticked by the session (failed connect, socket lost, Disconnect).
  std::function<void()> Unticked;
  // "Status:" is set to the link description (after connect and disconnect).
  std::function<void(const std::string&)> OnStatus;
  // The "Clear" of the communication log.
  std::function<void()> OnClearLog;
  // Asked while a socket connect waits: true when the user unticked the box.
  std::function<bool()> Cancelled;

 private:
  void ConnectSerial();
  void ConnectNetwork();
  void Untick();
  void ShowLink();
  IReport* Report() const { return master_.Report(); }

  TModMaster& master_;
  TMasterLink link_;  // the connect flow runs over it
  IEventPump* pump_;
  bool ticked_ = false;
  tLinkFields fields_;
  // The built-in fields with the window's captions and defaults.
  PlainField node_{"Node ID:", "$EE"};
  PlainField tmoLow_{"Timeout (ms):", "10"};
  PlainField blnLow_{"Blind (ms):", "200"};
  PlainField tmoHigh_{"Timeout (ms):", "5"};
  PlainField blnHigh_{"Blind (ms):", "200"};
  PlainField netIp_{"Target IP:", ""};
  PlainField netPort_{"Target Port:", "502"};
  PlainField netNode_{"Node ID:", "1"};
  PlainField netTmo_{"Timeout (ms):", "1"};
  PlainField netBln_{"Blind (ms):", "2000"};
};

}  // namespace vek
