#pragma once
// Comparison of two configurations of one model, each a model file (or a backup) or what
// "Read Config" read from the attached unit, named as the user knows the settings: an editor
// field by its caption, an alarm sequence in the configurator's terms (state, colour, flash
// rate, sound, output, lock, reset, inversion, remote key) and the configurator's options by
// their box and caption. Both sides go through the same model-file keys the editors write, so
// a unit and a file compare the way "Save Model" and "Load Model" would see them.
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/ini.h"
#include "editors/editor.h"
#include "isa/isa18.h"

namespace vek {

// One configuration: the current section of one editor (window instance) with its keys in
// file order.
struct tCfgImage {
  std::string source;    // the file name, or "device"
  std::string instance;  // the editor's section: "Vek753cfg1"
  std::string model;     // "Vek753"
  std::vector<std::pair<std::string, std::string>> keys;

  bool Has(const std::string& key) const;
  std::string Value(const std::string& key, const std::string& def) const;
  // The keys as an INI file held in memory (section = instance).
  TIniFile Ini() const;
};

// One difference: where it is ("Input 7, First Alarm", "Detection-A", "Modbus ID"), what
// there changed ("flash", or empty when the place is the setting itself), the two values,
// and the editor field or model-file key it belongs to (for marking a window's field).
struct tCfgDiff {
  std::string where, what, from, to, key;
  // "Input 7, First Alarm: flash 2 Hz → 1 Hz", "Detection-A: 3 ms → 8 ms".
  std::string Text() const;
};

// A window-less editor host: no link, no dialogs. Device actions raise "No link to a device".
class TOfflineEditorHost : public IEditorHost {
 public:
  TOfflineEditorHost();
  ~TOfflineEditorHost() override;
  bool IsBusy(TField*, bool) override { return false; }
  TDetector& Detector() override;
  TModOps& Ops() override;
  void Mesaj(const std::string&) override {}
  void StatBar(TField&) override {}
  std::string ProgramTitle() override { return "VekSim"; }
  TDateTime Now() override { return NowLocal(); }
  bool OpenDialog(const std::string&, const std::string&, const std::string&,
                  std::string&) override {
    return false;
  }
  bool SaveDialog(const std::string&, const std::string&, const std::string&,
                  std::string&) override {
    return false;
  }
  TIsaMaps& IsaMaps() override { return maps_; }
  bool ConfigVisible() override { return false; }
  void ShowConfig() override {}
  void HideConfig() override {}
  void SetChannel(int) override {}
  void ConfigOptionChanged() override {}

 private:
  struct tParts;
  std::unique_ptr<tParts> p_;
  TIsaMaps maps_;
};

// The editor (without its window) whose section is instance; nullptr when no editor has it.
std::unique_ptr<TCfgEditor> MakeEditorNamed(const std::string& instance, IEditorHost& host);

// The current section of a model file: the editor named by instance, or, when instance is
// empty, the first current section of any editor in the file. Raises "Model File not Found, "
// + file, or a text naming the file when it holds no editor's section.
tCfgImage CfgImageOfFile(const std::string& file, const std::string& instance = "");
// What an editor shows now, as "Save Model" would write it (the sequence options are checked
// and may raise). source names it ("device" after "Read Config").
tCfgImage CfgImageOfEditor(TCfgEditor& ed, const std::string& source);

// The differences from a to b, in the editor's order: fields, then input by input, then the
// options, then any other keys. Raises, naming both, when a and b belong to different models.
std::vector<tCfgDiff> DiffCfg(const tCfgImage& a, const tCfgImage& b);

// The differences as one JSON object: {"model", "a", "b", "equal", "differences": [{"where",
// "what", "from", "to", "key", "text"}]}.
std::string DiffJson(const tCfgImage& a, const tCfgImage& b, const std::vector<tCfgDiff>& d);

// The configurator's texts for one state's cells, as the differences and the report use them.
extern const std::array<const char*, 4> cStateNames;  // "First Alarm" .. "Ring Back"
extern const std::array<const char*, 4> cFlashNames;  // "Solid Light", "½ Hz", "1 Hz", "2 Hz"
// The remote-key function of each input (kNone for a plain input), from SelRst .. SelUnm.
TRemKey RemKeyOf(const tIsa18& s, int input);
extern const std::array<const char*, 6> cRemKeyNames;  // "Input", "Reset Key", ...
// The configurator's options a configuration has (the dimmer's and the delays' only when its
// keys carry them), as (name, value, key) in the window's order: "Auto Alarm Silence" "0",
// "HORN Button, Toggle Silence" "on", "Detection-A" "3 ms".
struct tCfgOption {
  std::string name, value, key;
};
std::vector<tCfgOption> CfgOptions(const tCfgImage& im, const tIsa18& s);
// The sequence record of a configuration, loaded as the configurator loads a model file, for
// a model of siz inputs.
tIsa18 CfgIsa(const tCfgImage& im, int siz);
// Number of inputs the editor of instance sets the configurator up for ("Setup Cfg"); 0 when
// no editor has that section.
int CfgInputs(const std::string& instance);
// An editor's caption as the differences name it: without its range and its colon
// ("Detection <3~250mS>:" -> "Detection").
std::string CaptionName(const std::string& caption);

}  // namespace vek
