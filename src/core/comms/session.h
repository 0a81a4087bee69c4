#pragma once
// TLinkSession: the link settings of the port window and its "Connect Port" box, over a link
// (IPortLink). It holds the transport page, the "Comm/Usb" settings (port, speed and format
// lists, node, the two time-out pairs) and the "Network" settings (target IP, port, node,
// time-outs) as fields, reads them with the validated reader when connecting, opens the serial
// port or the socket with the connect flow of comms/portlink.h, closes them, describes the
// link, keeps the "Port:" list and the settings file's keys, and gives detection what it needs
// (ILinkControl). The port window binds its own controls in place of the built-in fields and
// owns one; vekcli and the tests use the built-in fields.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/field.h"
#include "common/ini.h"
#include "common/report.h"
#include "comms/linkcontrol.h"
#include "comms/master.h"
#include "comms/portformats.h"
#include "comms/portlink.h"

namespace vek {

// The settings fields. Each points at a field; null entries in Bind keep the field that is
// bound now.
struct tLinkFields {
  IListField* Transport = nullptr;    // "Comm/Usb" / "Network" pages (1: network), "PageControl1"
  IListField* Port = nullptr;         // "Port:" text and list, "ComboBox1"
  IListField* Speed = nullptr;        // "Baud:" (index in the speed table), "ComboBox2"
  IListField* Format = nullptr;       // "Parity:" (index in the frame formats), "ComboBox3"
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
  ILabelledField* Silence = nullptr;  // serial "Silence (ms):" (0-50), "LabeledEdit12"
};

class TLinkSession : public ILinkControl {
 public:
  // Without a link: connecting raises until one is set.
  TLinkSession();
  // Over the master's own link (vekcli, the tests), which the session keeps.
  explicit TLinkSession(TModMaster& master);
  ~TLinkSession() override;
  TLinkSession(const TLinkSession&) = delete;
  TLinkSession& operator=(const TLinkSession&) = delete;

  // The link it opens and closes (nullptr: none). The session becomes the link's untick
  // handler (a link given up unticks the box) and hands it the transport page. A link that
  // outlives the session keeps a handler that does nothing.
  void SetLink(IPortLink* link);
  IPortLink* Link() const { return link_; }

  // The "Baud:" and "Parity:" lists as they show: the speeds in bits per second and the frame
  // formats' names, in the order of their tables.
  static std::vector<std::string> SpeedItems();
  static std::vector<std::string> FormatItems();

  // ---- "Comm/Usb" settings (the drop-down lists) -----------------------------------------
  std::string Port() const { return fields_.Port->Text(); }  // a device path
  void SetPort(const std::string& path) { fields_.Port->SetText(path); }
  int32_t SpeedIndex() const { return fields_.Speed->Index(); }
  int32_t FormatIndex() const { return fields_.Format->Index(); }
  const std::vector<std::string>& Ports() const { return fields_.Port->Items(); }  // "Port:"
  // Where RefreshPorts looks (sysfs tty class and the device folder).
  std::string SysTty = "/sys/class/tty";
  std::string DevDir = "/dev";

  // ---- the fields --------------------------------------------------------------------------
  const tLinkFields& Fields() const { return fields_; }
  void Bind(const tLinkFields& f);

  // The time-out pair that the current speed uses: false = up to 19200, true = from 38400.
  bool HighSpeed() const { return SpeedIndex() >= cHighSpeedIndex; }

  // ---- transport page --------------------------------------------------------------------
  bool IsNetwork() const { return fields_.Transport->Index() == 1; }
  void SelectSerial() override;
  void SelectNetwork();
  // Hands the link the page that shows now (after the page field changed).
  void ApplyTransport();

  // ---- the "Connect Port" box --------------------------------------------------------------
  // Ticked as far as the session knows (a connect attempt that failed leaves it unticked).
  bool Ticked() const { return ticked_; }
  // Ticked and the link of the page open.
  bool IsOpen() const override;
  // Serial: "Error " + device + " : " + the port's message when the port cannot be opened
  // (ComFai stays set). Network: the connect flow of the socket; a plain error with the same
  // text on failure. Either way the box is unticked unless the link is open at the end.
  // Without a link: "No Modbus master in this build".
  void Connect() override;
  // Unticks the box: the socket is closed (status "Socket Closed"); on the "Comm/Usb" page the
  // port is closed, the link shown and pending events run three times. The settings stay.
  void Disconnect() override;
  bool ComFai() const override { return link_ && link_->ComFai(); }
  // The last link connected or tried: the device path, or IP and port ("10.0.0.5:502").
  const std::string& DevNam() const { return devNam_; }
  // The settings a connect uses now, read with the validated reader (may refuse).
  TSerialSettings SerialSettings();
  TNetSettings NetSettings();

  // ---- the rest of what detection needs ----------------------------------------------------
  // Status "Searcing COM ports", then the port list (see RefreshComPorts); on failure the
  // list holds the fall-back names.
  std::vector<std::string> RefreshPorts() override;
  // Port, speed (bits per second) and frame format; raises for a speed or format the lists
  // do not hold.
  void SetSerial(const std::string& port, int32_t baud, const std::string& format) override;
  void SetNode(const std::string& text) override { fields_.Node->SetText(text); }
  void ProcessEvents() override {
    if (pump_) pump_();
  }
  void ClearLog() override {
    if (OnClearLog) OnClearLog();
  }

  // "Let pending events run once"; empty: none.
  void SetPump(std::function<void()> pump) { pump_ = std::move(pump); }

  // ---- settings file -----------------------------------------------------------------------
  // The first-start values of cLinkKeys.
  void ResetSettings();
  // The link settings in the port window's section, keyed by control name (cLinkKeys).
  // Missing keys, and list indexes that are not numbers or outside the lists, give the
  // first-start values.
  void ReadSettings(const TIniFile& ini, const std::string& section = "Ports1");
  void WriteSettings(TIniFile& ini, const std::string& section = "Ports1") const;

  // ---- texts -------------------------------------------------------------------------------
  // Link description with the lists' texts: "COM3, 19200, 8n1, Id=$EE Open", "COM Closed",
  // "192.168.1.5:502, Id=1, Online".
  std::string ComText() const;

  // ---- hooks for the window ----------------------------------------------------------------
  // The box became unticked by the session (failed connect, link given up, Disconnect).
  std::function<void()> Unticked;
  // The link description after connect and disconnect, for the status line and the log;
  // without a handler it goes to the report's log.
  std::function<void(const std::string&)> OnStatus;
  // The transport page is locked while a link opens or is open (true), free again when the
  // box is unticked (false).
  std::function<void(bool)> OnLocked;
  // The "Clear" of the communication log.
  std::function<void()> OnClearLog;
  // Asked while a socket connect waits: true when the user gave up.
  std::function<bool()> Cancelled;

 private:
  IPortLink& LinkOrRaise();
  void ConnectSerial(IPortLink& link);
  void ConnectNetwork(IPortLink& link);
  void Untick();
  void ShowLink();
  void Lock(bool on);
  IReport* Report() const { return link_ ? link_->Report() : nullptr; }

  std::unique_ptr<TMasterLink> own_;  // the master's link when built over a master
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // false once destroyed
  IPortLink* link_ = nullptr;
  std::function<void()> pump_;
  bool ticked_ = false;
  std::string devNam_;
  tLinkFields fields_;
  // The built-in fields with the window's captions; their values come from cLinkKeys.
  PlainList transport_{"", {"Comm/Usb", "Network"}, 0};
  PlainList port_{"Port:", {}};
  PlainList speed_{"Baud:", SpeedItems()};
  PlainList format_{"Parity:", FormatItems()};
  PlainField node_{"Node ID:"};
  PlainField tmoLow_{"Timeout (ms):"};
  PlainField blnLow_{"Blind (ms):"};
  PlainField tmoHigh_{"Timeout (ms):"};
  PlainField blnHigh_{"Blind (ms):"};
  PlainField netIp_{"Target IP:"};
  PlainField netPort_{"Target Port:"};
  PlainField netNode_{"Node ID:"};
  PlainField netTmo_{"Timeout (ms):"};
  PlainField netBln_{"Blind (ms):"};
  PlainField silence_{"Silence (ms):"};
};

}  // namespace vek
