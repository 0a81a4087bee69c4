#pragma once
// The configurator window's form (IsaMaps1): one field per ordinary control - the state lists,
// option edits and boxes, steppers, remote-key buttons, presets and the group boxes - kept in
// step with the configurator model TIsaMaps, whose rules decide every value, enabling and
// caption. Controls that ordinary fields cannot describe (the multi-selection input list,
// the three-state boxes, the swatches and the state diagram) are read from TIsaMaps itself
// after OnRefresh.
#include <functional>
#include <string>
#include <vector>

#include "forms/uimodel.h"
#include "isa/isamaps.h"

namespace vek {

inline constexpr const char* cIsaMapsTitle =
    "ISA-18.1-1979 (R1992) Alarm State Machine Configurator";

class TIsaMaps1Model : public TFormModel {
 public:
  explicit TIsaMaps1Model(TIsaMaps& isa);
  ~TIsaMaps1Model() override;

  TIsaMaps& Isa() const { return isa_; }
  // Field names of the lists of a state ("AlmColor", "MomFlash", ...).
  static std::string ListName(eIsaState st, eIsaList which);
  // Field name of an option box ("TstBuz", "HrnTgl", "DimAlm", "GrpPnl", ...).
  static std::string BoxName(const char* prefix, uint16_t bit);
  // Copies the configurator's state into the fields, then runs OnRefresh.
  void Sync();
  std::function<void()> OnRefresh;

  void FormShow() override;
  void FormClose() override;

 private:
  // A user action on a field; ignored while Sync fills the fields.
  void Act(const std::function<void()>& action);
  TIsaMaps& isa_;
  bool syncing_ = false;
  std::vector<std::function<void()>> sync_;
};

}  // namespace vek
