/*
 * TDetector identifies a device by reading its identity registers through ops_, connecting through
 * link_ when needed, and fills its text fields through Show, which calls Changed after each one.
 * Detector runs the steps in order: boot identity, application id and CRC, model, segment size,
 * boot state, then Step10. IdentRead records each failed read in Misses, marking exception replies
 * as absent, which LostReads, LostText and RequireFields report. Discovery retries Detector for
 * 1.5 s, FindAPP waits for the application to run, and AutoDetection tries every port and speed
 * until Detector succeeds.
 */
#include "device/detect.h"

#include <cctype>
#include <exception>
#include <utility>

#include "common/basics.h"
#include "common/errors.h"
#include "comms/master.h"
#include "device/modeltable.h"

namespace vek {

// Codes not listed, including -7 to -11 and positive values, give "Undefined Result".
std::string BootText(int32_t state) {
  switch (state) {
    case 0:
      return "Application Running";
    case -1:
      return "Bootloader ready";
    case -2:
      return "Application Crc Mismatch";
    case -3:
      return "Invalid Command State";
    case -4:
      return "Segment Range Failure";
    case -5:
      return "Boot Programming Mode";
    case -6:
      return "Erasure Mode";
    case -12:
      return "Erasure Entry";
    case -13:
      return "Restart Boot Test";
    case -14:
      return "Slave Program Entry";
    case -15:
      return "Reset Cpu";
    default:
      return "Undefined Result";
  }
}

std::string VekModelOf(const std::string& bootId) {
  // From "Vek" up to the next comma: "Boot, Vek384, x" gives "Vek384"; no "Vek" gives an empty
  // text.
  const size_t p = bootId.find("Vek");
  if (p == std::string::npos) return "";
  const size_t e = bootId.find(',', p);
  return bootId.substr(p, e == std::string::npos ? std::string::npos : e - p);
}

bool IsExceptionReply(const std::string& error) {
  // Codes 1 to 4 each have their own text and must match it exactly.
  for (uint8_t code = 1; code <= 4; ++code)
    if (error == ModbusExceptionText(code)) return true;
  // Codes without a text of their own: "Modbus, Unknown Error=$" and the code.
  const std::string other = ModbusExceptionText(0);
  // Compares against the code-0 text less its last two characters, so the text of any other code
  // matches as a prefix.
  return error.rfind(other.substr(0, other.size() - 2), 0) == 0;
}

std::vector<tIdentMiss> TDetector::LostReads() const {
  std::vector<tIdentMiss> v;
  // Absent entries came from exception replies and are not counted as lost.
  for (const tIdentMiss& m : Misses)
    if (!m.absent) v.push_back(m);
  return v;
}

// Raises the recorded error of the first lost read among the named fields; absent reads never
// raise.
void TDetector::RequireFields(std::initializer_list<const char*> fields) const {
  for (const tIdentMiss& m : LostReads())
    for (const char* f : fields)
      if (m.field == f) throw EVekError(m.error);
}

// Consecutive fields with the same error share one clause: A and B lost with X, C with Y give
// "\"A\", \"B\" not read: X; \"C\" not read: Y".
std::string TDetector::LostText() const {
  std::string text, error;
  for (const tIdentMiss& m : LostReads()) {
    if (text.empty()) {
      text = "\"" + m.field + "\"";
    } else if (m.error == error) {
      text += ", \"" + m.field + "\"";
    } else {
      text += " not read: " + error + "; \"" + m.field + "\"";
    }
    error = m.error;
  }
  return text.empty() ? text : text + " not read: " + error;
}

template <class F>
auto TDetector::IdentRead(const char* field, uint16_t reg, F read) -> decltype(read()) {
  // A failure that is not an exception reply is retried once; the second failure, or any exception
  // reply, is recorded and rethrown.
  for (int attempt = 0;; ++attempt) {
    try {
      return read();
    } catch (const std::exception& e) {
      const bool absent = IsExceptionReply(e.what());
      // A reply lost on the line is asked for once more; an exception reply is final.
      if (!absent && attempt == 0) continue;
      Misses.push_back({field, reg, e.what(), absent});
      throw;
    }
  }
}

void TDetector::Show(std::string& field, const std::string& text) {
  field = text;
  if (Changed) Changed();
}

// "8A140": two hex digits of the model code, then the boot revision in decimal.
uint16_t TDetector::ParseFake() const {
  const std::string& s = FakeBootID;
  const auto bad = [] { return EVekError("Invalid Fake BootID"); };
  // Example "8A140": model 0x8A (138), revision 140, giving 140 << 8 | 138 = 35978; text past the
  // fifth character is ignored.
  if (s.size() < 3) throw bad();
  const std::string lo = s.substr(0, 2), hi = s.substr(2, 3);
  for (char c : lo)
    if (!std::isxdigit(static_cast<unsigned char>(c))) throw bad();
  for (char c : hi)
    if (!std::isdigit(static_cast<unsigned char>(c))) throw bad();
  // Both parts hold only checked digits here, so stoi cannot raise.
  const int rev = std::stoi(hi), mod = std::stoi(lo, nullptr, 16);
  if (rev > 255) throw bad();
  return uint16_t(rev << 8 | mod);
}

void TDetector::Detector() {
  // A transaction already running: returns silently, fields untouched.
  if (ops_.Transactor().ComBsy()) return;
  for (std::string* f :
       {&AppIdTxt, &MfgDateTxt, &UniqeIdTxt, &BootIdTxt, &BootStateTxt, &ModbusIdTxt})
    Show(*f, "");
  BotReg = 0;
  BotMod = BotRev = 0;
  AppReg = 0;
  AppSof = 0;
  AppCrc = 0;
  BotSta = 0;
  UnqIdn = 0;
  LotNum = 0;
  SlvDvc = 0;
  // 32 is the segment size unless the model or boot revision below says 64.
  SegSiz = 32;
  SegKnown = false;
  Misses.clear();
  report_.Error("");
  // Connect may raise, ending detection before any register is read.
  if (!link_.IsOpen()) link_.Connect();
  report_.Mesaj("Inspecting Target...");

  // Boot identity: register 0 must answer; register 2 is the better source when it does.
  if (FakeVisible && !FakeBootID.empty()) {
    // The fake id stands in for both boot registers, so no read of them is made.
    BotReg = ParseFake();
  } else {
    // Register 0 must answer, since a failure here leaves Detector; the next reads may then
    // replace its value.
    BotReg = ops_.ModRead(0, true);
    for (int i = 0; i < 2; ++i) {
      try {
        // Two tries; when both fail, BotReg keeps register 0's value.
        BotReg = ops_.ModRead(cMdaBvi, true);
        break;
      } catch (const std::exception&) {
      }
    }
  }
  // Low byte is the model code, high byte the boot revision.
  BotMod = uint8_t(BotReg & 0xFF);
  BotRev = uint8_t(BotReg >> 8);

  // A failed App ID read is only recorded in Misses; detection goes on with AppReg at 0.
  try {
    AppReg = IdentRead("App ID:", cMdaAvi, [this] { return ops_.ModRead(cMdaAvi, true); });
    AppSof = uint8_t(AppReg >> 8);
    Show(AppIdTxt, InttoTerso(AppReg));
  } catch (const std::exception&) {
  }

  // Handed to AplicTextOf; it stores the CRC in AppCrc and reports a failed read as false instead
  // of raising.
  const tCrcReader crc = [this](uint16_t& v) {
    try {
      v = AppCrc = IdentRead("App CRC", cMdaCrc, [this] { return ops_.ModRead(cMdaCrc, true); });
      return true;
    } catch (const std::exception&) {
      return false;
    }
  };
  std::string aplic;
  if (BotReg == cVek271Bid) {
    // The first-generation 271 shows its whole application word and no revision.
    Show(AppIdTxt, InttoVekxx(AppReg) + ", App=" + Vek272soft(AppReg));
    AppSof = 0;
    Show(BootIdTxt, InttoVekxx(BotReg) + ", Model=" + "Vek272");
  } else {
    std::string boot = InttoTerso(BotReg);
    const std::string model = ModelTextOf(BotReg);
    // An unknown model ends detection here: no segment size, no boot state, no Step10, and
    // SegKnown stays false.
    if (model.empty()) {
      Show(BootIdTxt, boot + ", Unknown Model?");
      report_.Mesaj("Boot ID= " + BootIdTxt);
      return;
    }
    // Only this model has a lot number; a failed read leaves LotNum at 0, so no lot is shown.
    if (BotMod == cVek384Fid) {
      try {
        LotNum = int16_t(
            IdentRead("Lot number", cMdaLot, [this] { return ops_.ModRead(cMdaLot, true); }));
      } catch (const std::exception&) {
      }
    }
    aplic = AplicTextOf(BotReg, AppReg, crc);
    // Errors of the hook are swallowed so they cannot stop detection.
    if (BotMod == cDir3Fid && RtuNetHook) {
      try {
        RtuNetHook();
      } catch (const std::exception&) {
      }
    }
    Show(BootIdTxt, boot + ", Model= " + model + ", Boot= " + InttoZero(BotRev, 3));
  }

  // Boot revisions 100 to 199 and the cDir3Fid model use 64-byte segments.
  if ((BotRev >= 100 && BotRev <= 199) || BotMod == cDir3Fid) SegSiz = 64;
  SegKnown = true;
  Show(BootIdTxt, BootIdTxt + ", Segment=" + IntToStr(SegSiz));
  report_.Mesaj("Boot ID= " + BootIdTxt);

  std::string app = AppIdTxt + "  " + aplic;
  if (LotNum != 0) app += ", " + LotnotoStr(uint16_t(LotNum), true);
  Show(AppIdTxt, app);
  report_.Mesaj("App ID= " + AppIdTxt);

  // Not guarded: a failed boot state read leaves Detector, and Step10 does not run.
  BootState();
  report_.Mesaj("Boot State= " + BootStateTxt);

  Step10();
}

// Unit number, manufacturing date and slave id; the first failure ends the step. A register
// the firmware lacks ends it silently; after a reply lost on the link the fields not read are
// recorded as missing with that error.
void TDetector::Step10() {
  // Cleared first so a failure before the date read leaves no stale value.
  MfgDtm = 0;
  const char* const fields[] = {"Uniqe ID:", "Mfg Date:", "Modbus ID:"};
  const uint16_t regs[] = {cMdaUnq, cMdaMfg, cMdaSlv};
  // next is the index of the field being read when a failure hits, so the catch knows which later
  // fields were skipped.
  size_t next = 0;
  try {
    UnqIdn = IdentRead(fields[0], cMdaUnq, [this] { return ops_.ModRead(cMdaUnq, true); });
    next = 1;
    Show(UniqeIdTxt, BotReg == cVek271Bid && UnqIdn == 0 ? "n/a" : InttoZero(UnqIdn, 5));
    report_.Mesaj("Uniqe ID= " + UniqeIdTxt);
    if (BotReg == cVek271Bid) {
      Show(MfgDateTxt, "n/a");
    } else {
      MfgDtm = IdentRead(fields[1], cMdaMfg, [this] { return ops_.ModReadLong(cMdaMfg, true); });
      Show(MfgDateTxt, InttoBase(MfgDtm));
    }
    next = 2;
    report_.Mesaj("Mfg date= " + MfgDateTxt);
    SlvDvc = IdentRead(fields[2], cMdaSlv, [this] { return ops_.ModRead(cMdaSlv, true); });
    next = 3;
    std::string id = SlvDvc < 32 ? IntToStr(SlvDvc) : std::string("$");
    if (SlvDvc >= 32) id += IntToHex(SlvDvc, 2);
    Show(ModbusIdTxt, id);
    report_.Mesaj("Slave ID= " + ModbusIdTxt);
  } catch (const std::exception&) {
    // Nothing recorded, or the last record an exception reply: the step ends without marking the
    // other fields.
    if (Misses.empty() || Misses.back().absent) return;
    const std::string error = Misses.back().error;
    // Example: a lost reply on the unit number (next 0) adds "Mfg Date:" and "Modbus ID:" with the
    // same error.
    for (size_t i = next + 1; i < 3; ++i) Misses.push_back({fields[i], regs[i], error, false});
  }
}

void TDetector::BootState() {
  int32_t v = ops_.ModRead(cMdaSta, true);
  // Values above 65000 are negative codes in 16 bits: 65535 gives -1, 65522 gives -14.
  if (v > 65000) v -= 65536;
  BotSta = v;
  Show(BootStateTxt, IntToStr(BotSta) + ", " + BootText(BotSta));
}

std::string TDetector::FileText(int32_t f) {
  uint16_t h[6] = {};
  // Each file's six-word header sits at its number times 256, e.g. file 241 at 61696.
  ops_.ModReadMulti(uint32_t(f) * 256, 6, h, true);
  // Header words: Mdl, Siz, Crc, Sta, Rom, Cal.
  return "Mdl=" + InttoTerso(h[0]) + ", Siz=" + IntToStr(h[1]) + ", Blk=" + IntToStr(h[4]) +
         ", Crc=" + IntToHex(h[2], 4) + ", Cal=" + IntToHex(h[5], 4) + ", Sta=" + IntToStr(h[3]);
}

void TDetector::InspectFiles() {
  for (auto& f : FileTxt) Show(f, "");
  if (!link_.IsOpen()) Discovery();
  // The first file is not guarded, so its failure raises; for the others the first failure stops
  // the loop.
  Show(FileTxt[0], FileText(241));
  try {
    for (int32_t i = 1; i < 6; ++i) Show(FileTxt[size_t(i)], FileText(241 + i));
  } catch (const std::exception&) {
  }
}

void TDetector::Discovery() {
  if (ops_.Transactor().ComBsy()) return;
  // keep_ skips detection once, only while the link is open; it is cleared either way.
  if (std::exchange(keep_, false) && link_.IsOpen()) return;
  const int64_t start = clock_.NowMs();
  for (;;) {
    try {
      Detector();
      return;
    } catch (const std::exception&) {
      // Retries until the port itself failed or more than 1500 ms passed, then rethrows the last
      // error.
      if (link_.ComFai() || clock_.NowMs() - start > 1500) throw;
    }
  }
}

void TDetector::FindAPP() {
  if (!link_.IsOpen()) link_.Connect();
  const int64_t start = clock_.NowMs();
  for (;;) {
    try {
      // Give the device time to restart before the first question.
      const int64_t wait = 2000 - (clock_.NowMs() - start);
      if (wait > 0) clock_.Delay(wait);
      BootState();
      // A non-zero boot state raises, so the loop asks again until the application runs or time is
      // up.
      if (BotSta != 0) throw EVekError("Unable to locate application");
      return;
    } catch (const std::exception&) {
      if (link_.ComFai() || clock_.NowMs() - start > 10000) throw;
    }
  }
}

tScanHit TDetector::AutoDetection() {
  // A transaction already running: returns an empty hit without scanning.
  if (ops_.Transactor().ComBsy()) return {};
  link_.SelectSerial();
  link_.Disconnect();
  const std::vector<std::string> ports = link_.RefreshPorts();
  link_.ClearLog();
  for (std::string* f : {&AppIdTxt, &MfgDateTxt, &UniqeIdTxt, &BootIdTxt}) Show(*f, "");
  link_.SetNode("$ee");
  for (const std::string& port : ports) {
    // Each port is tried at 38400, then 19200, then 57600, always with 8n1.
    for (int32_t baud : {38400, 19200, 57600}) {
      link_.SetSerial(port, baud, "8n1");
      link_.SetNode("$ee");
      link_.ProcessEvents();
      try {
        Detector();
      } catch (const std::exception&) {
        link_.Disconnect();
        continue;
      }
      // The link is closed after a hit too; the first port and speed that answer are returned.
      link_.Disconnect();
      report_.Mesaj("Target Found...");
      if (ActivateTab) ActivateTab(LauncherTab(BotReg));
      return {port, baud};
    }
  }
  // Reached only when every port at every speed failed, or the port list was empty.
  throw EVekError("Unable to find target");
}

}  // namespace vek
