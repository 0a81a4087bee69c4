// Heard transactions in the family's words (see busdecode.h).
#include "busmon/busdecode.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <optional>
#include <type_traits>

#include "common/basics.h"
#include "common/datetime.h"
#include "common/errors.h"
#include "models/vekmodels.h"
#include "rtu/rtufiles.h"

namespace vek {

namespace {

// Pairs a model with the short name used in MODEL@ADDRESS arguments and in the labels that open
// each decoded line.
struct tModelName {
  eModel model;
  const char* name;
};
// Order matters: BusModelOf returns the first entry that matches and BusModelName the first name
// given for a model; the RTU model is spelt "rtu".
constexpr tModelName kNames[] = {{eModel::m271, "271"}, {eModel::m272, "272"},
                                 {eModel::m381, "381"}, {eModel::m382, "382"},
                                 {eModel::m383, "383"}, {eModel::m384, "384"},
                                 {eModel::m751, "751"}, {eModel::m752, "752"},
                                 {eModel::m753, "753"}, {eModel::m493, "493"},
                                 {eModel::m494, "494"}, {eModel::mDir3, "rtu"}};

// Each char is cast to unsigned char before std::tolower, because a negative char value would be
// outside tolower's defined range.
std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The service address every device answers besides its own.
constexpr uint8_t cServiceNode = 0xEE;

// Register values are written as "$" followed by IntToHex's four-digit form, as in the
// single-register write text "write 48 = $....".
std::string Hex4(uint16_t v) {
  return "$" + IntToHex(v, 4);
}

// ---- records as flat word lists -------------------------------------------------------------

// Every integral field of a record by name and byte offset; the input groups of a status
// record are named as the system names them (GirAkt, Gi2Akt, Gi3Akt, ...).
struct FlatVisitor {
  // Every nested visitor shares this one output list; prefix is the name path so far, and base is
  // the byte offset of the enclosing record within the outermost one.
  std::vector<tFieldInfo>* out;
  std::string prefix;
  size_t base = 0;
  // There are four cases: an integral field gives one entry; an array of tVekGir is walked group
  // by group; any other array gives one entry of the whole array's size; anything else is a nested
  // record, walked with "name." added to the prefix.
  template <class T>
  void operator()(const char* name, size_t off, const T& f) const {
    if constexpr (std::is_integral_v<T>) {
      out->push_back({prefix + name, base + off, sizeof(T)});
    } else if constexpr (rec::IsStdArray<T>::value) {
      using E = typename T::value_type;
      if constexpr (std::is_same_v<E, tVekGir>) {
        static const char* const grp[] = {"Gir", "Gi2", "Gi3"};
        // At most three groups are named, because there are only three prefixes. The prefix
        // carries no dot, so a group field such as Akt becomes "GirAkt", "Gi2Akt" or "Gi3Akt",
        // each at base + offset + g times the group size.
        for (size_t g = 0; g < f.size() && g < 3; ++g)
          E::Fields(FlatVisitor{out, grp[g], base + off + g * E::kSize}, f[g]);
      } else {
        out->push_back({prefix + name, base + off, rec::SizeOf<T>()});
      }
    } else {
      T::Fields(FlatVisitor{out, prefix + name + ".", base + off}, f);
    }
  }
};

// Only names, offsets and sizes are collected; the value-initialised record exists only so that
// Fields has an object to walk.
template <class R>
std::vector<tFieldInfo> Flat() {
  std::vector<tFieldInfo> out;
  R r{};
  R::Fields(FlatVisitor{&out, "", 0}, r);
  return out;
}

// The records the register map names whose words the decoder reads, by the map's name.
const std::vector<tFieldInfo>* FieldsByName(const std::string& record) {
  // Built once, on the first call, and shared by every later lookup.
  static const std::map<std::string, std::vector<tFieldInfo>> t = {
      {"tVek753sta", Flat<tVek753sta>()}, {"tVek752sta", Flat<tVek752sta>()},
      {"tVek751sta", Flat<tVek751sta>()}, {"tVek383sta", Flat<tVek383sta>()},
      {"tVek384sta", Flat<tVek384sta>()}, {"tVek272sta", Flat<tVek272sta>()},
      {"tVek272rtu", Flat<tVek272rtu>()}, {"tVek271sim", Flat<tVek271sim>()},
      {"tVek493sta", Flat<tVek493sta>()}, {"tVek494sta", Flat<tVek494sta>()},
      {"tVek753dxs", Flat<tVek753dxs>()}, {"tVek752dxs", Flat<tVek752dxs>()},
      {"tVekTim", Flat<tVekTim>()},       {"tDir3file", Flat<tDir3file>()},
  };
  auto it = t.find(record);
  // An unknown record name gives nullptr, which callers treat as "no readable fields".
  return it == t.end() ? nullptr : &it->second;
}

// The values of the named fields a transfer of words at reg carried, for a record at base.
class TWords {
 public:
  // Keeps a reference to w, so a TWords must not outlive the vector it was built on; Summary
  // builds one on its own parameter.
  TWords(uint16_t base, uint16_t reg, const std::vector<uint16_t>& w) : base_(base), reg_(reg), w_(w) {}
  // The field's value when every one of its words was carried.
  std::optional<uint32_t> Get(const std::vector<tFieldInfo>& fields, const std::string& name) const {
    // The first field with the name at an even offset decides the result; a partly carried field
    // is not searched for again further on.
    for (const tFieldInfo& f : fields) {
      // A field at an odd byte offset does not start a register, so it can never be read whole
      // from words.
      if (f.name != name || f.offset % 2 != 0) continue;
      // Index into w of the field's first word. Example: record base 0x30 and a field at byte 6
      // give register 0x33; with a transfer starting at 0x31, the index is 2.
      const int first = int(base_) + int(f.offset / 2) - int(reg_);
      // Byte size rounded up to words: 1 or 2 bytes give one word, 4 bytes give two.
      const int words = int((f.size + 1) / 2);
      if (first < 0 || first + words > int(w_.size())) return std::nullopt;
      uint32_t v = w_[size_t(first)];
      // Two-word fields take the low word first: words 0x1234 then 0x0001 give 0x00011234.
      if (words == 2) v |= uint32_t(w_[size_t(first) + 1]) << 16;
      return v;
    }
    return std::nullopt;
  }

 private:
  uint16_t base_, reg_;
  const std::vector<uint16_t>& w_;
};

// "3, 9" for the set bits of the words, counting inputs from first.
std::string Bits(const std::vector<std::pair<int, uint32_t>>& words) {
  // Each pair is the input number of bit 0 and a word, and only bits 0-15 are looked at. Example:
  // {1, 0x0104} has bits 2 and 8 set, giving "3, 9".
  std::string s;
  for (const auto& [first, w] : words)
    for (int b = 0; b < 16; ++b)
      if (w >> b & 1) s += (s.empty() ? "" : ", ") + std::to_string(first + b);
  return s;
}

// "inputs 3, 9 in alarm" / "input 3 in alarm" / "" when none.
std::string Inputs(const std::string& list, const std::string& what) {
  if (list.empty()) return "";
  // Singular or plural is chosen by whether the list holds a comma.
  return (list.find(',') == std::string::npos ? "input " : "inputs ") + list + " " + what;
}

void Append(std::string& s, const std::string& part) {
  // Empty parts are dropped, so callers can append results that may be empty without checking
  // them; parts are joined with "; ".
  if (part.empty()) return;
  s += (s.empty() ? "" : "; ") + part;
}

// The state of the inputs and the horn from the words of a status or live record heard.
std::string StatusSummary(const std::vector<tFieldInfo>& f, const TWords& w, bool rack) {
  std::string s;
  // Collects the words of up to three groups that were fully carried, numbered from inputs 1, 17
  // and 33. An empty result means no group's word was in the transfer, which is not the same as
  // all inputs off.
  const auto group = [&](const std::string& word, const char* const names[3]) {
    std::vector<std::pair<int, uint32_t>> got;
    for (int g = 0; g < 3; ++g)
      if (auto v = w.Get(f, std::string(names[g]) + word)) got.emplace_back(16 * g + 1, *v);
    return got;
  };
  static const char* const kGroups[3] = {"Gir", "Gi2", "Gi3"};
  // Rack models (493, 494) report inputs and outputs that are on; the others report alarm,
  // acknowledge and ring-back bits.
  if (rack) {
    static const char* const kIn[3] = {"GirOnn", "GirOn2", "GirOn3"};
    static const char* const kOut[3] = {"OutOnn", "OutOn2", "OutOn3"};
    const auto in = group("", kIn), out = group("", kOut);
    // Once a group was carried, all bits clear reads "no input on" rather than being left out.
    if (!in.empty()) Append(s, in.empty() || Bits(in).empty() ? "no input on" : Inputs(Bits(in), "on"));
    if (!out.empty()) {
      const std::string o = Bits(out);
      Append(s, o.empty() ? "no output on"
                          : (o.find(',') == std::string::npos ? "output " : "outputs ") + o + " on");
    }
  } else {
    const auto akt = group("Akt", kGroups);
    if (!akt.empty()) {
      const std::string a = Bits(akt);
      Append(s, a.empty() ? "no alarm" : Inputs(a, "in alarm"));
    }
    // Acknowledged and ring-back inputs appear only when some bit is set, since Inputs gives ""
    // for an empty list.
    Append(s, Inputs(Bits(group("Ack", kGroups)), "acknowledged"));
    Append(s, Inputs(Bits(group("Rnb", kGroups)), "in ring back"));
  }
  // The horn state comes only when StaFlg itself was in the transfer.
  if (auto flg = w.Get(f, "StaFlg")) {
    Append(s, (*flg & cOt1Onn) ? "horn on" : "horn off");
    if (*flg & cTstPnd) Append(s, "test");
  }
  return s;
}

// ---- named registers ------------------------------------------------------------------------

enum class eScope { Panels, Rack, Dir3, M384, M7xx, M382, M272, M493 };

// Maps each scope to its models: Panels is every model but the RTU, M7xx also covers the 383, and
// M272 also covers the 381.
bool InScope(eScope s, eModel m) {
  switch (s) {
    case eScope::Panels:
      return m != eModel::mDir3;
    case eScope::Rack:
      return m == eModel::m493 || m == eModel::m494;
    case eScope::Dir3:
      return m == eModel::mDir3;
    case eScope::M384:
      return m == eModel::m384;
    case eScope::M7xx:
      return m == eModel::m751 || m == eModel::m752 || m == eModel::m753 || m == eModel::m383;
    case eScope::M382:
      return m == eModel::m382;
    case eScope::M272:
      return m == eModel::m272 || m == eModel::m381;
    case eScope::M493:
      return m == eModel::m493;
  }
  return false;
}

// Registers and areas outside the register map's blocks, by model group. An entry names a
// transfer that lies within it; a record name lets its words be read.
struct tNamedArea {
  // scope limits the entry to some models; reg and words give the area the transfer must lie
  // within.
  eScope scope;
  uint16_t reg, words;
  const char* name;
  const char* record = nullptr;
  uint16_t piece = 0;  // transferred in parts of at most this many registers
};
// Find takes the first entry in scope that contains the transfer. Because of this, a one-word
// transfer at cRegDir3Ers is named "file system command", and only a two-word one reaches "erase
// progress".
const std::vector<tNamedArea>& Areas() {
  static const std::vector<tNamedArea> t = [] {
    std::vector<tNamedArea> a = {
        {eScope::Panels, cRegBotOld, 1, "boot identity"},
        {eScope::Panels, cRegAppReg, 1, "application identity"},
        {eScope::Panels, cRegBotReg, 1, "boot identity"},
        {eScope::Panels, cRegAppCrc, 1, "application checksum"},
        {eScope::Dir3, cRegBotOld, 1, "boot identity"},
        {eScope::Dir3, cRegAppReg, 1, "application identity"},
        {eScope::Dir3, cRegBotReg, 1, "boot identity"},
        {eScope::Dir3, cRegAppCrc, 1, "application checksum"},
        {eScope::M384, cRegMdlFut, 2, "feature words"},
        {eScope::M384, cRegLotNum, 1, "lot number"},
        {eScope::Panels, cRegMfgDtm, 2, "manufacturing date"},
        {eScope::Panels, cRegUnqIdn, 1, "unit number"},
        {eScope::Panels, cRegModIdf, 1, "address"},
        {eScope::Panels, cRegCmd, 1, "command register"},
        {eScope::M384, cRegCalSiz, 4, "EEPROM and calibration descriptor"},
        {eScope::M7xx, cRegEepSiz, 1, "EEPROM descriptor"},
        {eScope::Panels, cRegStatus, 3, "clock", "tVekTim"},
        {eScope::M493, uint16_t(cRegStatus + 16), 3, "output commands"},
        {eScope::M384, cReg384Val, 49, "measured values", nullptr, 64},
        {eScope::M384, cReg384Dsk, 15, "workshop registers"},
        {eScope::M384, cReg384Lev, 36, "channel levels"},
        {eScope::M384, cReg384Ths, 36, "channel thresholds", nullptr, 12},
        {eScope::M384, cReg384Cal, 61, "calibration record", nullptr, 32},
        {eScope::M382, 1280, 35, "measured values"},
        {eScope::M382, 1536, 4, "set-points"},
        {eScope::M272, cReg272Exo, 6, "oscillator registers"},
        {eScope::M272, cReg272Tun, 13, "clock tuning"},
        {eScope::M272, cReg272Smp, 19, "key samples"},
        {eScope::Dir3, cRegDir3Net, 13, "network settings"},
        {eScope::Dir3, cRegDir3Tim, 16, "clock"},
        {eScope::Dir3, cRegDir3Adj, 3, "clock set"},
        {eScope::Dir3, cRegDir3Ers, 1, "file system command"},
        {eScope::Dir3, cRegDir3Sys, 1, "system command"},
        {eScope::Dir3, cRegDir3Ers, 2, "erase progress"},
        {eScope::Dir3, cRegDir3Ack, 1, "ACK key"},
        {eScope::Dir3, cRegDir3Res, 1, "RESET key"},
        {eScope::Dir3, cRegDir3Hof, 1, "HORN OFF key"},
        {eScope::Dir3, cRegDir3Hon, 1, "HORN ON key"},
        {eScope::Dir3, cRegDir3Thd, 1, "test horn key"},
        {eScope::Dir3, cRegDir3Tbd, 1, "test bell key"},
        {eScope::Dir3, cRegDir3Tfd, 1, "test fault key"},
        {eScope::Dir3, cRegDir3Err, 15, "error record"},
    };
    return a;
  }();
  return t;
}

const char* BlockName(eBlock k) {
  switch (k) {
    case eBlock::Timers:
      return "timers";
    case eBlock::Sequence:
      return "sequence record";
    case eBlock::Status:
      return "status";
    case eBlock::Live:
      return "live image";
    case eBlock::Events:
      return "event samples";
    case eBlock::Remote:
      return "remote inputs";
  }
  return "";
}

// " piece 2 of 4" when the transfer is one of a block's pieces (of more than one).
std::string PieceText(const std::vector<tPiece>& pieces, uint16_t reg, uint16_t n) {
  // Needs an exact match of start register and count, so a transfer cut differently from the
  // block's pieces gets no piece text.
  if (pieces.size() < 2) return "";
  for (size_t i = 0; i < pieces.size(); ++i)
    if (pieces[i].reg == reg && pieces[i].words == n)
      return " piece " + std::to_string(i + 1) + " of " + std::to_string(pieces.size());
  return "";
}

// What a transfer of n registers at reg is on a known model.
struct tWhat {
  std::string name, piece;
  // First register of the area or block; TWords locates fields relative to it.
  uint16_t base = 0;
  const std::vector<tFieldInfo>* fields = nullptr;
  std::string fieldList;  // the map's comma-separated word names ("SetTmo,ClrTmo")
  eBlock kind = eBlock::Timers;
  // block is set only for register-map blocks; status is set for the Status and Live blocks, whose
  // words StatusSummary reads.
  bool block = false, status = false;
};

std::optional<tWhat> Find(const TBusDecoder::tNode& node, uint16_t reg, uint16_t n, bool write) {
  // True when [reg, reg+n) lies wholly within [at, at+words), computed in int so the 16-bit sum
  // cannot wrap. Example: an area at 48 of 37 words holds reg 48 with n 37, but not reg 49 with n
  // 37.
  const auto within = [&](uint16_t at, uint16_t words) {
    return reg >= at && int(reg) + n <= int(at) + words;
  };
  // Lookup order: named areas, then (on the RTU only) file descriptors and sockets, then the
  // model's register-map blocks.
  for (const tNamedArea& a : Areas()) {
    if (!InScope(a.scope, node.model) || !within(a.reg, a.words)) continue;
    // The clock is the status record's head: a read of it belongs to the status.
    if (a.reg == cRegStatus && a.record && !write) continue;
    tWhat w;
    w.name = a.name;
    w.base = a.reg;
    if (a.record) w.fields = FieldsByName(a.record);
    if (a.piece) w.piece = PieceText(PartPieces(a.reg, a.words, a.piece), reg, n);
    return w;
  }
  // The RTU has no register-map blocks: descriptors are 14 registers per slot, and sockets are 12
  // registers each at a 16-register stride.
  if (node.model == eModel::mDir3) {
    for (const tRtuSlot& s : cRtuSlots)
      if (within(s.reg, 14)) {
        tWhat w;
        w.name = std::string("descriptor of ") + s.name;
        w.base = s.reg;
        w.fields = FieldsByName("tDir3file");
        return w;
      }
    // Eleven sockets, numbered from 1: a transfer at cRegDir3Soc + 32 is "socket 3". Socket areas
    // carry no fields, so Summary says nothing beyond the name.
    for (uint16_t k = 0; k < 11; ++k)
      if (within(uint16_t(cRegDir3Soc + 16 * k), 12)) {
        tWhat w;
        w.name = "socket " + std::to_string(k + 1);
        return w;
      }
    return std::nullopt;
  }
  for (eBlock k : {eBlock::Timers, eBlock::Sequence, eBlock::Status, eBlock::Live, eBlock::Events,
                   eBlock::Remote}) {
    // The block can depend on the application number, which stays -1 until an application identity
    // has been heard for the node.
    const tRegBlock* b = FindBlock(node.model, k, node.appSof);
    if (!b || !within(b->reg, b->words)) continue;
    tWhat w;
    w.name = BlockName(k);
    w.kind = k;
    w.block = true;
    w.base = b->reg;
    w.status = k == eBlock::Status || k == eBlock::Live;
    w.fields = FieldsByName(b->record);
    // A record text holding commas lists the block's word names instead of naming a record;
    // Summary pairs them with the words in order.
    if (!w.fields && std::string(b->record).find(',') != std::string::npos) w.fieldList = b->record;
    if (k == eBlock::Events && b->words > 13) w.name = "event samples";
    // Reads and writes may be split into different pieces, so the direction is passed on.
    w.piece = PieceText(PiecesOf(*b, write), reg, n);
    return w;
  }
  return std::nullopt;
}

// ---- command register ------------------------------------------------------------------------

struct tCommand {
  uint16_t code;
  const char* text;
  // The same code can mean different things on different models, so each entry is filtered by
  // model.
  bool (*applies)(eModel);
};
bool Any(eModel) {
  return true;
}
bool Is384(eModel m) {
  return m == eModel::m384;
}
bool Is271(eModel m) {
  return m == eModel::m271;
}
bool Not271(eModel m) {
  return m != eModel::m271;
}
bool Is494(eModel m) {
  return m == eModel::m494;
}
// CommandText takes the first entry whose code matches and whose filter accepts the model; the 271
// has its own key codes.
const tCommand kCommands[] = {
    {0, "clear", Any},
    {xCmdEnb, "unlock", Any},
    {xCmdEep, "store EEPROM", Any},
    {xCmdRes, "restart", Any},
    {xCmdErs, "erase events", Is494},
    {xCmdErsEep, "erase EEPROM", Is384},
    {xCmdErsCal, "erase calibration", Is384},
    {xCmdBrnCal, "burn calibration", Is384},
    {eCmdPrg, "programming mode", Any},
    {eCmdTst, "test the new application", Any},
    {cKeyRes, "key RESET", Not271},
    {cKeyHrn, "key HORN", Not271},
    {cKeyTst, "key TEST pressed", Not271},
    {cKeyAck, "key ACK", Not271},
    {cKeyTsx, "key TEST released", Not271},
    {cKeyUnm, "key UNMN", Is384},
    {cOtsTog, "toggle the common output", Is384},
    {cLedTog, "freeze LEDs", Is384},
    {cKeyRes271, "key RESET", Is271},
    {cKeyHrn271, "key HORN", Is271},
    {cKeyTst271, "key TEST pressed", Is271},
    {cKeyAck271, "key ACK", Is271},
    {cKeyTsx271, "key TEST released", Is271},
};

// Fallbacks after the table: on the 384, codes cOt1tog to cOt1tog+5 toggle outputs 1-6 (cOt1tog+2
// gives "toggle output 3"); any code from 1 to the model's input count toggles that input;
// anything else gives "".
std::string CommandText(eModel m, uint16_t v) {
  for (const tCommand& c : kCommands)
    if (c.code == v && c.applies(m)) return c.text;
  if (m == eModel::m384 && v >= cOt1tog && v < cOt1tog + 6)
    return "toggle output " + std::to_string(v - cOt1tog + 1);
  const int inputs = ModelInfo(m).inputs;
  if (v >= 1 && v <= inputs) return "toggle input " + std::to_string(v);
  return "";
}

// ---- wire helpers ----------------------------------------------------------------------------

uint16_t Word(const Bytes& b, size_t at) {
  // Big-endian, as on the wire; a word that runs past the end of the frame reads as 0 instead of
  // past the buffer.
  return at + 1 < b.size() ? uint16_t(b[at] << 8 | b[at + 1]) : 0;
}

std::vector<uint16_t> Words(const Bytes& b, size_t at, size_t n) {
  std::vector<uint16_t> w;
  // Stops at n words or at the frame's end, whichever comes first, so a cut reply yields fewer
  // words, and TWords then treats the missing fields as not carried.
  for (size_t i = 0; i < n && at + 2 * i + 1 < b.size(); ++i) w.push_back(Word(b, at + 2 * i));
  return w;
}

std::string Range(uint16_t a, uint16_t n) {
  // Example: a = 48, n = 37 gives "48..84"; n of 0 or 1 gives just "48".
  return n <= 1 ? std::to_string(a) : std::to_string(a) + ".." + std::to_string(a + n - 1);
}

// Coils are named in hexadecimal, as the system names them (0xB000).
std::string CoilRange(uint16_t a, uint16_t n) {
  const std::string first = "0x" + IntToHex(a, 4);
  return n <= 1 ? first : first + "..0x" + IntToHex(uint16_t(a + n - 1), 4);
}

std::string ValueList(const std::vector<uint16_t>& w) {
  std::string s;
  // Lists at most eight values; 37 words show eight and then " ... (37 values)".
  for (size_t i = 0; i < w.size() && i < 8; ++i) s += (i ? " " : "") + ("0x" + IntToHex(w[i], 4));
  if (w.size() > 8) s += " ... (" + std::to_string(w.size()) + " values)";
  return s;
}

std::string Stamp(TDateTime t) {
  return FormatDateTime("dd/mm/yy hh:nn:ss.zzz", t);
}

// What the words of a named transfer say (empty when nothing beyond the name).
std::string Summary(const TBusDecoder::tNode& node, const tWhat& what, uint16_t reg,
                    const std::vector<uint16_t>& w, bool write) {
  // Nothing was carried, so there is nothing to add.
  if (w.empty()) return "";
  const TWords words(what.base, reg, w);
  if (what.status && what.fields) {
    const bool rack = node.model == eModel::m493 || node.model == eModel::m494;
    return StatusSummary(*what.fields, words, rack);
  }
  // Remote inputs come from the GirRem, Gi2Rem and Gi3Rem words, numbered from 1, 17 and 33 as in
  // the status groups.
  if (what.block && what.kind == eBlock::Remote && what.fields) {
    std::vector<std::pair<int, uint32_t>> on;
    static const char* const kRem[3] = {"GirRem", "Gi2Rem", "Gi3Rem"};
    for (int g = 0; g < 3; ++g)
      if (auto v = words.Get(*what.fields, kRem[g])) on.emplace_back(16 * g + 1, *v);
    const std::string list = Bits(on);
    return list.empty() ? "no input on" : Inputs(list, "on");
  }
  if (!what.fieldList.empty()) {
    // The map's word names in order: "SetTmo 5, ClrTmo 20".
    std::string s, names = what.fieldList;
    // k is the position of the transfer's first register in the block, and names are paired with
    // words from position k on. Example: "SetTmo,ClrTmo" with a one-word transfer at base+1
    // carrying 20 gives "ClrTmo 20".
    size_t k = size_t(reg - what.base), at = 0, i = 0;
    while (at <= names.size()) {
      const size_t comma = names.find(',', at);
      const std::string name = names.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
      if (i >= k && i - k < w.size()) s += (s.empty() ? "" : ", ") + name + " " + std::to_string(w[i - k]);
      ++i;
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
    return s;
  }
  // Both Tim and Dat must be carried to give a time stamp.
  if (what.name == "clock" && what.fields) {
    const auto tim = words.Get(*what.fields, "Tim");
    const auto dat = words.Get(*what.fields, "Dat");
    if (tim && dat) return Stamp(ZonetoDateTime(uint16_t(*dat), *tim));
    return "";
  }
  if (what.fields && what.name.rfind("descriptor of ", 0) == 0) {
    if (auto siz = words.Get(*what.fields, "Siz")) return "size " + std::to_string(*siz);
    return "";
  }
  // A single-register value is named only when the transfer starts at the area's own register.
  if (w.size() == 1 && reg == what.base) {
    const uint16_t v = w[0];
    if (what.name == "address") return "address " + std::to_string(v);
    if (what.name == "unit number") return "unit " + std::to_string(v);
    if (what.name == "boot identity") {
      // As the port window's "Boot ID:" shows it: model code and boot revision, the model.
      const std::string model = v == cVek271Bid ? "Vek272" : ModelTextOf(v);
      // Two hex digits of the model code, a dot, the boot revision, then the model text when there
      // is one.
      return IntToHex(BotModOf(v), 2) + "." + std::to_string(BotRevOf(v)) +
             (model.empty() ? "" : " " + model);
    }
    if (what.name == "application checksum") return Hex4(v);
    // The 271 gets no application number from this word, as in Learn.
    if (what.name == "application identity" && node.model != eModel::m271)
      return "application " + std::to_string(AppSofOf(v));
    // A read of the command register is shown as a signed boot state: 0xFFFF reads as -1.
    if (what.name == "command register" && !write) return "boot state " + std::to_string(int16_t(v));
    if (what.name == "command register" || what.name == "file system command" ||
        what.name == "system command") {
      // Writes to the panels' command register go through the model-filtered table; the RTU's two
      // command registers take captions from their own tables.
      if (what.name == "command register") return CommandText(node.model, v);
      for (const tDir3Cmd& c : cDir3FilCmds)
        if (c.code == v && what.name == "file system command") return c.caption;
      for (const tDir3Cmd& c : cDir3SysCmds)
        if (c.code == v && what.name == "system command") return c.caption;
      return "";
    }
  }
  if (what.name == "manufacturing date" && w.size() == 2 && reg == what.base) {
    // The date occupies two words, low word first; a value of zero means it was never set.
    const uint32_t v = uint32_t(w[0]) | uint32_t(w[1]) << 16;
    return v == 0 ? "not set" : FormatDateTime("dd/mm/yy hh:nn:ss", BasetoDateTime(v));
  }
  return "";
}

// The slot of an RTU file number.
const tRtuSlot* SlotOf(uint8_t file) {
  for (const tRtuSlot& s : cRtuSlots)
    if (s.file == file) return &s;
  // No slot has that file number.
  return nullptr;
}

}  // namespace

// Case-insensitive, and accepts either the short name or the model table's name. On failure it
// throws, listing every short name.
eModel BusModelOf(const std::string& name) {
  const std::string n = Lower(name);
  for (const tModelName& m : kNames)
    if (n == m.name || n == Lower(ModelInfo(m.model).name)) return m.model;
  std::string all;
  for (const tModelName& m : kNames) all += std::string(all.empty() ? "" : ", ") + m.name;
  throw EVekError("unknown model '" + name + "' (one of " + all + ")");
}

const char* BusModelName(eModel m) {
  for (const tModelName& n : kNames)
    if (n.model == m) return n.name;
  // Models without a short name show as "?".
  return "?";
}

void TBusDecoder::Given(const std::string& modelAt) {
  // Split at the first '@'. Both sides must be non-empty: "753@1" passes, "@1" and "753@" do not.
  const size_t at = modelAt.find('@');
  if (at == std::string::npos || at == 0 || at + 1 == modelAt.size())
    throw EVekError("'" + modelAt + "' is not MODEL@ADDRESS, such as 753@1");
  const eModel m = BusModelOf(modelAt.substr(0, at));
  int32_t node = 0;
  if (!TryStrToInt(modelAt.substr(at + 1), node) || node < 1 || node > 255)
    throw EVekError("'" + modelAt + "': the address must be 1-255");
  Given(uint8_t(node), m);
}

void TBusDecoder::Given(uint8_t node, eModel m) {
  // A given node replaces any entry at that address and starts with no application number and
  // learnt false. Because of that, a boot identity heard later replaces it, as Learn shows.
  nodes_[node] = tNode{m, -1, false};
}

const TBusDecoder::tNode* TBusDecoder::NodeOf(uint8_t node) const {
  auto it = nodes_.find(node);
  // The pointer is into the map; Decode fetches it again after Learn, since the entry may have
  // been replaced.
  return it == nodes_.end() ? nullptr : &it->second;
}

std::string TBusDecoder::Label(uint8_t node) const {
  const tNode* n = NodeOf(node);
  // "753@1" for a known node, "" for an unknown one.
  return n ? std::string(BusModelName(n->model)) + "@" + std::to_string(node) : "";
}

void TBusDecoder::Learn(uint8_t node, uint16_t reg, const std::vector<uint16_t>& w) {
  // Each word is handled by the register it came from: reg + i.
  for (size_t i = 0; i < w.size(); ++i) {
    const uint16_t r = uint16_t(reg + i), v = w[i];
    // A 271 is recognised by its whole boot value; every other model by the value's model code
    // matched against the table's fid, skipping the 271's entry.
    if (r == cRegBotReg || r == cRegBotOld) {
      std::optional<eModel> m;
      if (v == cVek271Bid) m = eModel::m271;
      for (const tModelInfo& mi : ModelTable())
        if (!m && mi.model != eModel::m271 && mi.fid == BotModOf(v)) m = mi.model;
      if (!m) continue;
      tNode& n = nodes_[node];
      // The entry is replaced when the model changed or the entry was not yet learnt. The
      // application number is kept only when the model is unchanged; otherwise it is -1 until
      // heard again.
      if (n.model != *m || !n.learnt) n = tNode{*m, n.model == *m ? n.appSof : -1, true};
    } else if (r == cRegAppReg) {
      auto it = nodes_.find(node);
      // Recorded only for a node already known and not a 271.
      if (it != nodes_.end() && it->second.model != eModel::m271) it->second.appSof = AppSofOf(v);
    } else if (r == cRegModIdf && node == cServiceNode && v >= 1 && v <= 255 && v != node) {
      // Asked at the service address every device answers, the device tells its own address:
      // what was learnt there holds there too (unless that address was given otherwise).
      auto it = nodes_.find(node);
      auto own = nodes_.find(uint8_t(v));
      if (it != nodes_.end() && (own == nodes_.end() || own->second.learnt))
        nodes_[uint8_t(v)] = it->second;
    }
  }
  // The RTU's file sizes, for the pieces of its file transfers.
  auto it = nodes_.find(node);
  if (it == nodes_.end() || it->second.model != eModel::mDir3) return;
  for (const tRtuSlot& s : cRtuSlots) {
    // lo is the index of the slot's two-word Siz at s.reg + 2, and both words must be carried.
    // Example: a 14-word read at s.reg gives lo = 2, so the size is w[2] | w[3] << 16.
    const int lo = int(s.reg) + 2 - int(reg);  // Siz, two words
    if (lo >= 0 && lo + 1 < int(w.size()))
      fileSizes_[{node, s.file}] = uint32_t(w[size_t(lo)]) | uint32_t(w[size_t(lo) + 1]) << 16;
  }
}

// Builds one line: the node's label when known, the transfer's text, then ": " and the summary
// when there is one.
std::string TBusDecoder::Decode(const tBusTx& t) {
  const Bytes& q = t.request;
  const Bytes& r = t.reply;
  // A frame heard without its request: what it says as it stands.
  if (q.size() < 4) {
    // The exception bit 0x80 is cleared, so 0x83 reads "function 0x03 reply".
    if (r.size() >= 2) return "function 0x" + IntToHex(r[1] & 0x7F, 2) + " reply";
    return "";
  }
  const uint8_t node = q[0], fn = q[1];
  // A late reply is still decoded; any other error leaves the request's text with no summary.
  const bool ok = t.error == eBusError::None || t.error == eBusError::Late;
  // Exception replies (bit 7 of the function byte set) and replies under four bytes are not
  // decoded.
  const bool good = ok && r.size() >= 4 && !(r[1] & 0x80);
  const tNode* known = NodeOf(node);
  std::string text;
  std::string summary;
  // The request's words at bytes 2 and 4. For reads these are address and count; for 0x06 the
  // second is the value, for 0x05 the on/off word, and for 0x08 the sub-function and its data.
  const uint16_t a = Word(q, 2), n = Word(q, 4);
  switch (fn) {
    case 0x01:
    case 0x02: {
      // The 7xx's remote inputs and activation requests by input number, other bits by address.
      uint16_t first = 0;
      std::string what = fn == 0x01 ? "coils " : "inputs ";
      // On a known node, the remote-input and activation ranges are numbered as inputs from 1: a =
      // cCoilRem + 4 with n = 3 reads "remote inputs 5..7".
      if (known && a >= cCoilRem && a < cCoilRem + 256)
        what = "remote inputs ", first = cCoilRem;
      else if (known && a >= cCoilAkt && a < cCoilAkt + 256)
        what = "activation requests ", first = cCoilAkt;
      text = "read " + what + (first ? Range(uint16_t(a - first + 1), n) : CoilRange(a, n));
      if (good && r.size() >= 5) {
        std::string on;
        // Bits start at byte 3, lowest bit first, and the loop keeps off the reply's last two
        // bytes, so a short reply yields fewer bits.
        for (int i = 0; i < n && size_t(3 + i / 8) + 2 < r.size(); ++i)
          if (r[size_t(3 + i / 8)] >> (i % 8) & 1)
            on += (on.empty() ? "" : ", ") + (first ? std::to_string(a - first + 1 + i)
                                                    : "0x" + IntToHex(uint16_t(a + i), 4));
        summary = on.empty() ? "all off" : "on: " + on;
      }
      break;
    }
    case 0x03:
    case 0x04: {
      std::optional<tWhat> what;
      if (known) what = Find(*known, a, n, false);
      const std::string kind = fn == 0x04 ? "input registers " : "";
      text = "read " + (what ? what->name + " " : kind) + Range(a, n) + (what ? what->piece : "");
      if (good && r.size() >= 5) {
        const std::vector<uint16_t> w = Words(r, 3, n);
        // A good reply first teaches the decoder (identity, application, file sizes), and the node
        // is then looked up again so that a model learnt from this very reply names the transfer.
        Learn(node, a, w);
        known = NodeOf(node);
        if (known && !what) what = Find(*known, a, n, false);
        if (what && known) {
          text = "read " + what->name + " " + Range(a, n) + what->piece;
          summary = Summary(*known, *what, a, w, false);
        } else if (!known) {
          summary = ValueList(w);
        }
      }
      break;
    }
    case 0x05: {
      // On when the value's high byte is non-zero, as in 0xFF00.
      const bool on = q.size() >= 6 && q[4] != 0;
      if (known && a >= cCoilRem && a < cCoilRem + 256)
        text = "write remote input " + std::to_string(a - cCoilRem + 1) + (on ? " on" : " off");
      else if (known && a >= cCoilAkt && a < cCoilAkt + 256)
        text = "activate input " + std::to_string(a - cCoilAkt + 1);
      else
        text = "write coil 0x" + IntToHex(a, 4) + (on ? " on" : " off");
      break;
    }
    case 0x06:
    case 0x10: {
      const uint16_t count = fn == 0x06 ? 1 : n;
      // A 0x06 request carries its value where 0x10 carries its count; the values of a 0x10
      // request start at byte 7, after the byte count.
      const std::vector<uint16_t> w = fn == 0x06 ? std::vector<uint16_t>{n} : Words(q, 7, count);
      std::optional<tWhat> what;
      if (known) what = Find(*known, a, count, true);
      if (count == 1 && !w.empty()) {
        text = "write " + std::to_string(a) + " = " + Hex4(w[0]);
        if (what) summary = Summary(*known, *what, a, w, true);
        // A single write shows its meaning inline, and the summary is cleared so it is not added
        // again after ": ".
        if (!summary.empty()) text += " " + summary, summary.clear();
      } else {
        text = "write " + (what ? what->name + " " : "") + Range(a, count) + (what ? what->piece : "");
        if (what)
          summary = Summary(*known, *what, a, w, true);
        else if (!known)
          summary = ValueList(w);
      }
      break;
    }
    case 0x08:
      text = a == 0 ? "echo " + Hex4(n) : "diagnostic sub-function " + std::to_string(a);
      // Sub-function 0 echoes its data word, which sits at reply bytes 4-5, hence the eight-byte
      // minimum.
      if (good && a == 0 && r.size() >= 8) summary = "returned " + Hex4(Word(r, 4));
      break;
    case 0x0F:
      text = "write coils " + CoilRange(a, n);
      break;
    case 0x14:
    case 0x15: {
      const bool read = fn == 0x14;
      const uint8_t type = q.size() > 3 ? q[3] : 0;
      // Type 4: file byte, 16-bit address, byte count. An address divisible by the count is a
      // numbered piece: at 128 with count 64 is piece 3.
      if (type == 4 && q.size() >= 10) {
        // The panels' files: file, 16-bit address, count.
        const uint8_t f = q[4], cnt = q[7];
        const uint16_t at = Word(q, 5);
        text = std::string(read ? "read" : "write") + " file record " + std::to_string(f);
        if (cnt && at % cnt == 0)
          text += " piece " + std::to_string(at / cnt + 1);
        else
          text += " at " + std::to_string(at);
        text += " (" + std::to_string(cnt) + " bytes)";
      } else if (type == 5 && q.size() >= 11 && known && known->model == eModel::m494 && read) {
        // On a 494, a type-5 read carries a 32-bit entry number at bytes 4-7; byte 3 of the reply
        // gives the byte count returned.
        const uint32_t seq = uint32_t(q[4]) << 24 | uint32_t(q[5]) << 16 | uint32_t(q[6]) << 8 | q[7];
        text = "read event log from entry " + std::to_string(seq);
        if (good && r.size() >= 6) summary = std::to_string(r[3]) + " bytes";
      } else if (type == 5 && q.size() >= 11) {
        // Type 5 otherwise: file byte, 24-bit address, byte count; on the RTU the file is named by
        // its slot.
        const uint8_t f = q[4], cnt = q[8];
        const uint32_t at = uint32_t(q[5]) << 16 | uint32_t(q[6]) << 8 | q[7];
        const tRtuSlot* s = known && known->model == eModel::mDir3 ? SlotOf(f) : nullptr;
        text = std::string(read ? "read" : "write") + " file " +
               (s ? std::string(s->name) : "record " + std::to_string(f));
        if (cnt && at % cnt == 0) {
          text += " piece " + std::to_string(at / cnt + 1);
          auto size = fileSizes_.find({node, f});
          if (size != fileSizes_.end() && size->second > 0)
            text += " of " + std::to_string((size->second + cnt - 1) / cnt);
        } else {
          text += " at " + std::to_string(at);
        }
        text += " (" + std::to_string(cnt) + " bytes)";
        // A good write reply reports in byte 9 the count of bytes taken.
        if (good && !read && r.size() >= 12) summary = std::to_string(r[9]) + " bytes taken";
      } else {
        text = std::string(read ? "read" : "write") + " file record";
      }
      break;
    }
    default:
      text = "function 0x" + IntToHex(fn, 2);
      break;
  }
  if (t.broadcast) text += " (broadcast)";
  if (!summary.empty()) text += ": " + summary;
  const std::string label = Label(node);
  // Transfers to unknown nodes carry no label.
  return label.empty() ? text : label + " " + text;
}

}  // namespace vek
