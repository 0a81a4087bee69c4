/*
 * Compares two configurations of one device model and lists their differences as display lines or
 * JSON. Each side becomes a key/value image, read either from a model file or from an editor saved
 * into a scratch file and read back. Editors are built through an offline host whose link throws
 * on every transfer, so instance names, fields and input counts can be read without a device.
 * DiffCfg checks the editor's plain fields in file order, then the alarm sequence input by input
 * and its options when either side carries "AlmRed", and last the remaining keys by name. Both
 * images must name the same editor instance.
 */
#include "report/cfgdiff.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "common/basics.h"
#include "common/errors.h"
#include "common/quote.h"
#include "common/report.h"
#include "comms/linkcontrol.h"
#include "comms/modops.h"
#include "comms/transactor.h"
#include "device/detect.h"
#include "editors/editortable.h"

namespace vek {

namespace {

// Every key, section and instance match in this file goes through this, so "almred" matches
// "AlmRed".
bool SameText(const std::string& a, const std::string& b) { return UpperCase(a) == UpperCase(b); }

std::vector<std::string> Split(const std::string& s, char sep) {
  // Starting with one empty part means an empty string gives one empty part, and "1,,2" gives "1",
  // "", "2".
  std::vector<std::string> v(1);
  for (char c : s) {
    if (c == sep)
      v.emplace_back();
    else
      v.back() += c;
  }
  return v;
}

}  // namespace

// Indexed by the eIsaState value 0..3, the same order DiffCfg's state loop uses.
const std::array<const char*, 4> cStateNames = {"First Alarm", "Momentary", "Acknowledged",
                                                "Ring Back"};
const std::array<const char*, 4> cFlashNames = {"Solid Light", "\xC2\xBD Hz", "1 Hz", "2 Hz"};
// Indexed directly by the TRemKey value that RemKeyOf returns.
const std::array<const char*, 6> cRemKeyNames = {"Input",    "Reset Key", "Horn Key",
                                                 "Test Key", "Ack Key",   "Unmanned"};

// ---- the image of one configuration ---------------------------------------------------------

bool tCfgImage::Has(const std::string& key) const {
  // A linear, case-insensitive scan over the keys.
  for (const auto& [k, v] : keys)
    if (SameText(k, key)) return true;
  return false;
}

std::string tCfgImage::Value(const std::string& key, const std::string& def) const {
  // The first match wins, and def comes back when nothing matches. With def "", an absent key and
  // an empty value read the same.
  for (const auto& [k, v] : keys)
    if (SameText(k, key)) return v;
  return def;
}

TIniFile tCfgImage::Ini() const {
  // Puts the image's keys under its instance section, which is the layout TIsaMaps::LoadIni reads
  // from a model file.
  TIniFile ini("");
  for (const auto& [k, v] : keys) ini.WriteString(instance, k, v);
  return ini;
}

std::string tCfgDiff::Text() const {
  // Example: where "Input 3, Momentary", what "flash", from "1 Hz", to "2 Hz" gives "Input 3,
  // Momentary: flash 1 Hz", then the separator, then "2 Hz". An empty what adds no extra space.
  return where + ": " + (what.empty() ? "" : what + " ") + from + " \xE2\x86\x92 " + to;
}

std::string CaptionName(const std::string& caption) {
  std::string s = caption;
  // Cuts at the first " <" and then drops trailing colons and spaces, so "Node: <1..247>" becomes
  // "Node".
  const size_t lt = s.find(" <");
  if (lt != std::string::npos) s.erase(lt);
  while (!s.empty() && (s.back() == ':' || s.back() == ' ')) s.pop_back();
  return s;
}

TRemKey RemKeyOf(const tIsa18& s, int input) {
  // Inputs count from 1. When several selectors name one input, the first match in the order
  // reset, horn, test, ack, unmanned wins.
  if (input <= 0) return kNone;
  if (s.SelRst == input) return kReset;
  if (s.SelHrn == input) return kHorn;
  if (s.SelTst == input) return kTest;
  if (s.SelAck == input) return kAck;
  if (s.SelUnm == input) return kUnman;
  return kNone;
}

// ---- the editor without a link ---------------------------------------------------------------

namespace {

// Implements the link, retry and report interfaces with no device behind them. Transfers and
// Connect throw, the clock reads 0 and delays return at once, so editors can be built and read
// without a port.
class TNoLink : public ITransactor, public ILinkControl, public IRetryClock, public IReport {
 public:
  Bytes ModTxRx(const Bytes&, bool) override { throw EVekError("No link to a device"); }
  uint8_t ComNod() const override { return 0; }
  bool ComBsy() const override { return false; }
  bool IsOpen() const override { return false; }
  void Connect() override { throw EVekError("No link to a device"); }
  void Disconnect() override {}
  bool ComFai() const override { return false; }
  void SelectSerial() override {}
  std::vector<std::string> RefreshPorts() override { return {}; }
  void SetSerial(const std::string&, int32_t, const std::string&) override {}
  void SetNode(const std::string&) override {}
  void ProcessEvents() override {}
  void ClearLog() override {}
  int64_t NowMs() override { return 0; }
  void Delay(int64_t) override {}
  void Log(const std::string&) override {}
  void Error(const std::string&) override {}
  void Mesaj(const std::string&) override {}
  void Trace(const std::string&, bool) override {}
  void ShowTransmit(const std::string&) override {}
  void ShowReceive(const std::string&) override {}
};

}  // namespace

// none is declared first, so it is constructed before ops and det take references to it. Keeping
// all three in one object keeps those references valid for the host's lifetime.
struct TOfflineEditorHost::tParts {
  TNoLink none;
  TModOps ops{none};
  TDetector det{ops, none, none, none};
};

TOfflineEditorHost::TOfflineEditorHost() : p_(std::make_unique<tParts>()) {}
TOfflineEditorHost::~TOfflineEditorHost() = default;
TDetector& TOfflineEditorHost::Detector() { return p_->det; }
TModOps& TOfflineEditorHost::Ops() { return p_->ops; }

std::unique_ptr<TCfgEditor> MakeEditorNamed(const std::string& instance, IEditorHost& host) {
  // Builds each editor of the table in turn and returns the first whose instance matches,
  // case-insensitively. Editors built for other rows are discarded; the result is nullptr when
  // none match.
  for (const tEditorRow& r : EditorRows()) {
    std::unique_ptr<TCfgEditor> ed = r.make(host);
    if (SameText(ed->EditorDesc().instance, instance)) return ed;
  }
  return nullptr;
}

// ---- the two sides ---------------------------------------------------------------------------

namespace {

// The editor instance of a section name that is a current section ("Vek753cfg1", not a
// history section "Vek753cfg1.20250131142005"); empty when no editor has it.
std::string EditorOfSection(const std::string& sec) {
  // The editors' sections, once.
  static const std::vector<std::string> instances = [] {
    // Runs once, because the variable is a function-local static. It builds every editor just to
    // read its instance name.
    std::vector<std::string> v;
    TOfflineEditorHost host;
    for (const tEditorRow& r : EditorRows()) v.push_back(r.make(host)->EditorDesc().instance);
    return v;
  }();
  // Only a whole section name matches, so a history section carrying a suffix after a dot returns
  // "".
  for (const std::string& inst : instances)
    if (SameText(inst, sec)) return inst;
  return "";
}

// Falls back to the instance text itself when no editor has that instance.
std::string ModelOf(const std::string& instance) {
  TOfflineEditorHost host;
  auto ed = MakeEditorNamed(instance, host);
  return ed ? ed->EditorDesc().model : instance;
}

}  // namespace

tCfgImage CfgImageOfFile(const std::string& file, const std::string& instance) {
  // The error_code overload returns false instead of throwing for a missing or unreadable path. A
  // directory is refused too.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec))
    throw EVekError("Model File not Found, " + file);
  const TIniFile ini(file);
  tCfgImage im;
  im.source = file;
  // Keeps the first section that is an editor instance, or, when an instance is requested, the
  // first section naming it.
  for (const std::string& sec : ini.Sections()) {
    const std::string inst = EditorOfSection(sec);
    if (inst.empty()) continue;
    if (instance.empty() || SameText(inst, instance)) {
      im.instance = inst;
      break;
    }
  }
  // The function throws only when the file has no editor section at all. A model mismatch is left
  // for DiffCfg to report.
  if (im.instance.empty()) {
    if (!instance.empty()) {
      // Name what the file holds instead, so that the refusal names both models.
      for (const std::string& sec : ini.Sections()) {
        const std::string inst = EditorOfSection(sec);
        if (inst.empty()) continue;
        im.instance = inst;
        break;
      }
    }
    if (im.instance.empty())
      throw EVekError("Model file " + file + " holds no configuration of any model");
  }
  // Gathers keys from every section equal to the instance, in file order, and reads empty values
  // as "".
  for (const std::string& sec : ini.Sections())
    if (SameText(sec, im.instance))
      for (const std::string& k : ini.Keys(sec)) im.keys.emplace_back(k, ini.ReadString(sec, k, ""));
  im.model = ModelOf(im.instance);
  return im;
}

tCfgImage CfgImageOfEditor(TCfgEditor& ed, const std::string& source) {
  // The editor writes its section as "Save Model" does, into a scratch file read back at once.
  std::string path = (std::filesystem::temp_directory_path() / "vekcfgXXXXXX").string();
  // mkstemp rewrites the XXXXXX inside path itself, so path must be a mutable string. The
  // descriptor is closed at once because SaveConfig2 writes to the file by name.
  const int fd = mkstemp(path.data());
  if (fd < 0) throw EVekError("Cannot create a scratch file in " + path);
  close(fd);
  // Deletes the scratch file on every exit, including when SaveConfig2 or CfgImageOfFile throws.
  struct tRemove {
    std::string p;
    ~tRemove() { std::remove(p.c_str()); }
  } remove{path};
  ed.SaveConfig2(path, "");
  tCfgImage im = CfgImageOfFile(path, ed.EditorDesc().instance);
  // The caller's label replaces the scratch path, which no longer exists once the function
  // returns.
  im.source = source;
  return im;
}

// ---- the comparison --------------------------------------------------------------------------

namespace {

// Keys left out of the field pass in DiffCfg; SaveDateTime, for one, would differ between any two
// saves.
bool IsIdentityKey(const std::string& k) {
  for (const char* n : {"SaveDateTime", "ModelID", "BootID", "Program", "LabeledEdit1",
                        "LabeledEdit2"})
    if (SameText(k, n)) return true;
  return false;
}

// The configurator's scalar options: key, caption, shown as a delay.
struct tOptRow {
  const char* key;
  const char* name;
  bool delay;
};
// Shared by CfgOptions and DiffCfg. Rows marked delay are shown through DelayText and the others
// as plain integers.
const tOptRow kOptRows[] = {
    {"AlmTim", "Auto Alarm Silence", false}, {"RngTim", "Auto Ringback Silence", false},
    {"DimBrg", "Brightness", false},         {"DimLev", "Dim Level", false},
    {"DimTim", "Dim Timer", false},          {"GraChn", "Group-A", false},
    {"GraDet", "Detection-A", true},         {"GraClr", "Clearance-A", true},
    {"GrbChn", "Group-B", false},            {"GrbDet", "Detection-B", true},
    {"GrbClr", "Clearance-B", true},
};

// The option tick boxes: key of their word, bit, box and caption.
struct tBitRow {
  const char* key;
  uint16_t bit;
  const char* name;
};
// Several rows read bits of the same word key.
const tBitRow kBitRows[] = {
    {"TstBtn", bTstBuz, "TEST Button, Buzzer Sounder"},
    {"TstBtn", bTstOt1, "TEST Button, 1.Out - Horn"},
    {"TstBtn", bTstOt2, "TEST Button, 2.Out - Bell"},
    {"HrnBtn", bHrnTgl, "HORN Button, Toggle Silence"},
    {"HrnBtn", bHrnBuz, "HORN Button, Buzzer"},
    {"HrnBtn", bHrnOt1, "HORN Button, 1.Out - Horn"},
    {"HrnBtn", bHrnOt2, "HORN Button, 2.Out - Bell"},
    {"HrnBtn", bHrnAo1, "HORN Button, Auto Alarm Silence, 1.Out - Horn"},
    {"HrnBtn", bHrnAo2, "HORN Button, Auto Alarm Silence, 2.Out - Bell"},
    {"HrnBtn", bHrnRo1, "HORN Button, Auto Ringback Silence, 1.Out - Horn"},
    {"HrnBtn", bHrnRo2, "HORN Button, Auto Ringback Silence, 2.Out - Bell"},
    {"TstBtn", bTstInv, "Options, InvIO Mini Config"},
    {"TstBtn", bTstDia, "Options, Comm Diagnostic"},
    {"TstBtn", bTstVir, "Options, Virtual Mode Lock"},
    {"TstBtn", bTstIn1, "Inverse Outputs, 1.Out - Horn Inverse"},
    {"TstBtn", bTstIn2, "Inverse Outputs, 2.Out - Bell Inverse"},
    {"DimOpt", bDimAlm, "Dimmer Options, Dim Alarms"},
    {"DimOpt", bDimAct, "Dimmer Options, Dim Active"},
    {"DimOpt", bDimNrm, "Dimmer Options, Dim Normal"},
    {"DimOpt", bDimPnl, "Dimmer Options, Panel Config"},
    {"GrpOpt", bGrpPnl, "Input Delay Options, Panel Config"},
    {"GrpOpt", bGrpBlu, "Input Delay Options, Echo Blue"},
    {"GrpOpt", bGrpEch, "Input Delay Options, Echo Inputs"},
};

// Any key other than the first three reads GrpOpt; callers pass only kBitRows keys.
uint16_t WordOf(const tIsa18& s, const std::string& key) {
  if (key == "TstBtn") return s.TstBtn;
  if (key == "HrnBtn") return s.HrnBtn;
  if (key == "DimOpt") return s.DimOpt;
  return s.GrpOpt;
}

// Any unlisted key reads GrbClr; callers pass only kOptRows keys.
int32_t ScalarOf(const tIsa18& s, const std::string& key) {
  if (key == "AlmTim") return s.AlmTim;
  if (key == "RngTim") return s.RngTim;
  if (key == "DimBrg") return s.DimBrg;
  if (key == "DimLev") return s.DimLev;
  if (key == "DimTim") return s.DimTim;
  if (key == "GraChn") return s.GraChn;
  if (key == "GraDet") return s.GraDet;
  if (key == "GraClr") return s.GraClr;
  if (key == "GrbChn") return s.GrbChn;
  if (key == "GrbDet") return s.GrbDet;
  return s.GrbClr;
}

// The group of keys a key belongs to: a model has the group when either side carries its
// first key (model files carry only the keys of what the unit has).
const char* GroupKeyOf(const std::string& key) {
  // rfind at position 0 is a prefix test: "DimTim" maps to "DimBrg" and "GrbDet" to "GraChn".
  // AlmTim, RngTim, TstBtn and HrnBtn belong to no group.
  if (key.rfind("Dim", 0) == 0) return "DimBrg";
  if (key.rfind("Gr", 0) == 0) return "GraChn";
  return nullptr;
}

// The field pass skips these keys so the sequence pass reports them only once. When neither side
// carries "AlmRed", none of them is compared.
bool IsSequenceKey(const std::string& k) {
  for (const auto& m : cIsaMasks)
    if (SameText(k, m.name)) return true;
  for (const char* n : {"AlmTim", "RngTim", "TstBtn", "HrnBtn", "SelRst", "SelHrn", "SelTst",
                        "SelAck", "SelUnm", "InpInv", "DimBrg", "DimLev", "DimTim", "DimOpt",
                        "GraChn", "GraFun", "GrbChn", "GrbFun", "GrpOpt", "GraDet", "GraClr",
                        "GrbDet", "GrbClr"})
    if (SameText(k, n)) return true;
  return false;
}

std::string OnOff(bool b) { return b ? "on" : "off"; }

std::string StateSummary(const tIsaSet& v) {
  // Each name table is indexed directly by the matching field of the state.
  return std::string(cRenks[size_t(v.color)]) + ", " + cFlashNames[size_t(v.flash)] + ", " +
         cSound[size_t(v.sound)] + ", " + cRelay[size_t(v.relay)];
}

}  // namespace

// Lists one configuration's options. Rows whose group key the image lacks are dropped, so an image
// without "DimBrg" lists no Dim rows, while rows of no group are always listed.
std::vector<tCfgOption> CfgOptions(const tCfgImage& im, const tIsa18& s) {
  std::vector<tCfgOption> v;
  for (const tOptRow& r : kOptRows) {
    const char* group = GroupKeyOf(r.key);
    if (group && !im.Has(group)) continue;
    const int32_t x = ScalarOf(s, r.key);
    v.push_back({r.name, r.delay ? DelayText(x) : IntToStr(x), r.key});
  }
  for (const tBitRow& r : kBitRows) {
    const char* group = GroupKeyOf(r.key);
    if (group && !im.Has(group)) continue;
    v.push_back({r.name, OnOff(WordOf(s, r.key) & r.bit), r.key});
  }
  return v;
}

// The caller supplies the input count used for decoding, for example from CfgInputs.
tIsa18 CfgIsa(const tCfgImage& im, int siz) {
  TIsaMaps m;
  m.Siz = siz;
  m.LoadIni(im.instance, im.Ini());
  return m.Isa;
}

// Builds the named editor offline and runs SetupConfig, then reads the input count from the host's
// IsaMaps. Returns 0 for an unknown instance.
int CfgInputs(const std::string& instance) {
  TOfflineEditorHost host;
  std::unique_ptr<TCfgEditor> ed = MakeEditorNamed(instance, host);
  if (!ed) return 0;
  ed->SetupConfig();
  return host.IsaMaps().Siz;
}

std::vector<tCfgDiff> DiffCfg(const tCfgImage& a, const tCfgImage& b) {
  // Refuses different instances, compared case-insensitively. The message uses the model names
  // ModelOf gave each image.
  if (!SameText(a.instance, b.instance))
    throw EVekError("Cannot compare different models: " + a.source + " is a " + a.model +
                    " configuration, " + b.source + " a " + b.model + " configuration");
  std::vector<tCfgDiff> out;
  // A key counts as carried when either side has it.
  const auto either = [&](const std::string& k) { return a.Has(k) || b.Has(k); };
  TOfflineEditorHost host;
  std::unique_ptr<TCfgEditor> ed = MakeEditorNamed(a.instance, host);
  // SetupConfig builds the fields that Find searches. Without an editor, every non-skipped key
  // goes to the by-key pass.
  if (ed) ed->SetupConfig();

  // The editor's fields, in the order of the file.
  std::vector<std::string> order;
  // The order is a's keys, then the keys only b has, each in file order.
  for (const auto& [k, v] : a.keys) order.push_back(k);
  for (const auto& [k, v] : b.keys)
    if (!a.Has(k)) order.push_back(k);
  std::vector<std::string> other;
  for (const std::string& k : order) {
    if (IsIdentityKey(k) || IsSequenceKey(k)) continue;
    TField* f = ed ? ed->Find(k) : nullptr;
    // A field is used only when its Name equals the key exactly, case included; any other key is
    // handled in the by-key pass at the end.
    if (!f || f->Name() != k) {
      other.push_back(k);
      continue;
    }
    const std::string va = a.Value(k, ""), vb = b.Value(k, "");
    // A key missing on one side reads "", so the line shows "" against the other value.
    if (va != vb) out.push_back({CaptionName(f->Caption()), "", va, vb, k});
  }

  // The alarm sequence, input by input, then the options.
  const bool seq = either("AlmRed");
  if (seq) {
    // Both sides decode with the same input count, so their per-input masks cover the same inputs.
    const int siz = host.IsaMaps().Siz;
    TIsaMaps ma, mb;
    ma.Siz = mb.Siz = siz;
    ma.LoadIni(a.instance, a.Ini());
    mb.LoadIni(b.instance, b.Ini());
    const tIsa18 &sa = ma.Isa, &sb = mb.Isa;
    // Remote keys are compared only when either side carries SelRst, and inverse logic only when
    // either carries InpInv.
    const bool keys = either("SelRst"), inv = either("InpInv");
    for (int n = 1; n <= siz; ++n) {
      const std::string in = "Input " + IntToStr(n);
      if (keys) {
        const TRemKey ka = RemKeyOf(sa, n), kb = RemKeyOf(sb, n);
        if (ka != kb) out.push_back({in, "Remote Key", cRemKeyNames[ka], cRemKeyNames[kb], ""});
      }
      for (int st = 0; st < 4; ++st) {
        const tIsaSet va = GetState(sa, eIsaState(st), n), vb = GetState(sb, eIsaState(st), n);
        // A state that is dark (colour 0) on both sides is skipped even if its other fields
        // differ. When only one side is lit, a single on/off line with the lit side's summary
        // replaces the per-field lines.
        if (va == vb || (va.color == 0 && vb.color == 0)) continue;
        if (va.color == 0 || vb.color == 0) {
          out.push_back({in, cStateNames[size_t(st)],
                         va.color ? "on (" + StateSummary(va) + ")" : "off",
                         vb.color ? "on (" + StateSummary(vb) + ")" : "off", "AlmRed"});
          continue;
        }
        // Otherwise one line per differing field, each recorded under the key of that field's
        // mask.
        const std::string where = in + ", " + cStateNames[size_t(st)];
        if (va.color != vb.color)
          out.push_back({where, "colour", cRenks[size_t(va.color)], cRenks[size_t(vb.color)],
                         "AlmRed"});
        if (va.flash != vb.flash)
          out.push_back({where, "flash", cFlashNames[size_t(va.flash)],
                         cFlashNames[size_t(vb.flash)], "AlmSld"});
        if (va.sound != vb.sound)
          out.push_back({where, "sound", cSound[size_t(va.sound)], cSound[size_t(vb.sound)],
                         "AlmBuz"});
        if (va.relay != vb.relay)
          out.push_back({where, "output", cRelay[size_t(va.relay)], cRelay[size_t(vb.relay)],
                         "AlmRo1"});
      }
      // Input n is bit n-1 of the 64-bit masks, so input 3 is bit value 4.
      const uint64_t bit = uint64_t(1) << (n - 1);
      const bool almLit = GetColor(sa, isAlm, n) || GetColor(sb, isAlm, n);
      const bool ackLit = GetColor(sa, isAck, n) || GetColor(sb, isAck, n);
      const bool la = sa.SilLck & bit, lb = sb.SilLck & bit;
      // A lock difference is listed only when First Alarm is lit on either side, and a reset
      // difference only when Acknowledged is.
      if (almLit && la != lb)
        out.push_back({in + ", First Alarm", "lock", cLock[la], cLock[lb], "SilLck"});
      const bool ra = sa.AutRes & bit, rb = sb.AutRes & bit;
      if (ackLit && ra != rb)
        out.push_back({in + ", Acknowledged", "reset", cReset[ra], cReset[rb], "AutRes"});
      const bool ia = sa.InpInv & bit, ib = sb.InpInv & bit;
      if (inv && ia != ib)
        out.push_back({in, "Inverse Input Logic", OnOff(ia), OnOff(ib), "InpInv"});
    }
    for (const tOptRow& r : kOptRows) {
      const char* group = GroupKeyOf(r.key);
      // AlmTim and RngTim are always compared; grouped rows are compared only when either side
      // carries the group key.
      if (std::string(r.key) != "AlmTim" && std::string(r.key) != "RngTim" &&
          !(group && either(group)))
        continue;
      const int32_t va = ScalarOf(sa, r.key), vb = ScalarOf(sb, r.key);
      if (va == vb) continue;
      out.push_back({r.name, "", r.delay ? DelayText(va) : IntToStr(va),
                     r.delay ? DelayText(vb) : IntToStr(vb), r.key});
    }
    for (const tBitRow& r : kBitRows) {
      const char* group = GroupKeyOf(r.key);
      // Bit rows of no group, TstBtn and HrnBtn, are always compared.
      if (group && !either(group)) continue;
      const bool va = WordOf(sa, r.key) & r.bit, vb = WordOf(sb, r.key) & r.bit;
      if (va != vb) out.push_back({r.name, "", OnOff(va), OnOff(vb), r.key});
    }
  }

  // Keys of no field and no sequence setting (the 384's calibration, the older small panels'
  // horn/bell words): by key, lists element by element.
  for (const std::string& k : other) {
    const std::string va = a.Value(k, ""), vb = b.Value(k, "");
    if (va == vb) continue;
    // The older small panels' horn/bell words: the "H" and "B" boxes of each input.
    const bool horn = SameText(k, "HornSelect"), bell = SameText(k, "BellSelect");
    int32_t wa = 0, wb = 0;
    if ((horn || bell) && TryStrToInt(va.empty() ? "0" : va, wa) &&
        TryStrToInt(vb.empty() ? "0" : vb, wb)) {
      for (int n = 1; n <= 16; ++n) {
        const bool ba = (wa >> (n - 1)) & 1, bb = (wb >> (n - 1)) & 1;
        if (ba != bb) out.push_back({"Input " + IntToStr(n), horn ? "H" : "B", OnOff(ba), OnOff(bb), k});
      }
      continue;
    }
    // Comma lists of equal length above one are compared element by element and labelled with the
    // key plus a 1-based position. Lists of different lengths and single values give one line with
    // the whole values.
    const std::vector<std::string> la = Split(va, ','), lb = Split(vb, ',');
    if (la.size() > 1 && la.size() == lb.size()) {
      for (size_t i = 0; i < la.size(); ++i)
        if (la[i] != lb[i]) out.push_back({k + " " + IntToStr(int(i + 1)), "", la[i], lb[i], k});
    } else {
      out.push_back({k, "", va, vb, k});
    }
  }
  return out;
}

std::string DiffJson(const tCfgImage& a, const tCfgImage& b, const std::vector<tCfgDiff>& d) {
  // Builds one JSON object: "equal" is true exactly when the list is empty, and each entry also
  // carries its Text() line.
  std::string o = "{\"model\": " + JsonString(a.model) + ", \"a\": " + JsonString(a.source) +
                  ", \"b\": " + JsonString(b.source) +
                  ", \"equal\": " + (d.empty() ? "true" : "false") + ", \"differences\": [";
  for (size_t i = 0; i < d.size(); ++i) {
    o += i ? ",\n  " : "\n  ";
    o += "{\"where\": " + JsonString(d[i].where) + ", \"what\": " + JsonString(d[i].what) +
         ", \"from\": " + JsonString(d[i].from) + ", \"to\": " + JsonString(d[i].to) +
         ", \"key\": " + JsonString(d[i].key) + ", \"text\": " + JsonString(d[i].Text()) + "}";
  }
  // An empty list closes as "[]" with no line break inside.
  return o + (d.empty() ? "]}\n" : "\n]}\n");
}

}  // namespace vek
