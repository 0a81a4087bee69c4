#pragma once
// The boot mixer ("Create Bootable Application", Mixer1): loads a firmware HEX file and a
// boot-code HEX file into the shared image, checks that they fit together and writes one
// combined HEX file for a device programmer. Its three file names live in the settings INI,
// section "Mixer".
#include <functional>
#include <string>

#include "common/report.h"
#include "firmware/image.h"
#include "forms/uimodel.h"

namespace vek {

class TIniFile;

// File dialog filter of the three fields: "Name|pattern|Name|pattern".
constexpr const char* cHexFilter = "(*.Hex) Hex Files|*.Hex|(*.*) All Files|*.*";
constexpr const char* cMixerSection = "Mixer";

// Loads the firmware (application) file, then the boot code on top of it, and writes the
// combined file for the family the segment size names: above 32 the large family, else the
// small one. Raises "Seg Size Undetermined" for a segment size below 32.
void MixHex(TFwImage& image, const std::string& boot, const std::string& firm,
            const std::string& dest, int32_t segSiz);

class TMixer1Model : public TFormModel {
 public:
  // segSiz: the segment size of the last detection that identified the target (0 when none).
  // exeDir: the default of the three names.
  TMixer1Model(TFwImage& image, IReport& report, std::function<int32_t()> segSiz,
               std::string exeDir);

  TField& BootFile;  // "Bootcode Hex File:", "LabeledEdit1"
  TField& FirmFile;  // "Firmware Hex File:", "LabeledEdit2"
  TField& DestFile;  // "Destination Hex File:", "LabeledEdit3"
  TField& MixBtn;    // "Create Mixed Hex File", "Button1"

  // The file dialogs: save is false for the two open dialogs. file holds the start name and
  // receives the chosen one; false when the user cancelled.
  std::function<bool(bool save, const std::string& title, const std::string& filter,
                     std::string& file)>
      Dialog;
  // A double click on one of the three fields.
  void DoubleClick(TField& f);
  // "Create Mixed Hex File": the window closes afterwards whether or not mixing succeeded;
  // an error reaches the caller (the application error handler).
  void Button1Click();

  // The names are read from the settings INI when the window is shown and written when it
  // closes.
  void ReadNames(const TIniFile& ini);
  void WriteNames(TIniFile& ini) const;
  void FormShow() override;
  void FormClose() override;
  // Where the settings are kept (default: the application's settings INI).
  void SetIniPath(std::string path) { iniPath_ = std::move(path); }

  TFwImage& image;

 private:
  void Close();
  IReport& report_;
  std::function<int32_t()> segSiz_;
  std::string exeDir_, iniPath_;
};

}  // namespace vek
