#pragma once
// Configuration editor of the rack modules (windows Vek493cfg1 "Karv-5 - Configuration" and
// Vek494cfg1 "Loma60 - Configuration"): plain numeric fields and no alarm-sequence record. One
// core model for both, driven by the module's row: which fields, their captions, model-file
// keys, registers and ranges, the boxes they sit in, the folders and the model code that keeps
// the window open. The Modbus ID sits in register 14; the timers are one block of consecutive
// registers from 18, read and written in one request each.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "editors/editor.h"
#include "forms/uimodel.h"

namespace vek {

// One plain numeric field of a rack module's configuration.
struct tRackField {
  const char* key;      // field name and model-file key: "LabeledEdit10"
  const char* caption;  // "Modbus ID <1~31>:"
  uint16_t reg;         // its register: 14, or one of the timer block from 18
  int32_t mn, mx;       // the range a write accepts
  int box;              // the box it sits in (index into tRackDesc::boxes)
  int row;              // its place in that box, from the top
};

struct tRackDesc {
  const char* instance;                // window instance, also the model-file section: "Vek493cfg1"
  const char* windowClass;             // "TVek493cfg1"
  const char* title;                   // "Karv-5 - Configuration"
  const char* name;                    // the module as detection names it: "Karv55"
  uint8_t fid;                         // model code that keeps the window open (besides 0)
  const char* folder;                  // model folder "\Vek493"
  const char* config;                  // configuration folder "\Vek493\Config"
  std::vector<const char*> boxes;      // captions of the boxes, top to bottom
  std::span<const tRackField> fields;  // in the order of the model-file keys
};
extern const tRackDesc cVek493Desc, cVek494Desc;

class TRackCfg : public TCfgEditor {
 public:
  TRackCfg(const tRackDesc& desc, IEditorHost& host);

  const tRackDesc& Desc;

  // "System Constants"
  TField& UniqeId;     // "Uniqe ID:"
  TField& MfgDate;     // "Mfg Date:"
  TField& EpromState;  // "Eprom State:" (read-only)
  TField& StatusBar;
  // The module's numeric fields, in the order of the row (Fields[i] shows Desc.fields[i]).
  std::vector<TField*> Fields;
  // The field of a model-file key ("LabeledEdit21").
  TField& Field(const std::string& key) { return Get(key); }

  // ---- buttons (also the click handlers of Button1 .. Button9) ----
  void Button1Click();  // "Read Config"
  void Button2Click();  // "Write Config"
  void Button3Click();  // "Write Eeprom"
  void Button4Click();  // "Restart"
  void Button5Click();  // "Load Stored"
  void Button6Click();  // "Backup"
  void Button7Click();  // "Restore"
  void Button8Click();  // "Load Model"
  void Button9Click();  // "Save as Model"

  using TCfgEditor::BackupFile;
  using TCfgEditor::LoadConfig;
  using TCfgEditor::LoadModelFrom;
  using TCfgEditor::SaveConfig;
  using TCfgEditor::SaveModelTo;

  // Each launcher tick while visible: the status line, and closing when a unit of another
  // model is attached.
  void DoIdle() override;
  void Show() { ShowOrRaise(); }
  void Cleanup() override;

  void ReadConfig() override { Button1Click(); }
  void WriteConfig() override { Button2Click(); }
  std::vector<TField*> ReadoutFields() override;

  // The timer block of the row: its first register and its length.
  uint16_t TimerReg() const { return tmrReg_; }
  int TimerWords() const { return tmrWords_; }

 private:
  void WriteKeys(TIniFile& ini, const std::string& sec) override;
  void ReadKeys(const TIniFile& ini, const std::string& sec) override;
  void ShowEepState(uint16_t state);

  uint16_t tmrReg_ = 0;
  int tmrWords_ = 0;
};

}  // namespace vek
