#pragma once
// Value formats, parsers, validated readers of labelled fields and the Modbus CRC.
#include <cstdint>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/field.h"
#include "common/report.h"
#include "common/types.h"

namespace vek {

// Set by a window while it fills its own controls; readers then only colour bad fields.
// One per thread: a worker running an editor's flow (the fleet tools) never sees or leaves
// the window thread's flag set.
extern thread_local bool Skip;

// The shared error line the validated readers report to (the port window's "Last Error:").
// Without a sink set, reports go nowhere.
void SetSharedReport(IReport* report);
IReport* SharedReport();
// The validated readers of the calling thread report nowhere from now on (a worker thread,
// whose flows raise their own errors, must not write to a window's line).
void QuietReportsInThisThread();

// ---- integer syntax ----------------------------------------------------------------------
// Decimal in int32 range, or "$", "x", "X", "0x", "0X" + 1..8 hex digits (pattern taken as is);
// optional leading blanks and sign. Raises EConvertError "'%s' is not a valid integer value".
int32_t StrToInt(const std::string& s);
bool TryStrToInt(const std::string& s, int32_t& v);
// Decimal floating point with "." whatever the locale; raises
// "'%s' is not a valid floating point value".
double StrToFloat(const std::string& s);
bool TryStrToFloat(const std::string& s, double& v);
std::string IntToStr(int64_t v);
std::string IntToHex(uint32_t v, int digits);

// ---- formatters ----------------------------------------------------------------------------
std::string InttoZero(int32_t v, int32_t d);
std::string InttoDot(int32_t v, int32_t p);
std::string InttoBin(uint32_t v, int32_t p);
std::string InttoDate(uint32_t v);
std::string InttoTime(uint32_t v);
std::string InttoTick(uint32_t v);
std::string InttoBase(uint32_t v);
std::string InttoModel(int32_t v);
std::string InttoTerso(int32_t v);
std::string InttoVekxx(int32_t v);
std::string InttoIPform(uint32_t v);
std::string InttoMacform(uint16_t v);
int32_t LotnotoInt(uint16_t v);
std::string LotnotoStr(uint16_t v, bool ln);
std::string DelaytoStr(double v);
std::string NumtoStr(float v, int32_t p);
std::string BitstoStr(uint32_t v, const std::vector<std::string>& names);
std::string Str255toHex(const Str255& s);

// ---- parsers and converters ------------------------------------------------------------
uint16_t InttoLotno(int32_t v);
uint16_t StrtoLotno(const std::string& s);
double StrtoDelay(const std::string& s);
uint64_t Make64(uint16_t w0, uint16_t w1, uint16_t w2, uint16_t w3);
inline int32_t QQ(bool c, int32_t a, int32_t b) {
  return c ? a : b;
}
inline std::string QQ(bool c, const std::string& a, const std::string& b) {
  return c ? a : b;
}
std::string GetStr(std::string& s);
std::string GetStrc(std::string& s, char c);
int32_t GetInt(std::string& s, int32_t v);
std::string TrimSpace(const std::string& s);
std::string UpperCase(std::string s);
// "\Folder\Sub" names the data folder of that name (created with its parents); other texts
// are returned unchanged.
std::string ForceDir(const std::string& s);

uint16_t CrcofBin(const uint8_t* p, int32_t n, uint16_t c);
uint16_t CrcofStr(const Str255& s);

// ---- validated readers of labelled fields ------------------------------------------------
int32_t LbEdttoInt(ILabelledField& e, int32_t mn, int32_t mx);
float LbEdttoNum(ILabelledField& e, int32_t p, float mn, float mx);
int32_t LbEdttoDot(ILabelledField& e, int32_t dd, int32_t mn, int32_t mx);
uint32_t LbEdttoIpform(ILabelledField& e);
uint16_t LbEdttoLotno(ILabelledField& e);
// For a value that goes out exactly as typed or not at all: reads as LbEdttoInt (same colouring
// and message on the error line), but a text that is not a number or a value outside [mn, mx]
// then raises ERefused with that message instead of returning a value.
int32_t LbEdttoIntStrict(ILabelledField& e, int32_t mn, int32_t mx);
// "Target IP:" as it goes out or not at all: four decimal numbers 0-255 separated by ".",
// returned as LbEdttoIpform does (first number in the low byte). Any other text colours the
// field as failed, reports "'<text>' is not a valid IPv4 address" on the error line (unless
// Skip) and raises ERefused with that text; a good one gives the field its normal colour.
uint32_t LbEdttoIpformStrict(ILabelledField& e);
// Colours the field as failed, reports caption + " " + why + ", Valid Range:  [mn ~ mx]." to
// the error line (unless Skip) and raises ERefused with that text.
[[noreturn]] void RefuseField(ILabelledField& e, const std::string& why, int32_t mn, int32_t mx);
// e is the drop-down with editable text; its caption is taken from the label ee.
double LbEdttoDelay(ILabelledField& e, const ILabelledField& ee, double mn, double mx);

}  // namespace vek
