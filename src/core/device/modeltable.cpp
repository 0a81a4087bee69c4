/*
 * Turns a boot identity and an application register into the texts detection shows, and picks the
 * launcher tab. The low byte of the boot identity selects a row of cModelRows. That row's model
 * function describes the high byte (the boot revision), and its aplic function looks up the
 * application register's high byte in a per-model map. The four production models share ModelText
 * and AplicText, which find each model's tables and its empty and unknown quirks through
 * kProdTexts. The 7xx, 493 and 494 tables share SoftText. The checksum is read through the
 * tCrcReader only where a table appends it.
 */
#include "device/modeltable.h"

#include <array>
#include <map>

#include "common/basics.h"

namespace vek {

namespace {

using tTexts = std::map<int, std::string>;

// The suffix is added only when a reader is given and reports success; a checksum of 0x0457 gives
// " CRC=$0457". A missing reader or a failed read gives "", so the text simply ends without a
// checksum.
std::string Crc(const tCrcReader& crc) {
  uint16_t v = 0;
  if (crc && crc(v)) return " CRC=$" + IntToHex(v, 4);
  return "";
}

// The common shape of the revision tables keyed on the application revision: " <empty>"
// without an application, "<unknown>" for a revision not listed, the checksum after both.
std::string SoftText(const tTexts& t, uint16_t appReg, const tCrcReader& crc) {
  // An application register of 0 means no application; the checksum is still asked for and
  // appended.
  if (appReg == 0) return " <empty>" + Crc(crc);
  // Keyed on the high byte only, so 0x0700 and 0x07FF both look up release 7.
  const auto it = t.find(appReg >> 8);
  return (it == t.end() ? std::string("<unknown>") : it->second) + Crc(crc);
}

// ---- revision tables ----------------------------------------------------------------------
// The texts name the release and, where the boot loaders tell it, which boot revisions take
// it, so that a technician sees at once whether an upload will be accepted.

const tTexts k271 = {
    {0x4001, "MX prototype 1"}, {0x4002, "MX prototype 2"}, {0x4003, "MX prototype 3"},
    {0x4104, "MX release 4"},   {0x4105, "MX release 5"},   {0x4106, "MX release 6"},
    {0x4107, "MX release 7"},   {0x4108, "MX release 8"},   {0x4109, "MX release 9"},
    {0x4110, "MX release 10"},  {0x4111, "MX release 11"},  {0x4112, "MX release 12"},
    {0x4113, "MX release 13"},  {0x4114, "MX release 14"},
};

// A single entry, keyed on the high byte like the tables that follow.
const tTexts k382 = {{17, "SX release 17 for boot 105"}};

const tTexts k7xx = {
    {1, "Release 1"}, {2, "Release 2"},      {3, "Release 3"},      {4, "Release 4"},
    {5, "Release 5"}, {6, "Release 6"},      {7, "Release 7"},      {8, "Release 8"},
    {9, "Release 9"}, {20, "EX release 20"}, {40, "DX release 40"},
};

const tTexts k493 = {
    {1, "Karv5 release 1"},   {2, "Karv5 release 2"}, {3, "Karv5 release 3"},
    {4, "Karv5 release 4"},   {5, "Karv5 release 5"}, {6, "Karv5 release 6"},
    {7, "Karv5 release 7"},   {8, "Karv5 release 8"}, {9, "Karv5 release 9"},
    {10, "Karv5 release 10"},
};

const tTexts k494 = {
    {1, "Loma60 release 1"}, {2, "Loma60 release 2"}, {3, "Loma60 release 3"},
    {4, "Loma60 release 4"}, {5, "Loma60 release 5"}, {6, "Loma60 release 6"},
};

// Ranges 8-11 and 29-32 share one text each. Revisions 4-7, 12, 14-28, 33 and 34 get their own
// number. Anything else, such as 13, 0-3 or anything above 34, gives "", which Dir3soft turns into
// "<unknown>".
std::string Dir3Entry(int sof) {
  if (sof >= 8 && sof <= 11) return "Dorn9000 release 8-11";
  if (sof >= 29 && sof <= 32) return "Dorn9000 release 29-32";
  if ((sof >= 4 && sof <= 7) || sof == 12 || (sof >= 14 && sof <= 28) || sof == 33 || sof == 34)
    return "Dorn9000 release " + std::to_string(sof);
  return "";
}

// ---- production descriptions (272, 381, 383, 384) ----------------------------------------
// Model texts: variant letters and board revision, starting with the model name (which
// VekModel takes up to the first comma, so the texts carry none). Application texts: the
// release and the boot revisions that accept it.

const tTexts k384Model = {
    {101, "Vek384-SX board R1 boot 101"},
    {120, "Vek384-EX board R1 boot 120"},
    {140, "Vek384-DX board R1 boot 140"},
    {190, "Vek384-PX prototype board boot 190"},
};
const tTexts k384Aplic = {
    {1, "Prototype release 1 for boot 190"},
    {2, "SX release 2 for boot 101"},
    {20, "EX release 20"},
    {40, "DX release 40"},
};

const tTexts k383Model = {
    {101, "Vek383-SX board R1 boot 101"}, {102, "Vek383-SX board R2 boot 102"},
    {103, "Vek383-SX board R3 boot 103"}, {104, "Vek383-SX board R4 boot 104"},
    {105, "Vek383-SX board R5 boot 105"}, {120, "Vek383-EX board boot 120"},
    {140, "Vek383-DX board boot 140"},
};
const tTexts k383Aplic = {
    {1, "Release 1 for boot 101"},      {2, "Release 2 for boot 101"},
    {3, "Release 3 for boot 101"},      {4, "Release 4 for boot 101"},
    {5, "Release 5 for boot 101"},      {6, "Release 6 for boot 102"},
    {7, "Release 7 for boot 102"},      {8, "Release 8 for boot 102"},
    {9, "Release 9 for boot 103"},      {10, "Release 10 for boot 104"},
    {11, "Release 11 for boot 103"},    {20, "EX release 20 for boot 120"},
    {40, "DX release 40 for boot 140"},
};

const tTexts k381Model = {
    {20, "Vek381-EX first board boot 20"}, {40, "Vek381-DX first board boot 40"},
    {101, "Vek381-SX board R1 boot 101"},  {102, "Vek381-SX board R2 boot 102"},
    {103, "Vek381-SX board R3 boot 103"},  {104, "Vek381-SX board R4 boot 104"},
    {105, "Vek381-SX board R5 boot 105"},
};
const tTexts k381Aplic = {
    {1, "Release 1 for boot 1"},        {2, "Release 2 for boot 1"},
    {3, "Release 3 for boot 1"},        {4, "Release 4 for boot 1"},
    {5, "Release 5 for boot 1"},        {6, "Release 6 for boot 1"},
    {7, "Release 7 for boot 1"},        {8, "Release 8 for boot 1"},
    {9, "Release 9 for boot 101/102"},  {10, "Release 10 for boot 103"},
    {11, "Release 11 for boot 102"},    {14, "Release 14 for boot 104"},
    {16, "Release 16 for boot 105"},    {20, "EX release 20 for boot 1/20"},
    {22, "EX release 22 for boot 102"}, {40, "DX release 40 for boot 1/40"},
    {42, "DX release 42 for boot 102"},
};

const tTexts k272Model = {
    {1, "Vek272-MX first board boot 1"},   {20, "Vek272-EX first board boot 20"},
    {40, "Vek272-DX first board boot 40"}, {101, "Vek272-MX board R1 boot 101"},
    {102, "Vek272-MX board R2 boot 102"},  {103, "Vek272-MX board R3 boot 103"},
    {104, "Vek272-MX board R4 boot 104"},  {105, "Vek272-MX board R5 boot 105"},
    {142, "Vek272-DX board R2 boot 142"},  {145, "Vek272-DX board R5 boot 145"},
};
const tTexts k272Aplic = {
    {1, "Release 1 for boot 1"},
    {2, "Release 2 for boot 1"},
    {3, "Release 3 for boot 1"},
    {4, "Release 4 for boot 1"},
    {5, "Release 5 for boot 1"},
    {6, "Release 6 for boot 1"},
    {7, "Release 7 for boot 1"},
    {8, "Release 8 for boot 1"},
    {9, "Release 9 for boot 101/102"},
    {10, "Release 10 for boot 103"},
    {12, "Release 12 for boot 104"},
    {15, "Release 15 for boot 105"},
    {20, "EX release 20 for boot 1"},
    {22, "EX release 22 for boot 102"},
    {40, "DX release 40 for boot 1/40"},
    {42, "DX release 42 for boot 102/142"},
    {43, "DX release 43"},
};

// The 7xx panels tell their variant by the boot revision.
std::string Variant(const std::string& head, uint8_t botRev) {
  // Only 140 and 120 name a variant; every other boot revision, listed or not, reads as MX. For
  // example, Variant("Vek752", 120) gives "Vek752-EX".
  if (botRev == 140) return head + "-DX";
  if (botRev == 120) return head + "-EX";
  return head + "-MX";
}

}  // namespace

// Unlike the other tables, this one is keyed on the whole 16-bit word and never reads a checksum.
// 0x4105 gives "MX release 5". An unlisted 0x40xx gives "MX Prototype Unknown", an unlisted 0x41xx
// gives "Unexpected Application", and anything else, 0 included, gives "".
std::string Vek272soft(uint16_t appReg) {
  const auto it = k271.find(appReg);
  if (it != k271.end()) return it->second;
  if ((appReg >> 8) == 0x40) return "MX Prototype Unknown";
  if ((appReg >> 8) == 0x41) return "Unexpected Application";
  return "";
}

std::string Vek382soft(uint16_t appReg, const tCrcReader& crc) {
  if (appReg == 0) return " <empty>" + Crc(crc);
  const auto it = k382.find(appReg >> 8);
  // An application this boot loader was not made for: its checksum means nothing.
  if (it == k382.end()) return "<unknown>";
  return it->second + Crc(crc);
}

std::string Vek7XXsoft(uint16_t appReg, const tCrcReader& crc) {
  return SoftText(k7xx, appReg, crc);
}
std::string Vek493soft(uint16_t appReg, const tCrcReader& crc) {
  return SoftText(k493, appReg, crc);
}
std::string Vek494soft(uint16_t appReg, const tCrcReader& crc) {
  return SoftText(k494, appReg, crc);
}

// Reads no checksum. 0 gives " <empty>", and 0x0900 goes through Dir3Entry(9) to "Dorn9000 release
// 8-11".
std::string Dir3soft(uint16_t appReg) {
  if (appReg == 0) return " <empty>";
  const std::string s = Dir3Entry(appReg >> 8);
  return s.empty() ? "<unknown>" : s;
}

namespace {

// The production windows' descriptions of the four models that have them: hardware by boot
// revision, application by application revision, each with its own quirks of the empty and
// the unknown case.
struct tProdTexts {
  // Matched against the model code by ProdTextsOf; modelFallback is shown for a boot revision
  // missing from the model table.
  uint8_t code;
  const tTexts* model;
  const char* modelFallback;
  const tTexts* aplic;
  const char* empty;    // text without an application (the checksum follows)
  bool crcWhenUnknown;  // an unknown application still shows its checksum
};

// The quirks differ per model: 381's empty text has no leading space, only 272 drops the checksum
// for an unknown application, and the fallbacks read either "<unknown>" or "<generic>".
const tProdTexts kProdTexts[] = {
    {cVek384Fid, &k384Model, "Vek384 <unknown>", &k384Aplic, " <empty>", true},
    {cVek383Fid, &k383Model, "Vek383 <unknown>", &k383Aplic, " <empty>", true},
    {cVek381Fid, &k381Model, "Vek381-SX <generic>", &k381Aplic, "<empty>", true},
    {cVek272Fid, &k272Model, "Vek272-MX <generic>", &k272Aplic, " <empty>", false},
};

// Linear search over the four entries; nullptr for any other model code, which makes ModelText and
// AplicText return "".
const tProdTexts* ProdTextsOf(uint8_t model) {
  for (const tProdTexts& t : kProdTexts)
    if (t.code == model) return &t;
  return nullptr;
}

}  // namespace

// ModelText(cVek383Fid, 103) gives "Vek383-SX board R3 boot 103", while an unlisted revision such
// as 110 gives "Vek383 <unknown>".
std::string ModelText(uint8_t model, uint8_t botRev) {
  const tProdTexts* t = ProdTextsOf(model);
  if (!t) return "";
  const auto it = t->model->find(botRev);
  return it == t->model->end() ? t->modelFallback : it->second;
}

// For model 272, 0x2A00 looks up 42 and gives "DX release 42 for boot 102/142" plus the checksum.
// 0x0B00 looks up 11, which the 272 table lacks, so the result is "<unknown>" without reading the
// checksum. For 383 the same value gives "Release 11 for boot 103".
std::string AplicText(uint8_t model, uint16_t appReg, const tCrcReader& crc) {
  const tProdTexts* t = ProdTextsOf(model);
  if (!t) return "";
  if (appReg == 0) return t->empty + Crc(crc);
  const auto it = t->aplic->find(appReg >> 8);
  if (it == t->aplic->end()) return t->crcWhenUnknown ? "<unknown>" + Crc(crc) : "<unknown>";
  return it->second + Crc(crc);
}

// One row per model code: what detection shows and which launcher tab belongs to it.
const std::array<tModelRow, 11> cModelRows = {{
    {cVek272Fid, "Vek272v2", [](uint8_t rev) { return ModelText(cVek272Fid, rev); },
     [](uint16_t app, const tCrcReader& crc) { return AplicText(cVek272Fid, app, crc); }},
    {cVek382Fid, "Vek382",
     [](uint8_t rev) {
       // The 382 model text depends only on whether the boot revision is 105.
       return std::string(rev == 105 ? "Vek382-SX R5.N104.5Q43" : "Vek382-SX <generic>");
     },
     Vek382soft},
    {cVek383Fid, "Vek383", [](uint8_t rev) { return ModelText(cVek383Fid, rev); },
     [](uint16_t app, const tCrcReader& crc) { return AplicText(cVek383Fid, app, crc); }},
    {cVek384Fid, "Vek384", [](uint8_t rev) { return ModelText(cVek384Fid, rev); },
     [](uint16_t app, const tCrcReader& crc) { return AplicText(cVek384Fid, app, crc); }},
    {cVek381Fid, "Vek381", [](uint8_t rev) { return ModelText(cVek381Fid, rev); },
     [](uint16_t app, const tCrcReader& crc) { return AplicText(cVek381Fid, app, crc); }},
    {cDir3Fid, "Dorn9", [](uint8_t) { return std::string("Dorn9000"); },
     [](uint16_t app, const tCrcReader&) { return Dir3soft(app); }},
    {cVek493Fid, "Karv5", [](uint8_t) { return std::string("Karv55"); }, Vek493soft},
    {cVek494Fid, "Loma60", [](uint8_t) { return std::string("Loma60"); }, Vek494soft},
    {cVek752Fid, "Vek752", [](uint8_t rev) { return Variant("Vek752", rev); }, Vek7XXsoft},
    {cVek751Fid, "Vek751", [](uint8_t rev) { return Variant("Vek751", rev); }, Vek7XXsoft},
    {cVek753Fid, "Vek753", [](uint8_t rev) { return Variant("Vek753", rev); }, Vek7XXsoft},
}};

// Linear scan of the eleven rows; the first row whose code matches is returned, and nullptr when
// none does.
const tModelRow* ModelRowOf(uint8_t code) {
  for (const tModelRow& r : cModelRows)
    if (r.code == code) return &r;
  return nullptr;
}

// 0x6554 has low byte 84 (Vek383) and high byte 101, giving "Vek383-SX board R1 boot 101". An
// unknown low byte gives "".
std::string ModelTextOf(uint16_t botReg) {
  const tModelRow* r = ModelRowOf(uint8_t(botReg & 0xFF));
  return r ? r->model(uint8_t(botReg >> 8)) : "";
}

std::string AplicTextOf(uint16_t botReg, uint16_t appReg, const tCrcReader& crc) {
  // The 271 identity is compared as a whole word before its low byte is used. Its low byte, 0x16 =
  // 22, matches no row, so the result here is "" either way.
  if (botReg == cVek271Bid) return "";
  const tModelRow* r = ModelRowOf(uint8_t(botReg & 0xFF));
  return r ? r->aplic(appReg, crc) : "";
}

std::string LauncherTab(uint16_t botReg) {
  // Without this check the 271 identity would fall through to "About", because its low byte
  // matches no row.
  if (botReg == cVek271Bid) return "Vek272";
  const tModelRow* r = ModelRowOf(uint8_t(botReg & 0xFF));
  return r ? r->tab : "About";
}

}  // namespace vek
