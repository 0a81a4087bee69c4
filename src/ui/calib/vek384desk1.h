#pragma once
// The 384's windows: the configuration editor Vek384cfg1, the calibration workshop Vek384desk1
// with the calibration record's fields, and the modal calibration console Vek384cal1. They lay
// out widgets and bind them to the core models; the console runs in a nested event loop while
// the workshop keeps polling.
#include <functional>
#include <memory>

#include "calib/vek384desk.h"
#include "common/formview.h"
#include "editors/vek384cfg.h"

class QTableWidget;
class QTimer;

namespace vekui {

class TVek384cfg1 : public TFormView {
  Q_OBJECT
 public:
  explicit TVek384cfg1(vek::TVek384Cfg& model, QWidget* parent = nullptr);
  ~TVek384cfg1() override;

 private:
  vek::TVek384Cfg& editor_;
};

class TVek384cal1 : public TFormView {
  Q_OBJECT
 public:
  explicit TVek384cal1(vek::TVek384Console& model, QWidget* parent = nullptr);
  // The workshop window: on the console's first showing (and on a Shift+click on the console)
  // it is shown if hidden and put at the console's top edge, 10 pixels right of it.
  TFormView* Workshop = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  void PlaceWorkshop();
  vek::TVek384Console& console_;
};

class TVek384desk1 : public TFormView {
  Q_OBJECT
 public:
  explicit TVek384desk1(vek::TVek384Desk& model, QWidget* parent = nullptr);
  ~TVek384desk1() override;
  // The grid: "Cn.Gr", "Ctr%", "uA", "Adc", "Lo.Lev", "Hi.Lev", "Lo.Ths", "Hi.Ths".
  QTableWidget* Grid() const { return grid_; }

 private:
  void ShowGrid();
  vek::TVek384Desk& desk_;
  QTableWidget* grid_ = nullptr;
};

// The workshop's host in the application: the launcher's busy check and tick counter, the
// master's detection, and the console shown modally with the workshop polling every few ms.
class TQtDeskHost : public vek::IDeskHost {
 public:
  TQtDeskHost(vek::TModOps& ops, std::function<vek::TDetector&()> det,
              std::function<void(const std::string&)> mesaj)
      : ops_(ops), det_(std::move(det)), mesaj_(std::move(mesaj)) {}
  vek::TVek384Desk* desk = nullptr;
  TVek384cal1* console = nullptr;
  // The tick counter; the launcher's Tim250 unless set (tests).
  std::function<uint16_t()> tick;
  int pollMs = 5;  // the console's nested loop polls this often
  std::function<bool(vek::TField*)> busy;
  // The port is open (the idle step unticks "Start Scan" otherwise).
  std::function<bool()> connected;
  // The 384 monitor: stopScan stops its scan and says whether it was on, startScan switches it
  // on again; monitorScan ticks its "Start Scan" when that window is shown (true), so that the
  // workshop's polls ride on the monitor's spare slots instead of a "Discovery" of its own.
  std::function<bool()> stopScan, monitorScan;
  std::function<void()> startScan;
  // The 384 editor's memory states after the record was written, burnt or erased.
  std::function<void()> nvmChanged;
  // The port window's trace; the 384 production running; the launcher's "Workshop Desk".
  std::function<void(const std::string&)> trace;
  std::function<bool()> producing;
  std::function<void()> workshopDesk;

  bool IsBusy(vek::TField* sender) override;
  vek::TModOps& Ops() override { return ops_; }
  void Mesaj(const std::string& text) override {
    if (mesaj_) mesaj_(text);
  }
  void FindAPP() override { det_().FindAPP(); }
  std::string UnitId() override { return det_().UniqeIdTxt; }
  uint16_t Tick() override;
  void Discovery() override {
    if (!monitorScan || !monitorScan()) det_().Discovery();
  }
  uint8_t Model() override { return det_().BotMod; }
  bool Connected() override { return connected && connected(); }
  bool StopScan() override { return stopScan && stopScan(); }
  void StartScan() override {
    if (startScan) startScan();
  }
  void NvmChanged() override {
    if (nvmChanged) nvmChanged();
  }
  void Trace(const std::string& text) override {
    if (trace) trace(text);
  }
  bool Producing() override { return producing && producing(); }
  void WorkshopDesk() override {
    if (workshopDesk) workshopDesk();
  }
  void RunConsole(vek::TVek384Console& c) override;

 private:
  vek::TModOps& ops_;
  std::function<vek::TDetector&()> det_;
  std::function<void(const std::string&)> mesaj_;
};

}  // namespace vekui
