#pragma once
// Production without windows (vekcli, tests): the editors, the 384's calibration workshop and
// the boot-loader upload made here over the same link and detection; the workshop's console is
// pressed at once and polled until the calibration ends; questions are answered by a callback.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calib/vek384desk.h"
#include "firmware/upload.h"
#include "production/prodmodel.h"

namespace vek {

// The unit's clock from the PC: the monitors' "Set Time" / "Sync Time" (three registers at 48).
void WriteUnitClock(TModOps& ops, TDateTime now);

class TPlainProdHost : public IProdHost, private IDeskHost {
 public:
  TPlainProdHost(TModOps& ops, TDetector& det, ILinkControl& link, IRetryClock& clock,
                 IReport& report);
  ~TPlainProdHost() override;

  // The production window the editors report to (the 384 editor leaves the calibration alone
  // while it is producing).
  const TFormModel* window = nullptr;
  // Answers to "Already Produced, Update Configuration?" (unset: Cancel).
  std::function<bool(const std::string& question)> ask;
  // Dialog answers: the file chosen, or empty for "cancelled".
  std::function<std::string(const std::string& title, const std::string& dir)> chooser;
  std::function<TDateTime()> now;
  // The calibration console's fast mode, and the polls after which a calibration gives up.
  bool fastCalib = false;
  int maxPolls = 4000;
  // Called after every poll of a calibration (progress output).
  std::function<void(int polls, const std::string& console)> onPoll;

  std::vector<std::string> questions, messages, stoppedScans;
  int uploads = 0, calibrations = 0, polls = 0;

  // IProdHost
  bool IsBusy(TField* sender, bool autoConnect) override;
  TDetector& Detector() override { return det_; }
  TModOps& Ops() override { return ops_; }
  void Disconnect() override;
  void Mesaj(const std::string& text) override;
  bool Ask(const std::string& question) override;
  TDateTime Now() override;
  bool OpenDialog(const std::string& title, const std::string& filter, const std::string& dir,
                  std::string& file) override;
  TCfgEditor& Editor(const tProdDesc& d) override;
  TIsaMaps& IsaMaps() override { return edHost_.maps; }
  void Upload(const TFwImage& image, bool unattended) override;
  void SetTime(const tProdDesc& d) override;
  void StopScan(const std::string& monitor) override { stoppedScans.push_back(monitor); }
  TVek384Desk* Workshop() override;
  void Pause(int64_t ms) override { clock_.Delay(ms); }

  TPlainEditorHost& EditorHost() { return edHost_; }
  TLoader1Model& Loader() { return loader_; }

 private:
  // IDeskHost
  bool IsBusy(TField*) override { return false; }
  void FindAPP() override { det_.FindAPP(); }
  std::string UnitId() override { return det_.UniqeIdTxt; }
  uint16_t Tick() override { return uint16_t(polls / 4); }
  void Discovery() override { det_.Discovery(); }
  void RunConsole(TVek384Console& console) override;
  bool Producing() override { return window && window->Producting(); }

  TModOps& ops_;
  TDetector& det_;
  ILinkControl& link_;
  IRetryClock& clock_;
  TPlainEditorHost edHost_;
  TLoader1Model loader_;
  std::unique_ptr<TVek384Desk> desk_;
  std::unique_ptr<TCfgEditor> editor_;
  std::string editorOf_;
};

}  // namespace vek
