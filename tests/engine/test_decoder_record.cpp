/*
 * Pins down the byte layout of the decoder record and the checks made when one is read. Expected
 * records are composed by hand in Bytes, at offsets given by Slot, Param and Alarm, and compared
 * with what DecoderRecEncode produces from SampleData. Other tests send a record through encoding
 * and decoding, feed in texts too long for their fields, or damage one field of a good record and
 * expect DecoderRecDecode to refuse it with a reason.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "decoder_record.h"

namespace {

// Expected bytes are written at literal offsets, independent of the layout structs.
struct Bytes {
  // Starts as all zeros, so a comparison also requires gaps, unused entries and the rest of each
  // text field to be zero.
  std::string b = std::string(DEC_REC_SIZE, '\0');
  void u8(std::size_t at, int v) { b[at] = char(uint8_t(v)); }
  // Low byte first: 0x1234 is written as 34 12.
  void u16(std::size_t at, int v) {
    u8(at, v & 0xFF);
    u8(at + 1, (v >> 8) & 0xFF);
  }
  void i32(std::size_t at, int32_t v) {
    // Shifting the unsigned form gives the two's complement bytes of negative numbers too.
    for (int i = 0; i < 4; ++i) u8(at + std::size_t(i), int((uint32_t(v) >> (8 * i)) & 0xFF));
  }
  // A text is a length byte followed by its characters, with no terminator.
  void str(std::size_t at, std::string_view cp1251) {
    u8(at, int(cp1251.size()));
    for (std::size_t i = 0; i < cp1251.size(); ++i) b[at + 1 + i] = cp1251[i];
  }
  void f64(std::size_t at, double v) {
    // Copies the bits of the double into an integer, so the bytes can be written low first
    // whatever the machine's own order.
    uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i) u8(at + std::size_t(i), int((u >> (8 * i)) & 0xFF));
  }
};

// Counts from 1: slot 1 starts at 44 and slot 2 at 9852. The 22 slots end at 215820, where NoAns
// follows.
std::size_t Slot(int k) { return 44 + 9808 * std::size_t(k - 1); }
// An entry has 107 bytes: name 31, value 65 and units 11, length bytes included. Ninety of them
// end at 9803 within the slot, and ParCount follows at 9804.
std::size_t Param(int k, int i) { return Slot(k) + 173 + 107 * std::size_t(i - 1); }
// Ten alarms of 224 bytes fill the space up to 218072, where Text begins.
std::size_t Alarm(int j) { return 215832 + 224 * std::size_t(j - 1); }

// First differing offset, for readable failures.
std::string Repeat(std::string_view s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// Returns -1 when the strings are equal and -2 when their lengths differ; otherwise the offset of
// the first differing byte.
long FirstDiff(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return -2;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return long(i);
  return -1;
}

// Uses the first and the last slot, so a wrong slot size shows up. Tick has four different bytes
// and DevNum 1999 is 0x07CF, which would reveal a wrong byte order.
TDecoderRec SampleData() {
  TDecoderRec r;
  r.HasAlarms = 1;
  r.IP = "10.0.0.5";
  r.Trakt = 3;
  r.Pair = "AB";
  r.Tick = 0x01020304;
  r.AnsCount = 77;
  TDecoderSlot& s1 = r.Slot(1);
  s1.Present = 1;
  s1.Code = 0x1234;
  s1.Name = "ПВ-4";  // CP1251: CF C2 2D 34
  s1.AlrLevel = 1;
  s1.LastAlarm = "Нет сигнала";
  s1.ParCount = 2;
  s1.Params = {{"U", "48.1", "В"}, {"I", "2", "A"}};
  TDecoderSlot& s22 = r.Slot(22);
  s22.Present = 1;
  s22.Code = 132;
  s22.Name = "UPS";
  s22.ParCount = 1;
  s22.Params = {{"Код", "21", ""}};
  r.NoAns = 4;
  r.AlrCount = 2;
  r.Alarms[0] = {45000.5, 1, "Нет сигнала", 1, ".1.2"};
  r.Alarms[1] = {45001.25, 22, "Батарея", 2, ""};
  r.Text = std::string("\x7E\x7C\x01\x7D\x7E", 5);
  r.DevNum = 1999;
  r.Cmd = DEC_CMD_DATA;
  return r;
}

}  // namespace

TEST(DecoderRecord, DataRecordByteForByte) {
  Bytes e;
  e.u8(0, 1);
  e.str(4, "10.0.0.5");
  e.i32(28, 3);
  e.str(32, "AB");
  e.i32(36, 0x01020304);
  e.i32(40, 77);
  e.u8(Slot(1) + 0, 1);
  e.u16(Slot(1) + 2, 0x1234);
  e.str(Slot(1) + 4, "\xCF\xC2-4");
  // The name takes 65 bytes from offset 4 and ends at 69; the two-byte level starts at the next
  // even offset.
  e.u16(Slot(1) + 70, 1);
  e.str(Slot(1) + 72, "\xCD\xE5\xF2 \xF1\xE8\xE3\xED\xE0\xEB\xE0");
  e.str(Param(1, 1) + 0, "U");
  e.str(Param(1, 1) + 31, "48.1");
  e.str(Param(1, 1) + 96, "\xC2");
  e.str(Param(1, 2) + 0, "I");
  e.str(Param(1, 2) + 31, "2");
  e.str(Param(1, 2) + 96, "A");
  e.i32(Slot(1) + 9804, 2);
  e.u8(Slot(22) + 0, 1);
  e.u16(Slot(22) + 2, 132);
  e.str(Slot(22) + 4, "UPS");
  e.str(Param(22, 1) + 0, "\xCA\xEE\xE4");
  e.str(Param(22, 1) + 31, "21");
  e.i32(Slot(22) + 9804, 1);
  e.i32(215820, 4);
  e.i32(215824, 2);
  e.f64(Alarm(1) + 0, 45000.5);
  e.i32(Alarm(1) + 8, 1);
  e.str(Alarm(1) + 12, "\xCD\xE5\xF2 \xF1\xE8\xE3\xED\xE0\xEB\xE0");
  e.i32(Alarm(1) + 116, 1);
  e.str(Alarm(1) + 120, ".1.2");
  e.f64(Alarm(2) + 0, 45001.25);
  e.i32(Alarm(2) + 8, 22);
  e.str(Alarm(2) + 12, "\xC1\xE0\xF2\xE0\xF0\xE5\xFF");
  e.i32(Alarm(2) + 116, 2);
  e.str(218072, std::string("\x7E\x7C\x01\x7D\x7E", 5));
  e.u16(218164, 1999);
  e.u8(218166, DEC_CMD_DATA);

  const std::string got = DecoderRecEncode(SampleData());
  ASSERT_EQ(got.size(), DEC_REC_SIZE);
  EXPECT_EQ(FirstDiff(got, e.b), -1);
}

TEST(DecoderRecord, SettingsAndQuitRecordsByteForByte) {
  TDecoderRec s;
  s.Text = "Overwarden@UDP//10.0.0.5:1001";
  s.Cmd = DEC_CMD_SETTINGS;
  Bytes e;
  e.str(218072, "Overwarden@UDP//10.0.0.5:1001");
  // A literal number instead of the constant, so a change of the command's value is noticed.
  e.u8(218166, 1);
  EXPECT_EQ(FirstDiff(DecoderRecEncode(s), e.b), -1);

  TDecoderRec q;
  q.Cmd = DEC_CMD_QUIT;
  Bytes eq;
  eq.u8(218166, 2);
  EXPECT_EQ(FirstDiff(DecoderRecEncode(q), eq.b), -1);
}

TEST(DecoderRecord, ShortStringsAreCutToTheirFields) {
  TDecoderRec r;
  r.IP = std::string(30, '1');                    // string[20]
  r.Pair = "ABC";                                 // string[2]
  r.Slot(2).Name = std::string(70, 'n');          // string[64]
  r.Slot(2).LastAlarm = Repeat("Ж", 60);     // 60 characters, 120 UTF-8 bytes: fits 100
  // The name is too long for its 30 bytes, but the value with 64 and the units with 10 characters
  // fill their fields exactly and must stay whole.
  r.Slot(2).Params = {{std::string(40, 'p'), std::string(64, 'v'), "Единицы ед"}};
  r.Slot(2).ParCount = 1;
  r.Text = std::string(120, 'x');
  r.AlrCount = 1;
  r.Alarms[0].Name = "€-€";  // the euro sign is 0x88 in CP1251
  r.Alarms[0].OID = "日本";              // no CP1251 code: "?"
  const std::string b = DecoderRecEncode(r);
  EXPECT_EQ(uint8_t(b[4]), 20);
  EXPECT_EQ(uint8_t(b[32]), 2);
  EXPECT_EQ(b.substr(33, 2), "AB");
  EXPECT_EQ(uint8_t(b[Slot(2) + 4]), 64);
  EXPECT_EQ(uint8_t(b[Slot(2) + 72]), 60);
  EXPECT_EQ(uint8_t(b[Slot(2) + 73]), 0xC6);  // "Ж"
  EXPECT_EQ(uint8_t(b[Param(2, 1)]), 30);
  EXPECT_EQ(uint8_t(b[Param(2, 1) + 31]), 64);
  EXPECT_EQ(uint8_t(b[Param(2, 1) + 96]), 10);
  EXPECT_EQ(uint8_t(b[218072]), 90);
  // The length counts CP1251 bytes: three here, although the text has seven in UTF-8.
  EXPECT_EQ(b.substr(Alarm(1) + 12, 4), std::string("\x03\x88-\x88", 4));
  EXPECT_EQ(b.substr(Alarm(1) + 120, 3), std::string("\x02??", 3));

  TDecoderRec back;
  ASSERT_TRUE(DecoderRecDecode(b, back));
  EXPECT_EQ(back.IP, std::string(20, '1'));
  EXPECT_EQ(back.Slot(2).LastAlarm, Repeat("Ж", 60));
  EXPECT_EQ(back.Slot(2).Params[0].Units, "Единицы ед");
  EXPECT_EQ(back.Text, std::string(90, 'x'));
  EXPECT_EQ(back.Alarms[0].Name, "€-€");
}

TEST(DecoderRecord, RoundTrip) {
  const TDecoderRec r = SampleData();
  TDecoderRec back;
  std::string why;
  ASSERT_TRUE(DecoderRecDecode(DecoderRecEncode(r), back, &why)) << why;
  EXPECT_EQ(back.HasAlarms, 1);
  EXPECT_EQ(back.IP, "10.0.0.5");
  EXPECT_EQ(back.Pair, "AB");
  EXPECT_EQ(back.Trakt, 3);
  EXPECT_EQ(back.Tick, 0x01020304);
  EXPECT_EQ(back.Slot(1).Name, "ПВ-4");
  EXPECT_EQ(back.Slot(1).Code, 0x1234);
  ASSERT_EQ(back.Slot(1).Params.size(), 2u);
  EXPECT_EQ(back.Slot(1).Params[0].Units, "В");
  EXPECT_EQ(back.Slot(22).Params[0].Name, "Код");
  // A slot with ParCount 0 comes back with an empty list, not with 90 blank entries.
  EXPECT_TRUE(back.Slot(5).Params.empty());
  EXPECT_EQ(back.AlrCount, 2);
  EXPECT_DOUBLE_EQ(back.Alarms[0].Start, 45000.5);
  EXPECT_EQ(back.Alarms[1].Name, "Батарея");
  EXPECT_EQ(back.Alarms[1].Slot, 22);
  EXPECT_EQ(back.Text, r.Text);
  EXPECT_EQ(back.DevNum, 1999);
  // Address, Trakt, Pair and node number, in that order.
  EXPECT_EQ(DecoderRecIdentity(back), "10.0.0.5/3-AB #1999");
}

TEST(DecoderRecord, MalformedRecordsAreRefused) {
  const std::string good = DecoderRecEncode(SampleData());
  struct Row {
    const char* what;
    std::size_t at;
    std::string bytes;  // written at `at`
  };
  auto i32 = [](int32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[std::size_t(i)] = char((uint32_t(v) >> (8 * i)) & 0xFF);
    return s;
  };
  double nan = std::nan("");
  std::string nan_bytes(8, '\0');
  std::memcpy(nan_bytes.data(), &nan, 8);
  // The counts and lengths above a limit exceed it by one, for example 91 parameters where 90 are
  // allowed. Damaged texts lie in entries within their counts, since entries beyond them are not
  // examined.
  const Row rows[] = {
      {"ParCount above 90", Slot(3) + 9804, i32(91)},
      {"ParCount negative", Slot(22) + 9804, i32(-1)},
      {"AlrCount above 10", 215824, i32(11)},
      {"AlrCount negative", 215824, i32(-5)},
      {"IP length byte above 20", 4, std::string(1, char(21))},
      {"Pair length byte above 2", 32, std::string(1, char(3))},
      {"parameter value length above 64", Param(1, 2) + 31, std::string(1, char(65))},
      {"alarm name length above 100", Alarm(2) + 12, std::string(1, char(101))},
      {"Text length above 90", 218072, std::string(1, char(91))},
      {"negative Tick", 36, i32(-1)},
      {"alarm start not a number", Alarm(1), nan_bytes},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::string bad = good;
    // Replaces as many bytes as it inserts, so the size stays right and the refusal must come from
    // the value.
    bad.replace(r.at, r.bytes.size(), r.bytes);
    TDecoderRec out;
    std::string why;
    EXPECT_FALSE(DecoderRecDecode(bad, out, &why));
    EXPECT_FALSE(why.empty());
  }
  TDecoderRec out;
  // One byte too few or too many is enough for a refusal.
  EXPECT_FALSE(DecoderRecDecode(good.substr(0, DEC_REC_SIZE - 1), out));
  EXPECT_FALSE(DecoderRecDecode(good + "x", out));
  // A parameter entry beyond ParCount is not read, whatever it holds.
  std::string tail = good;
  // Slot 1 has two parameters, so this is the value length of an unused third; 200 would be
  // refused if it were read.
  tail[Param(1, 3) + 31] = char(200);
  EXPECT_TRUE(DecoderRecDecode(tail, out));
}
