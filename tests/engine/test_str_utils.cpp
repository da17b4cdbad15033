/*
 * Checks the text, number, bit, counter, time and font helpers, mostly by inputs paired with
 * expected results. Much of it pins down edge cases: empty text, overflow, positions out of range
 * and limits. PROG_DIR, the TZ variable and the default clock are process-wide, so a test that
 * changes one puts it back before it ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <sstream>

#include "str_utils.h"

namespace {

// Runs a block under another TZ and restores the old one.
class ScopedTz {
 public:
  // Copies the old value before setenv, which may invalidate the pointer from getenv. The change
  // affects the whole process, and tzset makes the C library read it.
  explicit ScopedTz(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old, had_ = true;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ScopedTz() {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::string old_;
  // Tells an unset TZ from one set to an empty text, so the destructor can restore either.
  bool had_ = false;
};

}  // namespace

TEST(Extract, SplitsAtTheFirstSeparatorAndSkipsRuns) {
  struct Row {
    const char* text;
    const char* field;
    const char* rest;
  };
  const Row rows[] = {
      {"a;;b", "a", "b"},    // a run of separators counts as one
      {"abc", "", "abc"},    // no separator: nothing taken
      {";x", "", "x"},       // empty first field
      {"", "", ""},          //
      {"a;b;c", "a", "b;c"}, // only the first field
      {"a;", "a", ""},       //
      {"Узел;2", "Узел", "2"},
  };
  for (const Row& r : rows) {
    // The stale field proves that Extract overwrites it even when no separator is found. An empty
    // field alone does not tell ";x" from "abc"; the remaining text does.
    std::string text = r.text, field = "stale";
    Extract(text, ';', field);
    EXPECT_EQ(field, r.field) << r.text;
    EXPECT_EQ(text, r.rest) << r.text;
  }
}

TEST(TextHelpers, AlignPathReadQuotes) {
  EXPECT_EQ(fStrAlign("ab", 5, " ", 1), "   ab");
  EXPECT_EQ(fStrAlign("ab", 5, "*", 0), "ab***");
  EXPECT_EQ(fStrAlign("Яж", 4, "_", 2), "Яж__");  // width in characters, not bytes
  EXPECT_EQ(fStrAlign("abcdef", 3, " ", 1), "abcdef");

  EXPECT_EQ(fStrMakePath("Узел 1-a/b:c*Ё", "_"), "Узел 1-a_b_c__");  // Ё (168) is not in 192..255
  EXPECT_EQ(fStrMakeRead("it's\tok", "~"), "it~s~ok");
  EXPECT_EQ(fAddQuotes("x y"), "\"x y\"");

  const std::vector<std::string> list{"Группа 1", "abc"};
  EXPECT_TRUE(fStr_in_array(list, "abc"));
  EXPECT_FALSE(fStr_in_array(list, "ABC"));
  EXPECT_FALSE(fStr_in_array({}, ""));
}

TEST(TextHelpers, RelativePathOnlyCutsALeadingProgramFolder) {
  const std::string saved = PROG_DIR;
  PROG_DIR = "/opt/owl/";
  EXPECT_EQ(fPath_Relative("/opt/owl/maps/a.ini"), "maps/a.ini");
  // The program folder occurs here too, but not at the start, so the path stays whole.
  EXPECT_EQ(fPath_Relative("/home/u/opt/owl/maps/a.ini"), "/home/u/opt/owl/maps/a.ini");
  EXPECT_EQ(fPath_Relative("/tmp/x"), "/tmp/x");
  PROG_DIR = saved;
  EXPECT_EQ(fPath_full(""), "");
  EXPECT_EQ(fPath_full("/a/b/../c"), "/a/c");
  std::istringstream in("skip|rest of it");
  // Skips "skip|", because StreamToString reads from the current position, not from the beginning.
  in.ignore(5);
  EXPECT_EQ(StreamToString(in), "rest of it");
}

TEST(Numbers, LeadingIntegerSaturatesAndTakesASign) {
  struct Row {
    const char* text;
    int32_t value;
  };
  // Parsing stops at the first character that does not fit, so " 1 2" gives 1 and a lone "-" gives
  // 0. Values beyond 32 bits stop at the nearest limit.
  const Row rows[] = {
      {"12abc", 12},        {"  -7", -7},         {"+5", 5},         {"abc", 0},
      {"", 0},              {"-", 0},             {"2305", 2305},    {"99999999999", 2147483647},
      {"-99999999999", -2147483647 - 1},          {"007", 7},        {" 1 2", 1},
  };
  for (const Row& r : rows) EXPECT_EQ(fStrToIntLead(r.text), r.value) << r.text;
  EXPECT_EQ(fStrToInt64Lead("99999999999999999999999"), std::numeric_limits<int64_t>::max());
  // The magnitude of the minimum is one above the maximum, so it cannot be built as a positive
  // int64_t and then negated.
  EXPECT_EQ(fStrToInt64Lead("-9223372036854775808"), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(fStrToInt64Lead("9223372036854775807"), std::numeric_limits<int64_t>::max());
}

TEST(Numbers, Ipv4Text) {
  for (const char* ok : {"10.0.0.5", "0.0.0.0", "255.255.255.255", "192.168.001.010"})
    EXPECT_TRUE(IsIPv4Text(ok)) << ok;
  // The whole text must match, with one to three digits in each part: 0004 is refused for its
  // length, while 001 above passes.
  for (const char* bad : {"", "10.0.0", "10.0.0.5.6", "256.1.1.1", "1..2.3", "a.b.c.d", " 10.0.0.5", "10.0.0.5 ",
                          "1.2.3.4/5", "-1.2.3.4", "1.2.3.0004", "1.2.3."})
    EXPECT_FALSE(IsIPv4Text(bad)) << bad;
}

TEST(Bits, GetBitsOfTheFirstByte) {
  const std::string b("\xD5", 1);
  // 0xD5 is 1101 0101. The arguments are the first bit and the count, so (1, 2) below takes bits 2
  // and 1, which are 10, or 2.
  EXPECT_EQ(fGetBits(b, 0, 7), 0x55);
  EXPECT_EQ(fGetBits(b, 7, 1), 1);
  EXPECT_EQ(fGetBits(b, 0, 8), 0xD5);
  EXPECT_EQ(fGetBits(b, 4, 4), 0x0D);
  EXPECT_EQ(fGetBits(b, 1, 2), 2);
  // Bits that do not exist read 0 instead of shifting garbage in.
  EXPECT_EQ(fGetBits(b, 9, 1), 0);
  // 6 + 3 runs past bit 7, and the whole result is 0, not the two bits that exist.
  EXPECT_EQ(fGetBits(b, 6, 3), 0);
  EXPECT_EQ(fGetBits(b, -1, 2), 0);
  EXPECT_EQ(fGetBits(b, 0, 0), 0);
  EXPECT_EQ(fGetBits("", 0, 1), 0);

  EXPECT_EQ(fGetBit(0x80, 7), 1);
  EXPECT_EQ(fGetBit(0x180, 8), 0);
  EXPECT_EQ(fGetBit(0x7F, 7), 0);
  EXPECT_EQ(fGetBits64(60, 4, 0xF000000000000000ull), 0xFu);
  // A mask made by shifting a 64-bit 1 by 64 would be undefined in C++, so the full width is a
  // case of its own.
  EXPECT_EQ(fGetBits64(0, 64, ~0ull), ~0ull);
  EXPECT_EQ(fGetBits64(65, 1, ~0ull), 0u);
  EXPECT_EQ(fGetBits64(62, 4, ~0ull), 0u);
}

TEST(Bytes, HexBinaryAndWords) {
  EXPECT_EQ(f_4Bytes(0x78, 0x56, 0x34, 0x12), 0x12345678u);
  EXPECT_EQ(sBinToH(std::string("\x00\x7E\xFF", 3)), "007EFF");
  EXPECT_EQ(StrBinToStrH("~"), "7E");
  EXPECT_EQ(DecToBin(0), "0");
  EXPECT_EQ(DecToBin(10), "1010");
  EXPECT_EQ(BinToDec("1010"), 10u);
  // A digit other than 0 or 1 makes the whole result 0, which a caller cannot tell from a real
  // zero.
  EXPECT_EQ(BinToDec("10201"), 0u);
  EXPECT_EQ(BinToDec(""), 0u);
  EXPECT_EQ(BinToDec(std::string(70, '1')), std::numeric_limits<uint64_t>::max());
}

TEST(Counters, ThirtyTwoBitOverflowRaisesSmallCountersWrap) {
  uint32_t u = 0xFFFFFFFEu;
  fInc(u);
  EXPECT_EQ(u, 0xFFFFFFFFu);
  EXPECT_THROW(fInc(u), ECounterOverflow);
  EXPECT_EQ(u, 0xFFFFFFFFu);  // unchanged after the error
  uint32_t v = 10;
  // 10 + 0xFFFFFFFF would wrap to 9; v must still be 10 for the next step to reach 15.
  EXPECT_THROW(fInc(v, 0xFFFFFFFFu), ECounterOverflow);
  fInc(v, 5);
  EXPECT_EQ(v, 15u);

  int32_t s = std::numeric_limits<int32_t>::max();
  EXPECT_THROW(fInc(s), ECounterOverflow);

  uint8_t b = 255;
  fInc(b);
  EXPECT_EQ(b, 0);
  uint16_t w = 65535;
  fInc(w);
  EXPECT_EQ(w, 0);
  uint16_t age = 65534;
  fIncSat(age);
  fIncSat(age);
  EXPECT_EQ(age, 65535);
}

TEST(Counters, MinMaxClampsAndReports) {
  struct Row {
    int64_t in, out;
    bool changed;
  };
  // Both limits belong to the range: 1 and 22 stay and report no change.
  for (const Row& r : {Row{0, 1, true}, Row{30, 22, true}, Row{5, 5, false}, Row{1, 1, false}, Row{22, 22, false}}) {
    int v = int(r.in);
    EXPECT_EQ(fMinMax(v, 1, 22), r.changed) << r.in;
    EXPECT_EQ(v, r.out);
  }
  uint8_t slot = 44;
  EXPECT_TRUE(fMinMax(slot, 1, 22));
  EXPECT_EQ(slot, 22);
}

TEST(Time, DurationText) {
  EXPECT_EQ(GetTime(0), "0д0ч0м0c");
  EXPECT_EQ(GetTime(59), "0д0ч0м59c");
  EXPECT_EQ(GetTime(90061), "1д1ч1м1c");
  EXPECT_EQ(fUAStime(86400 * 400 + 3599), "400д0ч59м59c");
  EXPECT_EQ(GetTime(-5), "0д0ч0м0c");
  // The last letter is the Latin c.
  EXPECT_EQ(GetTime(1).back(), 'c');
}

TEST(Time, DeviceTimeShownInLocalTimeWithDaylightSaving) {
  {
    // POSIX TZ offsets count westward, so -3 means UTC+3.
    ScopedTz tz("<+03>-3");  // three hours east of UTC
    const auto c = plat::civil_from_tdt(UnixTimeToDateTimeZ(0));
    EXPECT_EQ(c.year, 1970);
    EXPECT_EQ(c.day, 1);
    EXPECT_EQ(c.hour, 3);
    EXPECT_EQ(c.minute, 0);
  }
  {
    // Central Europe: 2024-07-01 12:00 UTC is 14:00 local in summer time.
    ScopedTz tz("CET-1CEST,M3.5.0,M10.5.0/3");
    const auto c = plat::civil_from_tdt(UnixTimeToDateTimeZ(1719835200));
    EXPECT_EQ(c.hour, 14);
  }
}

TEST(Time, DeviceClockDifferenceIsTakenInUtc) {
  plat::ManualClock clock(std::chrono::system_clock::time_point{} + std::chrono::seconds(1719835200));
  plat::set_default_clock(&clock);
  {
    ScopedTz tz("CET-1CEST,M3.5.0,M10.5.0/3");  // summer time must not count as a difference
    EXPECT_EQ(DeviceClockDiffSec(1719835200), 0);
    EXPECT_EQ(DeviceClockDiffSec(1719835200 - 151), 151);
    EXPECT_EQ(DeviceClockDiffSec(1719835200 + 150), 150);
  }
  // Now minus the minimum does not fit an int64_t, so the result stops at the maximum.
  EXPECT_EQ(DeviceClockDiffSec(std::numeric_limits<int64_t>::min()), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(UnixNow(), 1719835200);
  // Must come before clock goes out of scope, since the default clock was set by its address.
  plat::set_default_clock(nullptr);
}

TEST(FontStyles, LettersInFixedOrder) {
  EXPECT_EQ(FontStylesToString(0), "");
  EXPECT_EQ(FontStylesToString(fsStrikeOut | fsBold), "BS");
  EXPECT_EQ(FontStylesToString(fsBold | fsItalic | fsUnderline | fsStrikeOut), "BIUS");
  // Reading ignores case, order and unknown letters such as x.
  EXPECT_EQ(StringToFontStyles("sxb"), fsBold | fsStrikeOut);
  EXPECT_EQ(StringToFontStyles(""), 0);
  EXPECT_EQ(StringToFontStyles("iU"), fsItalic | fsUnderline);
}

namespace {
// Records the calls in order, so the test sees that Stop comes before Start.
struct FakeTimer {
  std::string calls;
  void Stop() { calls += "stop;"; }
  void Start(int ms) { calls += "start " + std::to_string(ms) + ";"; }
};
}  // namespace

TEST(Timers, TimerNowRestartsWithTheNewInterval) {
  FakeTimer t;
  Timer_Now(t, 50);
  EXPECT_EQ(t.calls, "stop;start 50;");
}
