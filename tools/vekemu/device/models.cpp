// Register maps of every model by application revision.
#include "vekemu/device/models.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

#include "vekemu/analogue/analogue.h"
#include "vekemu/boot/boot.h"
#include "vekemu/device/behaviour.h"
#include "vekemu/device/codes.h"
#include "vekemu/live/live.h"
#include "vekemu/rtu/rtu.h"

namespace vekemu {
namespace {

using K = RegKind;

bool In(uint16_t v, std::initializer_list<int> set) {
  return std::find(set.begin(), set.end(), static_cast<int>(v)) != set.end();
}
bool InRange(uint16_t v, int lo, int hi) {
  return v >= lo && v <= hi;
}

// Identity, production and command registers shared by the panels and rack modules.
void AddCommon(RegisterMap& m) {
  m.Regs.push_back({0, 4, K::Identity});
  m.Regs.push_back({11, 2, K::Production});  // manufacturing date-time
  m.Regs.push_back({13, 1, K::Production});  // unique number
  m.Regs.push_back({14, 1, K::Config});      // own Modbus address
  m.Regs.push_back({15, 1, K::Command});
}

// Status record at 48: the clock words are writable where the device lets the clock be set.
void AddStatus(RegisterMap& m, uint16_t words, bool clockWritable) {
  if (clockWritable) {
    m.Regs.push_back({48, 3, K::Clock});
    m.Regs.push_back({51, static_cast<uint16_t>(words - 3), K::Status});
  } else {
    m.Regs.push_back({48, words, K::Status});
  }
  m.ClockBase = 48;
  m.FlagRegs.push_back(51);
}

void AddSequence(RegisterMap& m, uint16_t words) {
  m.SeqWords = words;
  m.Regs.push_back({128, words, K::Config});
}

RegisterMap Map7xx(uint16_t app, int inputs, uint16_t statusWords, uint16_t is8Words) {
  RegisterMap m;
  AddCommon(m);
  const bool is8 = InRange(app, 1, 8);
  m.Regs.push_back({16, 2, K::Config});  // SetTmo, ClrTmo
  if (!is8) {
    // Older firmware has no EEPROM descriptor; the master reads 46 and skips it when refused.
    m.Regs.push_back({44, 4, K::Descriptor});
    m.Fixed.push_back({46, static_cast<uint16_t>(252 | (119 << 8))});
  }
  AddStatus(m, statusWords, true);  // "Sync Time" writes the clock at 48
  AddSequence(m, is8 ? is8Words : 119);
  m.Regs.push_back({kRegEvent, 13, K::Events});
  m.Regs.push_back({kRegRemote, static_cast<uint16_t>(inputs > 32 ? 8 : 6), K::WriteOnly});
  m.Coils.push_back({kCoilRemote, static_cast<uint16_t>(inputs)});
  m.Coils.push_back({kCoilActivate, static_cast<uint16_t>(inputs)});
  return m;
}

RegisterMap Map753(uint16_t app) {
  return Map7xx(app, 36, 37, 105);
}
RegisterMap Map752(uint16_t app) {
  return Map7xx(app, 32, 26, 71);
}
RegisterMap Map751(uint16_t app) {
  return Map7xx(app, 24, 26, 71);
}

RegisterMap Map384(uint16_t) {
  RegisterMap m;
  AddCommon(m);
  m.Regs.push_back({8, 3, K::Production});  // MdlFut, MdlFu2, LotNum
  m.Regs.push_back({16, 2, K::Config});
  m.Regs.push_back({44, 1, K::Descriptor});
  m.Regs.push_back({45, 1, K::Config});      // BuzLow, BuzHig
  m.Regs.push_back({46, 2, K::Descriptor});  // 47: state of the stored calibration
  m.Fixed.push_back({44, static_cast<uint16_t>(126 | (61 << 8))});
  m.Fixed.push_back({46, static_cast<uint16_t>(224 | (117 << 8))});
  AddStatus(m, 38, true);
  AddSequence(m, 117);
  m.Regs.push_back({kRegEvent, 13, K::Events});
  // The analogue stage: values, control block, levels, thresholds, calibration record.
  m.Regs.push_back({kRegValues, 49, K::Status});
  m.Regs.push_back({kRegControl, 15, K::Live});
  m.Regs.push_back({kRegLevels, 36, K::Status});
  m.Regs.push_back({kRegThresholds, 36, K::Live});
  m.Regs.push_back({kRegCalib, kCalibWords, K::Calib});
  return m;
}

RegisterMap Map383(uint16_t app) {
  RegisterMap m;
  AddCommon(m);
  m.Regs.push_back({16, 2, K::Config});
  const bool is4 = InRange(app, 1, 4);
  const bool is7 = In(app, {5, 6, 7, 9, 10});
  const uint16_t words = is4 ? 71 : is7 ? 74 : 80;
  // Revisions 1-11 have a sequence record; the others run a fixed sequence.
  const bool isa = InRange(app, 1, 11);
  if (isa && !is4) {
    m.Regs.push_back({46, 1, K::Descriptor});
    m.Fixed.push_back({46, static_cast<uint16_t>(((2 * words + 14) & 0xFF) | (words << 8))});
  }
  AddStatus(m, 26, true);
  if (isa) AddSequence(m, words);
  m.Regs.push_back({kRegEvent, 13, K::Events});
  return m;
}

// The second-generation small panels: a short live image at 32 (flag word at 35); firmware with
// a sequence record also has the status record at 48 and the timers at 18-19.
RegisterMap MapSmall(bool isa, bool inv, bool old) {
  RegisterMap m;
  AddCommon(m);
  m.FlagRegs.push_back(35);
  if (old) {
    // Earliest firmware: the whole status record sits at 32.
    m.Regs.push_back({16, 4, K::Config});
    m.Regs.push_back({32, 14, K::Status});
    m.ClockBase = 32;
    return m;
  }
  m.Regs.push_back({32, 9, K::Status});
  if (isa) {
    m.Regs.push_back({18, 2, K::Config});
    m.Regs.push_back({48, 14, K::Status});
    m.ClockBase = 48;
    m.FlagRegs.push_back(51);
    AddSequence(m, inv ? 33 : 32);
  } else {
    m.Regs.push_back({16, 4, K::Config});  // HrnSel, BelSel, SetTmo, ClrTmo
  }
  return m;
}

// Remote inputs of the 272 and 381: EX firmware (20, 22) takes four simulated-input words at
// 3328, DX firmware (40, 42) the coils of the 7xx.
void AddRemote(RegisterMap& m, uint16_t app, uint16_t inputs) {
  if (In(app, {20, 22})) m.Regs.push_back({kRegRemote, 4, K::WriteOnly});
  if (In(app, {40, 42})) {
    m.Coils.push_back({kCoilRemote, inputs});
    m.Coils.push_back({kCoilActivate, inputs});
  }
}

// Service registers of the 272 and 381: oscillator registers at 96, the clock tuning record at
// 112 (its OscTun word at 113 writable) and the key and time sample at 2304 (2304 writable: sets
// the 14-bit millisecond counter).
void AddService272(RegisterMap& m) {
  m.Regs.push_back({96, 6, K::Status});
  m.Regs.push_back({112, 1, K::Status});
  m.Regs.push_back({113, 1, K::Live});
  m.Regs.push_back({114, 11, K::Status});
  m.Regs.push_back({2304, 1, K::Live});
  m.Regs.push_back({2305, 18, K::Status});
  // OscCon1 and OscCon2 HFINT undivided, OscCon3 0, OscStat ORDY, OscEnb 0, OscFrq 32 MHz;
  // EepSiz 256; the other tuning words 0.
  for (const auto& [r, v] :
       {std::pair<uint16_t, uint16_t>{96, 0x60}, {97, 0x60}, {99, 0x10}, {101, 6}, {112, 256}})
    m.Fixed.push_back({r, v});
}

RegisterMap Map272(uint16_t app) {
  RegisterMap m =
      MapSmall(In(app, {2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 15, 40, 42}), In(app, {8, 9}), app == 1);
  AddRemote(m, app, 16);
  AddService272(m);
  return m;
}
RegisterMap Map381(uint16_t app) {
  RegisterMap m = MapSmall(In(app, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 16, 40, 42}),
                           In(app, {8, 11, 14, 16}), false);
  AddRemote(m, app, 8);
  AddService272(m);
  return m;
}
RegisterMap Map382(uint16_t app) {
  const bool isa = app == 17;
  RegisterMap m = MapSmall(isa, isa, false);
  // The input stage's inspector: values and test settings.
  m.Regs.push_back({kReg382Val, 35, K::Status});
  m.Regs.push_back({kReg382Set, 4, K::Live});
  if (!isa) {
    // The 382 keeps its status record at 48 whatever the firmware.
    m.Regs.push_back({48, 14, K::Status});
    m.ClockBase = 48;
    m.FlagRegs.push_back(51);
  }
  return m;
}

RegisterMap Map271(uint16_t) {
  RegisterMap m;
  m.Regs.push_back({0, 2, K::Identity});  // no register 2: detection falls back to 0
  m.Regs.push_back({11, 2, K::Production});
  m.Regs.push_back({13, 1, K::Production});
  m.Regs.push_back({14, 1, K::Config});
  m.Regs.push_back({15, 1, K::Command});
  m.Regs.push_back({16, 4, K::Config});
  m.Regs.push_back({32, 6, K::Status});
  m.FlagRegs.push_back(35);
  return m;
}

RegisterMap Map493(uint16_t) {
  RegisterMap m;
  AddCommon(m);
  m.Regs.push_back({18, 6, K::Config});  // SetTmo, ClrTmo, PulTim, PulTi1..3
  m.Regs.push_back({48, 16, K::Status});
  m.Regs.push_back({64, 3, K::Live});  // output command words
  m.Regs.push_back({67, 3, K::Status});
  m.Regs.push_back({70, 3, K::Live});  // pulse output words
  m.ClockBase = 48;
  m.FlagRegs.push_back(51);
  m.Regs.push_back({kRegEvent, 52, K::Events});
  return m;
}

RegisterMap Map494(uint16_t) {
  RegisterMap m;
  AddCommon(m);
  m.Regs.push_back({18, 2, K::Config});
  AddStatus(m, 7, true);
  m.Regs.push_back({kRegEvent, 52, K::Events});
  return m;
}

RegisterMap MapRtu(uint16_t) {
  RegisterMap m;
  m.Regs.push_back({0, 4, K::Identity});
  m.Regs.push_back({15, 1, K::Command});       // boot state, read by detection
  m.Regs.push_back({256, 13, K::Descriptor});  // network settings: 127.0.0.1/8
  m.Fixed.push_back({256, 0x007F});
  m.Fixed.push_back({257, 0x0100});
  m.Fixed.push_back({260, 0x00FF});
  m.Fixed.push_back({266, 0x0002});
  m.Fixed.push_back({268, 0x0100});
  m.Regs.push_back({512, 16, K::Status});  // clock state
  m.Regs.push_back({544, 3, K::Live});     // clock set, seconds
  m.Regs.push_back({784, 9, K::Live});     // erase progress / commands, panel keys
  for (uint16_t k = 0; k < 11; ++k)        // sockets 1-11
    m.Regs.push_back({static_cast<uint16_t>(1024 + 16 * k), 12, K::Status});
  m.Regs.push_back({3328, 15, K::Status});          // error and health record
  m.Regs.push_back({0x0B10, 0x2E, K::Descriptor});  // descriptors of B1, B2, B3
  m.Regs.push_back({0x0F10, 0x2E, K::Descriptor});  // descriptors of F1, F2, F3
  return m;
}

// The live working of each model (status record, alarm sequence, events).
template <const char* N>
std::unique_ptr<Behaviour> Live() {
  return MakeLive(N);
}
constexpr char k271[] = "271", k272[] = "272", k381[] = "381", k382[] = "382", k383[] = "383",
               k384[] = "384", k751[] = "751", k752[] = "752", k753[] = "753", k493[] = "493",
               k494[] = "494";

const std::vector<ModelDesc> kModels = [] {
  std::vector<ModelDesc> v;
  // Name, title, code, fixed boot word, boot rev, app rev, app low byte, inputs, max address,
  // files, map, behaviour.
  v.push_back(
      {"271", "Vek271", 0x16, 0x4316, 0, 0x4109, 0, 16, 255, FileKind::Panel, Map271, Live<k271>});
  v.push_back({"272", "Vek272", 70, 0, 102, 9, 70, 16, 255, FileKind::Panel, Map272, Live<k272>});
  v.push_back({"381", "Vek381", 88, 0, 102, 11, 88, 8, 255, FileKind::Panel, Map381, Live<k381>});
  v.push_back(
      {"382", "Vek382", 81, 0, 105, 17, 81, 16, 255, FileKind::Panel, Map382, MakeInspector382});
  v.push_back({"383", "Vek383", 84, 0, 103, 11, 84, 24, 255, FileKind::Panel, Map383, Live<k383>});
  v.push_back(
      {"384", "Vek384", 87, 0, 101, 2, 87, 36, 255, FileKind::Panel, Map384, MakeAnalogue384});
  v.push_back({"751", "Vek751", 132, 0, 101, 9, 132, 24, 255, FileKind::Panel, Map751, Live<k751>});
  v.push_back({"752", "Vek752", 131, 0, 101, 9, 131, 32, 255, FileKind::Panel, Map752, Live<k752>});
  v.push_back({"753", "Vek753", 138, 0, 101, 9, 138, 36, 255, FileKind::Panel, Map753, Live<k753>});
  v.push_back({"493", "Karv55", 99, 0, 101, 10, 99, 48, 31, FileKind::None, Map493, Live<k493>});
  v.push_back(
      {"494", "Loma60", 110, 0, 101, 6, 110, 48, 31, FileKind::Sequence, Map494, Live<k494>});
  v.push_back(
      {"rtu", "Dorn9000", 96, 0, 101, 34, 0x61, 0, 255, FileKind::RtuFiles, MapRtu, MakeRtuDevice});
  // Every panel and rack module carries the boot loader.
  for (auto& m : v)
    if (m.Code != 96) m.MakeBoot = MakeBootLoader;
  return v;
}();

}  // namespace

const std::vector<ModelDesc>& Models() {
  return kModels;
}

const ModelDesc* FindModel(const std::string& name) {
  std::string n;
  for (char c : name) n += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& m : kModels)
    if (n == m.Name) return &m;
  return nullptr;
}

bool Contains(const std::vector<RegRange>& regs, uint16_t reg, RegKind* kind) {
  for (const auto& r : regs)
    if (reg >= r.Beg && reg - r.Beg < r.Cnt) {
      if (kind) *kind = r.Kind;
      return true;
    }
  return false;
}

}  // namespace vekemu
