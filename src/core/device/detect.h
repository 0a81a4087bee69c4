#pragma once
// Target detection: reads the identification registers every device answers, decides the
// model and fills the "Model Identification" texts of the port window; around it "Discovery"
// (retry for 1.5 s), "FindAPP" (wait up to 10 s for the application) and "Auto Detection"
// (every serial port at 38400, 19200 and 57600, node $EE).
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/report.h"
#include "comms/linkcontrol.h"
#include "comms/modops.h"

namespace vek {

// Identification registers.
constexpr uint16_t cMdaAvi = 1;   // application identity
constexpr uint16_t cMdaBvi = 2;   // boot identity
constexpr uint16_t cMdaCrc = 3;   // application checksum
constexpr uint16_t cMdaLot = 10;  // lot number (384)
constexpr uint16_t cMdaMfg = 11;  // manufacturing date, 32 bits
constexpr uint16_t cMdaUnq = 13;  // unique unit number
constexpr uint16_t cMdaSlv = 14;  // the device's own slave id
constexpr uint16_t cMdaSta = 15;  // boot state
constexpr uint16_t cMdaCmd = 15;  // command register

// Boot states.
constexpr int32_t eBotIni = -1;
constexpr int32_t eBotCrc = -2;
constexpr int32_t eBotPrg = -5;

std::string BootText(int32_t state);

// The model name within a "Boot ID:" text: from "Vek" up to the next ","; empty without "Vek".
std::string VekModelOf(const std::string& bootId);

// An identification read that did not succeed. A register the firmware does not have answers
// with a Modbus exception ("Modbus Register not Present"); that is expected of older firmware and
// marked absent. Any other failure (no reply, a damaged or foreign reply) lost data the device
// has: the read was tried twice and the field it feeds is missing or incomplete.
struct tIdentMiss {
  std::string field;  // "App ID:", "App CRC", "Lot number", "Uniqe ID:", "Mfg Date:", "Modbus ID:"
  uint16_t reg = 0;   // first register of the read
  std::string error;  // the error of the last attempt
  bool absent = false;
};

// True for the texts of a Modbus exception reply: the device answered, the register or
// function does not exist there.
bool IsExceptionReply(const std::string& error);

// Where "Auto Detection" found the target.
struct tScanHit {
  std::string port;
  int32_t baud = 0;
};

class TDetector {
 public:
  TDetector(TModOps& ops, ILinkControl& link, IRetryClock& clock, IReport& report)
      : ops_(ops), link_(link), clock_(clock), report_(report) {}

  // ---- identification fields (the result of the last detection) ----
  uint16_t BotReg = 0;
  uint8_t BotMod = 0;
  uint8_t BotRev = 0;
  uint16_t AppReg = 0;
  uint8_t AppSof = 0;
  uint16_t AppCrc = 0;
  int32_t BotSta = 0;
  uint16_t UnqIdn = 0;
  int16_t LotNum = 0;
  uint32_t MfgDtm = 0;
  uint16_t SlvDvc = 0;
  int32_t SegSiz = 32;
  // SegSiz was decided by a detection that identified the model; false before the first
  // detection and after one that did not get that far (SegSiz then only holds its default).
  bool SegKnown = false;

  // ---- display texts ----
  std::string AppIdTxt;                // "App ID:"
  std::string UniqeIdTxt;              // "Uniqe ID:"
  std::string MfgDateTxt;              // "Mfg Date:"
  std::string BootIdTxt;               // "Boot ID:"
  std::string BootStateTxt;            // "Boot State:"
  std::string ModbusIdTxt;             // "Modbus ID:"
  std::array<std::string, 6> FileTxt;  // "File #1:" ... "File #6:"

  // Identification reads of the last detection that failed, in the order they were tried.
  // After a read lost by the link the rest of the unit number, date and address step is not
  // read; those fields are listed with the same error.
  std::vector<tIdentMiss> Misses;
  // The misses the link caused (absent registers left out).
  std::vector<tIdentMiss> LostReads() const;
  // Raises the error of the first read the link lost among the given fields.
  void RequireFields(std::initializer_list<const char*> fields) const;
  // One line naming what the link lost, grouped by error:
  //   "Uniqe ID:", "Mfg Date:", "Modbus ID:" not read: No Response
  // Empty when nothing was lost.
  std::string LostText() const;

  // Design mode: the "Fake BootID:" field stands in for register 0/2 while visible and filled.
  bool FakeVisible = false;
  std::string FakeBootID;

  // Called whenever a display text changed (the port window repaints).
  std::function<void()> Changed;
  // Shows the launcher tab of a found target ("Vek753", "About", ...).
  std::function<void(const std::string&)> ActivateTab;
  // RTU (model 96): when "Target IP:" is empty, read the RTU's network settings and fill the
  // network page. Failures are ignored.
  std::function<void()> RtuNetHook;

  // "Detector.B51": fills the fields above; raises when the boot identity or the boot state
  // cannot be read. Does nothing while a transaction is running.
  void Detector();
  // Reads register 15 into BotSta and shows it with its text in "Boot State:".
  void BootState();
  // Model name from "Boot ID:".
  std::string VekModel() const { return VekModelOf(BootIdTxt); }
  // Header of stored file f (241..246).
  std::string FileText(int32_t f);
  // "Inspect Files".
  void InspectFiles();
  // "Discovery": the detector, retried until it succeeds, the port cannot be opened, or 1.5 s
  // have passed.
  void Discovery();
  // The identification just read stands for the next "Discovery" (one call), as long as the
  // link stays open: a command line that identified the unit to pick its editor or monitor
  // does not ask the unit again when that flow begins with "Discovery".
  void KeepIdentity() { keep_ = true; }
  // "FindAPP": after 2 s, poll the boot state until the application runs (state 0); gives up
  // with the last error after 10 s or when the port cannot be opened.
  void FindAPP();
  // "Auto Detection": raises "Unable to find target" when no port and speed answers.
  tScanHit AutoDetection();

 private:
  void Show(std::string& field, const std::string& text);
  uint16_t ParseFake() const;
  void Step10();
  // One identification read: a failure that is not an exception reply is tried once more.
  // Failures are recorded in Misses under field and raised again.
  template <class F>
  auto IdentRead(const char* field, uint16_t reg, F read) -> decltype(read());

  TModOps& ops_;
  ILinkControl& link_;
  IRetryClock& clock_;
  IReport& report_;
  bool keep_ = false;  // see KeepIdentity
};

}  // namespace vek
