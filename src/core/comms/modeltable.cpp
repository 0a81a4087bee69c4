/*
 * Turns the identification registers a device reports into display texts: family and model from
 * the boot register, application and revision from the application register, and the launcher tab
 * to open. Functions named after a family pick its lookup table and fallbacks; ModelTextOf,
 * AplicTextOf and LauncherTab dispatch on the boot register's low byte, which holds the family
 * code, and use its high byte as the boot revision. Most application texts read the revision from
 * the high byte of the application register. Where a family shows a checksum, it is read through
 * the optional tCrcReader callback and appended to the text.
 */
#include "comms/modeltable.h"

#include <map>

#include "common/basics.h"

namespace vek {

namespace {

using tTexts = std::map<int, std::string>;

// The reader is called only when one is given, and its value is used only when it returns true;
// otherwise no checksum text is added. For example, v = 0x1A2B gives " CRC=$" followed by
// IntToHex(0x1A2B, 4).
std::string Crc(const tCrcReader& crc) {
  uint16_t v = 0;
  if (crc && crc(v)) return " CRC=$" + IntToHex(v, 4);
  return "";
}

// The common shape of the revision tables keyed on the application revision: " <empty>"
// without an application, "<unknown>" for a revision not listed, the checksum after both.
std::string SoftText(const tTexts& t, uint16_t appReg, const tCrcReader& crc) {
  // A register of 0 means no application is loaded, but the checksum is still appended.
  if (appReg == 0) return " <empty>" + Crc(crc);
  // Only the high byte selects the revision, so for example 0x0705 and 0x07FF both look up
  // revision 7.
  const auto it = t.find(appReg >> 8);
  return (it == t.end() ? std::string("<unknown>") : it->second) + Crc(crc);
}

// ---- revision tables ----------------------------------------------------------------------

const tTexts k271 = {
    {0x4001, "MX prototype 1, 16 inputs fixed sequence A"},
    {0x4002, "MX prototype 2, selectable sequences"},
    {0x4003, "MX prototype 3, relay outputs"},
    {0x4104, "MX release 4, first series firmware"},
    {0x4105, "MX release 5, buzzer silence interlock"},
    {0x4106, "MX release 6, input inversion"},
    {0x4107, "MX release 7, remote keys"},
    {0x4108, "MX release 8, automatic reset"},
    {0x4109, "MX release 9, Modbus address setting"},
    {0x4110, "MX release 10, dimmer"},
    {0x4111, "MX release 11, delayed input groups"},
    {0x4112, "MX release 12, EEPROM state flags"},
    {0x4113, "MX release 13, event log"},
    {0x4114, "MX release 14, boot loader support"},
};

// Keyed on the application register's high byte, which Vek382soft uses for its lookup.
const tTexts k382 = {{17, "SX application R17, 16 inputs ISA-18.1"}};

// Shared by the three 7xx families through Vek7XXsoft and SoftText, keyed on the application
// register's high byte; revisions 10 to 19 and 21 to 39 have no entry and show "<unknown>".
const tTexts k7xx = {
    {1, "R1 first series, ISA-18.1 sequences"},
    {2, "R2 relay groups"},
    {3, "R3 silence interlock"},
    {4, "R4 remote keys"},
    {5, "R5 automatic reset"},
    {6, "R6 input inversion"},
    {7, "R7 dimmer"},
    {8, "R8 delayed input groups"},
    {9, "R9 event log with clock"},
    {20, "R20 EX variant"},
    {40, "R40 DX variant"},
};

const tTexts k493 = {
    {1, "Karv5 R1 first series"},      {2, "Karv5 R2 module bus"},  {3, "Karv5 R3 watchdog"},
    {4, "Karv5 R4 clock sync"},        {5, "Karv5 R5 event log"},   {6, "Karv5 R6 redundant link"},
    {7, "Karv5 R7 remote keys"},       {8, "Karv5 R8 diagnostics"}, {9, "Karv5 R9 module firmware"},
    {10, "Karv5 R10 service release"},
};

const tTexts k494 = {
    {1, "Loma60 R1 first series, 48 inputs"},
    {2, "Loma60 R2 input filters"},
    {3, "Loma60 R3 sequence of events"},
    {4, "Loma60 R4 time sync"},
    {5, "Loma60 R5 event erase"},
    {6, "Loma60 R6 service release"},
};

// Takes the application revision (the high byte) and returns an empty string for revisions it does
// not know, for example 13 or anything above 34. The ranges 8–11 and 29–32 are tested before the
// exact cases, and 14–28 after them, so 20 gives "Dorn9000 R20 maintenance release".
std::string Dir3Entry(int sof) {
  if (sof >= 8 && sof <= 11) return "Dorn9000 R8-11 file system";
  if (sof >= 29 && sof <= 32) return "Dorn9000 R29-32 module bus";
  switch (sof) {
    case 4:
      return "Dorn9000 R4 first series";
    case 5:
      return "Dorn9000 R5 Modbus-TCP";
    case 6:
      return "Dorn9000 R6 network settings";
    case 7:
      return "Dorn9000 R7 event log";
    case 12:
      return "Dorn9000 R12 application files";
    case 33:
      return "Dorn9000 R33 module firmware";
    case 34:
      return "Dorn9000 R34 service release";
    default:
      break;
  }
  if (sof >= 14 && sof <= 28) return "Dorn9000 R" + std::to_string(sof) + " maintenance release";
  return "";
}

// ---- production descriptions (272, 381, 383, 384) ----------------------------------------

const tTexts k384Model = {
    {101, "Vek384-SX R1 ATmega1284 36 analogue inputs"},
    {120, "Vek384-EX R1 ATmega1284 extended range"},
    {140, "Vek384-DX R1 ATmega1284 dual supply"},
    {190, "Vek384-PX R0 pilot series"},
};
// The *Aplic tables are keyed on the application register's high byte through AplicText. The
// *Model tables are keyed on the boot revision through ModelText.
const tTexts k384Aplic = {
    {1, "Pilot application, single input range"},
    {2, "SX application, calibrated input ranges"},
    {20, "EX application, extended range"},
    {40, "DX application, dual supply"},
};

const tTexts k383Model = {
    {101, "Vek383-SX R1 24 inputs"}, {102, "Vek383-SX R2 24 inputs"},
    {103, "Vek383-SX R3 24 inputs"}, {104, "Vek383-SX R4 24 inputs"},
    {105, "Vek383-SX R5 24 inputs"}, {120, "Vek383-EX R1 24 inputs"},
    {140, "Vek383-DX R1 24 inputs"},
};
const tTexts k383Aplic = {
    {1, "R1 first series"},     {2, "R2 relay groups"},         {3, "R3 silence interlock"},
    {4, "R4 remote keys"},      {5, "R5 automatic reset"},      {6, "R6 input inversion"},
    {7, "R7 dimmer"},           {8, "R8 delayed input groups"}, {9, "R9 event log"},
    {10, "R10 clock"},          {11, "R11 service release"},    {20, "R20 EX application"},
    {40, "R40 DX application"},
};

const tTexts k381Model = {
    {20, "Vek381-EX R0 8 inputs"},  {40, "Vek381-DX R0 8 inputs"},  {101, "Vek381-SX R1 8 inputs"},
    {102, "Vek381-SX R2 8 inputs"}, {103, "Vek381-SX R3 8 inputs"}, {104, "Vek381-SX R4 8 inputs"},
    {105, "Vek381-SX R5 8 inputs"},
};
const tTexts k381Aplic = {
    {1, "R1 first series"},
    {2, "R2 relay groups"},
    {3, "R3 silence interlock"},
    {4, "R4 remote keys"},
    {5, "R5 automatic reset"},
    {6, "R6 input inversion"},
    {7, "R7 dimmer"},
    {8, "R8 delayed input groups"},
    {9, "R9 event log"},
    {10, "R10 clock"},
    {11, "R11 service release"},
    {14, "R14 boot 104 release"},
    {16, "R16 boot 105 release"},
    {20, "R20 EX application"},
    {22, "R22 EX application, new boot"},
    {40, "R40 DX application"},
    {42, "R42 DX application, new boot"},
};

const tTexts k272Model = {
    {1, "Vek272-MX R0 16 inputs"},   {20, "Vek272-EX R0 16 inputs"},
    {40, "Vek272-DX R0 16 inputs"},  {101, "Vek272-MX R1 16 inputs"},
    {102, "Vek272-MX R2 16 inputs"}, {103, "Vek272-MX R3 16 inputs"},
    {104, "Vek272-MX R4 16 inputs"}, {105, "Vek272-MX R5 16 inputs"},
    {142, "Vek272-DX R2 16 inputs"}, {145, "Vek272-DX R5 16 inputs"},
};
const tTexts k272Aplic = {
    {1, "R1 first series"},
    {2, "R2 relay groups"},
    {3, "R3 silence interlock"},
    {4, "R4 remote keys"},
    {5, "R5 automatic reset"},
    {6, "R6 input inversion"},
    {7, "R7 dimmer"},
    {8, "R8 delayed input groups"},
    {9, "R9 event log"},
    {10, "R10 clock"},
    {12, "R12 boot 104 release"},
    {15, "R15 boot 105 release"},
    {20, "R20 EX application"},
    {22, "R22 EX application, new boot"},
    {40, "R40 DX application"},
    {42, "R42 DX application, new boot"},
    {43, "R43 DX application, clock sync"},
};

// The 7xx panels tell their variant by the boot revision.
std::string Variant(const std::string& head, uint8_t botRev) {
  // Only 140 and 120 name another variant; every other boot revision, including 0, is shown as
  // -MX.
  if (botRev == 140) return head + "-DX";
  if (botRev == 120) return head + "-EX";
  return head + "-MX";
}

}  // namespace

// Unlike the other tables, k271 is searched with the whole 16-bit register. When there is no exact
// entry, the high byte picks the fallback: 0x4115 gives "Unexpected Application", 0x40FF gives "MX
// Prototype Unknown", and any other high byte gives "". No checksum is ever appended here.
std::string Vek272soft(uint16_t appReg) {
  const auto it = k271.find(appReg);
  if (it != k271.end()) return it->second;
  if ((appReg >> 8) == 0x40) return "MX Prototype Unknown";
  if ((appReg >> 8) == 0x41) return "Unexpected Application";
  return "";
}

std::string Vek382soft(uint16_t appReg, const tCrcReader& crc) {
  // An empty application still shows the checksum, just as in SoftText.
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

std::string Dir3soft(uint16_t appReg) {
  // No checksum is shown for this family, empty or not.
  if (appReg == 0) return " <empty>";
  const std::string s = Dir3Entry(appReg >> 8);
  return s.empty() ? "<unknown>" : s;
}

std::string ModelText(uint8_t model, uint8_t botRev) {
  const tTexts* t = nullptr;
  std::string fallback;
  // Only these four families have model tables; any other family code gives "" at once, without a
  // lookup.
  switch (model) {
    case cVek384Fid:
      t = &k384Model;
      fallback = "Vek384 <unknown>";
      break;
    case cVek383Fid:
      t = &k383Model;
      fallback = "Vek383 <unknown>";
      break;
    case cVek381Fid:
      t = &k381Model;
      fallback = "Vek381-SX <generic>";
      break;
    case cVek272Fid:
      t = &k272Model;
      fallback = "Vek272-MX <generic>";
      break;
    default:
      return "";
  }
  // The lookup uses the boot revision. For example, family 381 with revision 106 has no entry and
  // falls back to "Vek381-SX <generic>".
  const auto it = t->find(botRev);
  return it == t->end() ? fallback : it->second;
}

std::string AplicText(uint8_t model, uint16_t appReg, const tCrcReader& crc) {
  const tTexts* t = nullptr;
  switch (model) {
    case cVek384Fid:
      t = &k384Aplic;
      break;
    case cVek383Fid:
      t = &k383Aplic;
      break;
    case cVek381Fid:
      t = &k381Aplic;
      break;
    case cVek272Fid:
      t = &k272Aplic;
      break;
    default:
      return "";
  }
  // The texts differ by family: 381 shows "<empty>" with no leading space, while the other three
  // start with a space; all of them add the checksum.
  if (appReg == 0) return (model == cVek381Fid ? "<empty>" : " <empty>") + Crc(crc);
  const auto it = t->find(appReg >> 8);
  // For an unlisted revision, 272 shows "<unknown>" without a checksum; 381, 383 and 384 append
  // it.
  if (it == t->end()) return model == cVek272Fid ? "<unknown>" : "<unknown>" + Crc(crc);
  return it->second + Crc(crc);
}

std::string ModelTextOf(uint16_t botReg) {
  // The low byte selects the family and the high byte is passed on as the boot revision.
  const uint8_t mod = botReg & 0xFF, rev = botReg >> 8;
  switch (mod) {
    case cVek272Fid:
    case cVek383Fid:
    case cVek384Fid:
    case cVek381Fid:
      return ModelText(mod, rev);
    case cVek382Fid:
      // For 382 only boot revision 105 has a model text of its own.
      return rev == 105 ? "Vek382-SX R5.N104.5Q43" : "Vek382-SX <generic>";
    case cDir3Fid:
      return "Dorn9000";
    case cVek493Fid:
      return "Karv55";
    case cVek494Fid:
      return "Loma60";
    case cVek752Fid:
      return Variant("Vek752", rev);
    case cVek751Fid:
      return Variant("Vek751", rev);
    case cVek753Fid:
      return Variant("Vek753", rev);
    default:
      return "";
  }
}

std::string AplicTextOf(uint16_t botReg, uint16_t appReg, const tCrcReader& crc) {
  // This value is compared against the whole boot register before the family byte is looked at, so
  // it gets no application text at all.
  if (botReg == cVek271Bid) return "";
  switch (uint8_t(botReg & 0xFF)) {
    case cVek272Fid:
    case cVek383Fid:
    case cVek384Fid:
    case cVek381Fid:
      return AplicText(uint8_t(botReg & 0xFF), appReg, crc);
    case cVek382Fid:
      return Vek382soft(appReg, crc);
    case cDir3Fid:
      return Dir3soft(appReg);
    case cVek493Fid:
      return Vek493soft(appReg, crc);
    case cVek494Fid:
      return Vek494soft(appReg, crc);
    case cVek752Fid:
    case cVek751Fid:
    case cVek753Fid:
      return Vek7XXsoft(appReg, crc);
    default:
      return "";
  }
}

// The same whole-register value opens the "Vek272" tab, while family code cVek272Fid opens
// "Vek272v2"; unknown families open "About".
std::string LauncherTab(uint16_t botReg) {
  if (botReg == cVek271Bid) return "Vek272";
  switch (uint8_t(botReg & 0xFF)) {
    case cVek272Fid:
      return "Vek272v2";
    case cVek382Fid:
      return "Vek382";
    case cVek383Fid:
      return "Vek383";
    case cVek384Fid:
      return "Vek384";
    case cVek381Fid:
      return "Vek381";
    case cDir3Fid:
      return "Dorn9";
    case cVek493Fid:
      return "Karv5";
    case cVek494Fid:
      return "Loma60";
    case cVek752Fid:
      return "Vek752";
    case cVek751Fid:
      return "Vek751";
    case cVek753Fid:
      return "Vek753";
    default:
      return "About";
  }
}

}  // namespace vek
