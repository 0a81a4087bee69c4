#pragma once
// The live monitor windows of the panels ("Vek753 Simulator" and its family): one thin window
// class over the core model vek::TMonitor, with the input grid and the panel lamps drawn by
// two painting widgets. TQtMonitorHost connects the model to the launcher's busy check, the
// port window, the master and the event viewer, and posts the poll (WM_POLL) as a queued call.
#include <QVBoxLayout>
#include <QWidget>
#include <functional>

#include "common/formview.h"
#include "forms/globals.h"
#include "monitors/monitor.h"
#include "shell/ports1.h"

namespace vekui {

class TEvent1;

class TQtMonitorHost : public vek::IMonitorHost {
 public:
  TQtMonitorHost(vek::TDetector& det, vek::TModOps& ops, vek::TPorts1Model& ports, TEvent1* events)
      : det_(det), ops_(ops), ports_(ports), events_(events) {}
  // The window the poll is posted to and the questions belong to.
  void SetWindow(QWidget* w, vek::TMonitor* m) {
    window_ = w;
    monitor_ = m;
  }

  bool IsBusy(vek::TField* sender, bool autoConnect) override;
  bool ComBsy() override;
  bool Connected() override { return ports_.ConnectPort.Checked(); }
  vek::TDetector& Detector() override { return det_; }
  vek::TModOps& Ops() override { return ops_; }
  void StatBar(vek::TField& bar) override { ports_.StatBar(bar); }
  vek::TDateTime Now() override { return vek::NowLocal(); }
  void PostPoll() override;
  bool EventsVisible() override;
  void ShowEvents() override;
  vek::TEventLog& Events() override;
  bool Confirm(const std::string& text) override;
  void DisconnectPort() override { ports_.ConnectPort.SetChecked(false); }
  void SetLogFlow(bool v) override { ports_.LogFlow.SetChecked(v); }
  void HideEvents() override;
  uint16_t Tick() override { return vek::Tim250; }
  bool Blink2Hz() override { return vek::Tim2Hz; }
  void Trace(const std::string& text) override { ports_.Trace(text, false); }

 private:
  vek::TDetector& det_;
  vek::TModOps& ops_;
  vek::TPorts1Model& ports_;
  TEvent1* events_;
  QWidget* window_ = nullptr;
  vek::TMonitor* monitor_ = nullptr;
  bool posted_ = false;  // at most one poll outstanding
};

// The input grid: per input its number, its large lamp and the eight state lamps, drawn;
// clicks on a number or on an "A" go to the model.
class TLampGrid : public QWidget {
  Q_OBJECT
 public:
  explicit TLampGrid(vek::TMonitor& model, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  // Where input n's number label and "A" state lamp are drawn (for clicks and tests).
  QRect NumberRect(int n) const;
  QRect AlarmRect(int n) const;
  QRect LampRect(int n) const;

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  int Rows() const;
  QPoint Cell(int n) const;
  vek::TMonitor& model_;
};

// A row of captioned panel lamps ("T", "H", "Time Sync", ...).
class TLampStrip : public QWidget {
  Q_OBJECT
 public:
  TLampStrip(std::vector<vek::TField*> lamps, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  // A click on a lamp or its caption clicks its field (the 384's output labels).
  void mousePressEvent(QMouseEvent* e) override;

 private:
  std::vector<vek::TField*> lamps_;
};

// The 493's outputs: per module a row of sixteen outputs, each with its number, output lamp,
// fault lamp, "Out" box and "Pulse" box, all drawn; a click on a box is the operator's click
// (entering an "Out" box greys its module's override).
class TOutputGrid : public QWidget {
  Q_OBJECT
 public:
  explicit TOutputGrid(vek::TMonitor& model, QWidget* parent = nullptr);
  ~TOutputGrid() override;
  QSize sizeHint() const override;
  // Where output n's (1..48) lamps and boxes are drawn.
  QRect OutputRect(int n) const;
  QRect FaultRect(int n) const;
  QRect OutBoxRect(int n) const;
  QRect PulseBoxRect(int n) const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  QPoint Cell(int n) const;
  vek::TMonitor& model_;
};

class TVek753sim1 : public TFormView {
  Q_OBJECT
 public:
  explicit TVek753sim1(vek::TMonitor& model, QWidget* parent = nullptr);
  ~TVek753sim1() override;
  vek::TMonitor& Monitor() const { return monitor_; }
  TLampGrid* Grid() const { return grid_; }
  TOutputGrid* Outputs() const { return outputs_; }

 private:
  void AddOscPanel(QVBoxLayout* top);
  void AddRackOutputs(QVBoxLayout* top);
  vek::TMonitor& monitor_;
  TLampGrid* grid_ = nullptr;
  TOutputGrid* outputs_ = nullptr;
};

}  // namespace vekui
