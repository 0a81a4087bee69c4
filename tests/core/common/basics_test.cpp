/*
 * Tests the text conversions and formatters of common/basics.h and the field readers built on
 * them. Each parser comes in two forms that must agree: the Try form returns false, and the other
 * raises EConvertError with a fixed message. The ReaderTest fixture installs a CollectingReport as
 * the shared report and clears the global Skip flag before and after each test. That way each
 * reader test sees only its own messages, colours and Skip setting.
 */
#include "common/basics.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vek;

namespace {

// One row of the integer table: the text, whether it parses, and the value expected when it does.
struct IntCase {
  const char* text;
  bool ok;
  int32_t value;
};

// Decimal text is bounds-checked against int32, while hex text after "$", "x", "X" or "0x" takes
// up to eight digits and wraps. So "$FFFFFFFF" gives -1, and "-$FFFFFFFF" negates that to 1.
// Leading blanks are skipped, but a trailing blank fails.
TEST(IntegerSyntax, Table) {
  const IntCase cases[] = {
      {"0", true, 0},
      {"  42", true, 42},
      {"+7", true, 7},
      {"-2147483648", true, INT32_MIN},
      {"2147483647", true, INT32_MAX},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"$1F", true, 31},
      {"x1f", true, 31},
      {"X1F", true, 31},
      {"0x1F", true, 31},
      {"0XaB", true, 171},
      {"$FFFFFFFF", true, -1},
      {"$80000000", true, INT32_MIN},
      {"-$10", true, -16},
      {"-$FFFFFFFF", true, 1},
      {"$123456789", false, 0},
      {"$", false, 0},
      {"0x", false, 0},
      {"", false, 0},
      {"   ", false, 0},
      {"-", false, 0},
      {"12a", false, 0},
      {"12 ", false, 0},
      {"1.5", false, 0},
      {"$1G", false, 0},
  };
  for (const auto& c : cases) {
    // The value starts at a number no row expects, so a parse that reports success without writing
    // the value shows up as a mismatch.
    int32_t v = 12345;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << "'" << c.text << "'";
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
      EXPECT_EQ(StrToInt(c.text), c.value);
    } else {
      // Every rejected text must also make the throwing form raise, with the text quoted in the
      // message.
      try {
        StrToInt(c.text);
        ADD_FAILURE() << "no error for '" << c.text << "'";
      } catch (const EConvertError& e) {
        EXPECT_EQ(std::string(e.what()),
                  std::string("'") + c.text + "' is not a valid integer value");
      }
    }
  }
}

// One row of the float table, laid out like IntCase.
struct FloatCase {
  const char* text;
  bool ok;
  double value;
};

// Decimal digits with one optional sign, a "." and an exponent; blanks around are ignored.
// No second sign, no comma, no "inf", "nan" or hexadecimal forms.
TEST(FloatSyntax, Table) {
  const FloatCase cases[] = {
      {"0", true, 0.0},        {"1.5", true, 1.5},   {"-1.5", true, -1.5},    {"+2", true, 2.0},
      {"  3.25 ", true, 3.25}, {".5", true, 0.5},    {"5.", true, 5.0},       {"-.25", true, -0.25},
      {"1e3", true, 1000.0},   {"1E-2", true, 0.01}, {"2.5e+1", true, 25.0},  {"-4e0", true, -4.0},
      {"007", true, 7.0},      {"--1", false, 0},    {"+-1", false, 0},       {"-+1", false, 0},
      {"++1", false, 0},       {"1-", false, 0},     {"1e+-5", false, 0},     {"1e", false, 0},
      {"e5", false, 0},        {"", false, 0},       {"   ", false, 0},       {"-", false, 0},
      {"+", false, 0},         {".", false, 0},      {"1,5", false, 0},       {"1.2.3", false, 0},
      {"1 2", false, 0},       {"12a", false, 0},    {"inf", false, 0},       {"-inf", false, 0},
      {"nan", false, 0},       {"nan(1)", false, 0}, {"infinity1", false, 0}, {"0x1p3", false, 0},
      {"0x10", false, 0},
  };
  for (const auto& c : cases) {
    double v = 12345;
    EXPECT_EQ(TryStrToFloat(c.text, v), c.ok) << "'" << c.text << "'";
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
      EXPECT_EQ(StrToFloat(c.text), c.value) << c.text;
      continue;
    }
    // A refused text must leave the output variable untouched.
    EXPECT_EQ(v, 12345) << "'" << c.text << "' changed the value";
    try {
      StrToFloat(c.text);
      ADD_FAILURE() << "no error for '" << c.text << "'";
    } catch (const EConvertError& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string("'") + c.text + "' is not a valid floating point value");
    }
  }
}

// InttoDot puts p decimals into v. For example 5 with 2 gives "0.05", and INT32_MIN keeps its sign
// without overflow. A p of 0 or below prints the plain integer.
TEST(Formatters, FixedPointAndZero) {
  struct {
    int32_t v, p;
    const char* out;
  } dots[] = {
      {5, 2, "0.05"},  {-1234, 2, "-12.34"}, {0, 1, "0.0"},   {7, 0, "7"},
      {5, 3, "0.005"}, {-5, 1, "-0.5"},      {123, 0, "123"}, {INT32_MIN, 2, "-21474836.48"},
      {12, 2, "0.12"}, {100, 2, "1.00"},     {-7, 0, "-7"},   {-7, -1, "-7"},
      {1, 1, "0.1"}};
  for (const auto& c : dots) EXPECT_EQ(InttoDot(c.v, c.p), c.out) << c.v << "," << c.p;
  // InttoZero pads to the width but never cuts a longer number, and InttoBin with width 0 prints
  // nothing.
  EXPECT_EQ(InttoZero(7, 3), "007");
  EXPECT_EQ(InttoZero(12345, 3), "12345");
  EXPECT_EQ(InttoBin(5, 8), "00000101");
  EXPECT_EQ(InttoBin(0xFFFFFFFF, 0), "");
}

// Day numbers count from 2000/01/01 as 0. Day 59 is 2000/02/29 because 31 + 28 days precede it in
// a leap year, and 366 opens 2001.
TEST(Formatters, DatesAndTimes) {
  struct {
    uint32_t v;
    const char* out;
  } dates[] = {{0, "2000/01/01"},    {59, "2000/02/29"},   {60, "2000/03/01"},
               {365, "2000/12/31"},  {366, "2001/01/01"},  {424, "2001/02/28"},
               {425, "2001/03/01"},  {1460, "2003/12/31"}, {1461, "2004/01/01"},
               {9131, "2024/12/31"}, {36524, "2099/12/31"}};
  for (const auto& c : dates) EXPECT_EQ(InttoDate(c.v), c.out) << c.v;
  // Hours do not wrap at 24: 360000 s is 100 h. InttoTick works in milliseconds, so 3723004 is 1 h
  // 2 min 3 s 4 ms. InttoBase shows 0 as "-" and counts seconds from the same epoch as the dates.
  EXPECT_EQ(InttoTime(360000), "100:00:00");
  EXPECT_EQ(InttoTime(3661), "01:01:01");
  EXPECT_EQ(InttoTick(3723004), "01:02:03.004");
  EXPECT_EQ(InttoBase(0), "-");
  EXPECT_EQ(InttoBase(86399), "2000/01/01 23:59:59");
  EXPECT_EQ(InttoBase(86400), "2000/01/02 00:00:00");
}

TEST(Formatters, WordsAndAddresses) {
  // InttoModel prints the high byte in hex and the low byte as three decimal digits. InttoTerso
  // does the reverse, so 0xFF0A gives "0A.255".
  EXPECT_EQ(InttoModel(0x1A05), "1A.005");
  EXPECT_EQ(InttoTerso(0x0502), "02.005");
  EXPECT_EQ(InttoTerso(0xFF0A), "0A.255");
  // Four hex digits at least, more when the value needs them.
  EXPECT_EQ(InttoVekxx(0x2B), "002B");
  EXPECT_EQ(InttoVekxx(0x12345), "12345");
  // The lowest byte comes first: C0, A8, 01 and 0A give 192.168.1.10. InttoMacform takes the low
  // byte first in the same way.
  EXPECT_EQ(InttoIPform(0x0A01A8C0), "192.168.1.10");
  EXPECT_EQ(InttoMacform(0x3412), "12:34");
  // Bit i picks name i, so 5 sets bits 0 and 2 and gives "A,C". 8 sets only bit 3, which has no
  // name.
  EXPECT_EQ(BitstoStr(5, {"A", "B", "C"}), "A,C");
  EXPECT_EQ(BitstoStr(8, {"A", "B", "C"}), "");
  EXPECT_EQ(Str255toHex(Str255(std::string("\x01\xAB", 2))), "01 AB");
  // 85 bytes at three characters each, less the last blank, make 254.
  EXPECT_EQ(Str255toHex(Str255(std::string(200, 'A'))).size(), 254u);  // 85 bytes, then stops
  // The first argument fills the lowest 16 bits.
  EXPECT_EQ(Make64(1, 2, 3, 4), 0x0004000300020001ULL);
}

// NumtoStr rounds to p decimals and groups thousands with a blank. -0.001 rounds to "0.0" with no
// sign, and 12345678 switches to exponent form.
TEST(Formatters, NumtoStrIsLocaleFreeWithSpaceGrouping) {
  struct {
    float v;
    int p;
    const char* out;
  } cases[] = {{1234.5f, 1, "1 234.5"},  {0.0f, 2, "0.00"},      {-1234567.0f, 0, "-1 234 567"},
               {12.345678f, 2, "12.35"}, {999.0f, 1, "999.0"},   {1234567.8f, 2, "1 234 568.00"},
               {-0.001f, 1, "0.0"},      {100.0f, 0, "100"},     {1000.0f, 0, "1 000"},
               {-100.0f, 0, "-100"},     {-999.5f, 1, "-999.5"}, {123456.0f, 1, "123 456.0"}};
  for (const auto& c : cases) EXPECT_EQ(NumtoStr(c.v, c.p), c.out) << c.v;
  EXPECT_NE(NumtoStr(12345678.0f, 1).find('E'), std::string::npos);
}

TEST(LotNumbers, RoundTripAndErrors) {
  // The number is year*480 + (month-1)*40 + (day-1), so 25/03/15 gives 12000 + 80 + 14 = 12094.
  // The "LN-" prefix is case-insensitive and blanks are dropped, so "99 12 40" is the largest,
  // 47999.
  EXPECT_EQ(StrtoLotno("ln-250315"), 25 * 480 + 2 * 40 + 14);
  EXPECT_EQ(LotnotoStr(12094, true), "LN-250315");
  EXPECT_EQ(LotnotoStr(0, false), "000000");
  EXPECT_EQ(StrtoLotno("99 12 40"), 47999);
  struct {
    const char* text;
    const char* msg;
  } bad[] = {
      {"251341", "Valid Day Range:[01..40]"},          {"251300", "Valid Day Range:[01..40]"},
      {"251399", "Valid Day Range:[01..40]"},          {"251301", "Valid Month Range:[01..12]"},
      {"1000101", "Valid Year Range:[00..99]"},        {"-10101", "Valid Day Range:[01..40]"},
      {"LN-abc", "'abc' is not a valid integer value"}};
  // Each error text is prefixed with "Invalid Lot-Number: ". The day is checked before the month,
  // so "251300" fails on its day.
  for (const auto& b : bad) {
    try {
      StrtoLotno(b.text);
      ADD_FAILURE() << b.text;
    } catch (const EConvertError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Invalid Lot-Number: ") + b.msg) << b.text;
    }
  }
}

TEST(Delays, FormatAndParse) {
  // Below one second the delay prints in mS. From one second on it prints whole seconds rounded
  // half to even, so 2.5 gives 2 and 3.5 gives 4.
  EXPECT_EQ(DelaytoStr(0.999), "999 mS");
  EXPECT_EQ(DelaytoStr(1), "1 S");
  EXPECT_EQ(DelaytoStr(2.5), "2 S");
  EXPECT_EQ(DelaytoStr(3.5), "4 S");
  EXPECT_EQ(DelaytoStr(0), "0 mS");
  struct {
    const char* text;
    double v;
  } cases[] = {{"", 0},         {"1.5", 1.5}, {"250 mS", 0.25}, {"250mS", 0.25},
               {"250 m", 0.25}, {"2 S", 2},   {"2", 2},         {"  3 s", 3}};
  // An "m" after the number means milliseconds, a bare number means seconds, and empty text gives
  // 0.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(StrtoDelay(c.text), c.v) << c.text;
  EXPECT_THROW(StrtoDelay("1.2.3 S"), EConvertError);
}

TEST(Words, GetStrGetIntTrim) {
  std::string s = "10 0x1F 20h abc";
  // Each call removes one word from s. "20h" reads as hex 0x20 = 32, and "abc" yields the default
  // -1 but is still consumed.
  EXPECT_EQ(GetInt(s, -1), 10);
  EXPECT_EQ(GetInt(s, -1), 31);
  EXPECT_EQ(GetInt(s, -1), 32);
  EXPECT_EQ(GetInt(s, -1), -1);
  EXPECT_EQ(s, "");
  s = "5";
  EXPECT_EQ(GetInt(s, -1), 5);
  s = "   ";
  EXPECT_EQ(GetStr(s), "");
  EXPECT_EQ(s, "");
  s = "a.b";
  EXPECT_EQ(GetStrc(s, '.'), "a");
  EXPECT_EQ(GetStrc(s, '.'), "b");
  EXPECT_EQ(s, "");
  // All whitespace goes, inner blanks included.
  EXPECT_EQ(TrimSpace("1 2\t3\r\n"), "123");
}

TEST(Crc, ModbusCheckValue) {
  // 0x4B37 is the standard check value of the Modbus CRC-16 for "123456789".
  EXPECT_EQ(CrcofStr(Str255("123456789")), 0x4B37);
  const uint8_t frame[] = {0xEE, 0x03, 0x00, 0x0F, 0x00, 0x01};
  const uint16_t crc = CrcofBin(frame, 6, 0xFFFF);
  EXPECT_EQ(crc & 0xFF, 0xA2);  // sent low byte first
  EXPECT_EQ(crc >> 8, 0x96);
}

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSharedReport(&rep);
    Skip = false;
  }
  void TearDown() override {
    SetSharedReport(nullptr);
    Skip = false;
  }
  CollectingReport rep;
};

TEST_F(ReaderTest, IntReaderRangeMessageAndValue) {
  // An out-of-range value is still returned. The field turns clFail and the report gets a range
  // message.
  PlainField f("Address", "40");
  EXPECT_EQ(LbEdttoInt(f, 1, 31), 40);
  EXPECT_EQ(f.color, clFail);
  EXPECT_EQ(rep.lastError, "Address Range Check, Valid Range:  [1 ~ 31].");
  EXPECT_EQ(f.text, "40");  // a failed field keeps its text

  CollectingReport r2;
  // The readers report to whichever report is shared at the time of the call.
  SetSharedReport(&r2);
  PlainField g("Count", "12, a note");
  // Reading stops at the comma, so the note after it is ignored.
  EXPECT_EQ(LbEdttoInt(g, 0, 65535), 12);
  EXPECT_EQ(g.color, clWindow);
  EXPECT_TRUE(r2.lastError.empty());

  PlainField h("Count", "abc");
  // Text that is not a number returns 0 and names both the text and the range.
  EXPECT_EQ(LbEdttoInt(h, 0, 10), 0);
  EXPECT_EQ(r2.lastError, "Count 'abc' is not a valid integer value, Valid Range:  [0 ~ 10].");
}

// The strict reader reports as the plain one but never hands back a value it refused; a field
// corrected afterwards is read and loses its red.
TEST_F(ReaderTest, StrictIntReaderRefusesWhatItCannotUse) {
  struct Case {
    const char* text;
    int32_t value;        // when taken
    const char* message;  // when refused
  };
  // Blanks are removed before the message quotes the text, so "5 xyz" is shown as '5xyz'. Both
  // range and syntax refusals raise ERefused with the same text that was reported.
  const Case cases[] = {
      {"-1", 0, "Count Range Check, Valid Range:  [0 ~ 255]."},
      {"0", 0, nullptr},
      {"255", 255, nullptr},
      {"$FF", 255, nullptr},
      {"256", 0, "Count Range Check, Valid Range:  [0 ~ 255]."},
      {"70000", 0, "Count Range Check, Valid Range:  [0 ~ 255]."},
      {"5 xyz", 0, "Count '5xyz' is not a valid integer value, Valid Range:  [0 ~ 255]."},
      {"", 0, "Count '' is not a valid integer value, Valid Range:  [0 ~ 255]."},
      {"12, a note", 12, nullptr},
  };
  PlainField f("Count", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Clears the last error so each case checks only its own message.
    rep.Error("");
    f.text = c.text;
    if (c.message) {
      try {
        LbEdttoIntStrict(f, 0, 255);
        ADD_FAILURE() << "taken";
      } catch (const ERefused& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
      }
      EXPECT_EQ(f.color, clFail);
      EXPECT_EQ(rep.lastError, c.message);
      EXPECT_EQ(f.text, c.text);
    } else {
      EXPECT_EQ(LbEdttoIntStrict(f, 0, 255), c.value);
      EXPECT_EQ(f.color, clWindow);  // also after a refused text before
      EXPECT_EQ(rep.lastError, "");
    }
  }
  // with Skip the field is still refused, only the error line stays quiet
  Skip = true;
  rep.Error("");
  f.text = "256";
  EXPECT_THROW(LbEdttoIntStrict(f, 0, 255), ERefused);
  EXPECT_EQ(rep.lastError, "");
}

TEST_F(ReaderTest, SkipSilencesButStillColours) {
  // Under Skip the out-of-range value is still returned and coloured, but nothing is logged.
  Skip = true;
  PlainField f("Count", "70000");
  EXPECT_EQ(LbEdttoInt(f, 0, 65535), 70000);
  EXPECT_EQ(f.color, clFail);
  EXPECT_TRUE(rep.log.empty());
}

TEST_F(ReaderTest, FocusedFieldClearsErrorFirst) {
  rep.Error("old");
  PlainField f("Node", "5");
  f.focused = true;
  LbEdttoInt(f, 0, 255);
  EXPECT_TRUE(rep.lastError.empty());
}

TEST_F(ReaderTest, NumAndDotReformatWhenNotFocused) {
  // When not focused, the field is rewritten in NumtoStr form with one decimal.
  PlainField n("Gain", "1234.54");
  EXPECT_FLOAT_EQ(LbEdttoNum(n, 1, 0, 5000), 1234.54f);
  EXPECT_EQ(n.text, "1 234.5");
  PlainField m("Gain", "9000");
  LbEdttoNum(m, 1, 0, 5000);
  EXPECT_EQ(rep.lastError, "Gain Range Check, Valid Range:  [0.0 ~ 5 000.0].");

  PlainField d("Volt", "12.345");
  // The range limits print through InttoDot with the same 2 decimals, so 2000 shows as 20.00.
  EXPECT_EQ(LbEdttoDot(d, 2, 0, 2000), 1234);  // 1234.5 rounds to even
  EXPECT_EQ(d.text, "12.34");
  // A focused field keeps its text as typed but is still read: "1.5" gives 150.
  d.focused = true;
  d.text = "1.5";
  EXPECT_EQ(LbEdttoDot(d, 2, 0, 2000), 150);
  EXPECT_EQ(d.text, "1.5");
  PlainField e("Volt", "x");
  LbEdttoDot(e, 2, -100, 2000);
  // The focused field above cleared the error line, so this one shows.
  EXPECT_EQ(rep.lastError,
            "Volt 'x' is not a valid floating point value, Valid Range:  [-1.00 ~ 20.00].");
  EXPECT_EQ(rep.log.back(),
            "Error: Volt 'x' is not a valid floating point value, Valid Range:  [-1.00 ~ 20.00].");
}

TEST_F(ReaderTest, IpDelayAndLot) {
  PlainField ip("IP", "192.168.1.10");
  // The inverse of InttoIPform. Fewer than four parts raise.
  EXPECT_EQ(LbEdttoIpform(ip), 0x0A01A8C0u);
  PlainField bad("IP", "192.168.1");
  EXPECT_THROW(LbEdttoIpform(bad), EConvertError);

  PlainField box("", "250 mS"), label("Delay");
  // The value comes from the box, while the message is built from the label's name and from limits
  // printed by DelaytoStr, so 0.1 becomes "100 mS".
  EXPECT_DOUBLE_EQ(LbEdttoDelay(box, label, 0, 10), 0.25);
  box.text = "20 S";
  box.canFocus = true;
  try {
    LbEdttoDelay(box, label, 0.1, 10);
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Delay Range Check, Valid Range:  [100 mS ~ 10 S].");
  }
  EXPECT_EQ(box.color, clFail);
  // A box that can take focus gets it when refused.
  EXPECT_TRUE(box.focused);
  EXPECT_TRUE(rep.log.empty());  // the delay reader raises instead of reporting

  PlainField lot("Lot", "LN-251341");
  EXPECT_THROW(LbEdttoLotno(lot), EConvertError);
  EXPECT_EQ(lot.color, clFail);
}

}  // namespace
