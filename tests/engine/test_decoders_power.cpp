// Power and remote-feed board decoders: VQ-48/VQ-220, ZC-220, VQ-220D, VQ-220-KRT,
// VQ-48D/VQ-24D, YM-01, YM-400/YM-650.
#include "decoders_common.h"
#include "decoders_dsl.h"
#include "decoders_ethernet.h"
#include "decoders_interface.h"
#include "decoders_power.h"
#include "test_decoders_fixture.h"

using namespace dectest;

namespace {
using PowerDecoders = DecoderTest;
}

// The division is done on integers and trailing zeros of the fraction are dropped: 2410 / 100
// gives 24.1, while 5 / 1000 keeps its leading zeros as 0.005. For -5 / 10 the whole part is 0 and
// carries no sign, so the minus has to be written separately. The INT64_MAX row would lose digits
// in a double, and INT64_MIN has no positive counterpart in int64_t, so simply negating it would
// overflow.
TEST(DecoderNumbers, ScaledTextIsExactAndLocaleFree) {
  struct {
    int64_t v, div;
    const char* text;
  } rows[] = {
      {2305, 100, "23.05"}, {2300, 100, "23"},     {2410, 100, "24.1"},  {241, 10, "24.1"},
      {0, 10, "0"},         {5, 1000, "0.005"},    {1250, 1000, "1.25"}, {-15, 10, "-1.5"},
      {-5, 10, "-0.5"},     {-100, 100, "-1"},     {10000000, 10, "1000000"},
      {INT64_MAX, 1000, "9223372036854775.807"},   {INT64_MIN, 10, "-922337203685477580.8"},
  };
  for (const auto& r : rows) EXPECT_EQ(dec::ScaledText(r.v, r.div), r.text) << r.v << "/" << r.div;
}

// ValueInt skips leading blanks, stops at the first character that is no digit and gives 0 when
// there are no digits. OidParts is all or nothing: one bad part empties the whole list. The number
// 1234567890 would fit a 32-bit int, yet its ten digits are refused.
TEST(DecoderNumbers, ValueTextsAndOids) {
  EXPECT_EQ(dec::ValueInt("  42x"), 42);
  EXPECT_EQ(dec::ValueInt("-7"), -7);
  EXPECT_EQ(dec::ValueInt("abc"), 0);
  EXPECT_EQ(dec::ValueInt(""), 0);
  EXPECT_EQ(dec::OidParts(".8.1.7.2.4.0"), (std::vector<int>{8, 1, 7, 2, 4, 0}));
  for (const char* bad : {"", "8.1.0", ".8..0", ".8.1.", ".8.x.0", ".8.1234567890.0", "REG_UPDATE"})
    EXPECT_TRUE(dec::OidParts(bad).empty()) << bad;
}

// The in-place reading agrees with the list, for OIDs longer than its room too.
TEST(DecoderNumbers, OidNumsReadAsOidParts) {
  // OidNums stores only the first kRoom parts but still counts the rest in size(); reading a part
  // beyond the room gives -1. The OID ending in .9.x goes wrong only at its tenth part, so parts
  // that are not stored must still be checked.
  for (const char* oid : {".8.1.7.2.4.0", ".6.3.1.0", ".1.2.3.4.5.6.7.8", ".1.2.3.4.5.6.7.8.9.10", "", "8.1.0",
                          ".8..0", ".8.1.", ".8.x.0", ".8.1234567890.0", ".1.2.3.4.5.6.7.8.9.x", "REG_UPDATE"}) {
    const std::vector<int> list = dec::OidParts(oid);
    const dec::OidNums nums(oid);
    // The sizes must agree before the loop below uses the length of one to index the other.
    ASSERT_EQ(nums.size(), list.size()) << oid;
    EXPECT_EQ(nums.empty(), list.empty()) << oid;
    for (std::size_t i = 0; i < list.size(); ++i)
      EXPECT_EQ(nums[i], i < dec::OidNums::kRoom ? list[i] : -1) << oid << " " << i;
  }
}

TEST(DecoderTable, EveryKindHasItsDecoder) {
  // Fills the table that the checks below read by board kind, so it has to run first.
  RegisterBoardDecoders();
  struct {
    int kind;
    TBoardDecoder f;
  } rows[] = {
      {BRD_NX01, nullptr},
      {BRD_VQ48, &SLOT_GETINF_VQ},
      {BRD_VQ220, &SLOT_GETINF_VQ},
      {BRD_YM01, &SLOT_GETINF_YM01},
      {BRD_ZC220, &SLOT_GETINF_ZC},
      {BRD_VQ220D, &SLOT_GETINF_VQ220D},
      {BRD_VQ220KRT, &SLOT_GETINF_VQ220KRT},
      {BRD_VQ48D, &SLOT_GETINF_VQ48D},
      {BRD_VQ24D, &SLOT_GETINF_VQ48D},
      {BRD_YM400, &SLOT_GETINF_YM400},
      {BRD_YM650, &SLOT_GETINF_YM400},
      {BRD_JL08, &SLOT_GETINF_JL},
      {BRD_UH04, &SLOT_GETINF_UH04},
      {BRD_HJ08, &SLOT_GETINF_HJ08},
      {BRD_HK08, &SLOT_GETINF_HJ08},
      {BRD_TB04, &SLOT_GETINF_TB04},
      {BRD_WG04, &SLOT_GETINF_WG04},
      {BRD_FW04, &SLOT_GETINF_FW04},
      {BRD_FW12, &SLOT_GETINF_FW12},
      {BRD_FW108, &SLOT_GETINF_FW12},
      {BRD_DK01, &SLOT_GETINF_DK01},
      {BRD_DK02, &SLOT_GETINF_DK02},
      {BRD_REG, &SLOT_GETINF_REG},
      {BRD_UNKNOWN, nullptr},
  };
  // Kinds of one family share a function, for example VQ-48 with VQ-220 and HJ-08 with HK-08.
  // NX-01 has no decoder, so a caller must expect a null entry.
  for (const auto& r : rows) EXPECT_EQ(BOARD_DECODERS[std::size_t(r.kind)], r.f) << SLOT_GET_BRDNAME(r.kind);
  EXPECT_EQ(BOARD_DECODERS[0], nullptr);
  // Walks all kinds, not just the rows above, so a kind added without a decoder fails here.
  // BRD_UNKNOWN is null in the rows and therefore has to lie outside 1..BRD_KINDS.
  for (int k = 1; k <= BRD_KINDS; ++k) {
    if (k != BRD_NX01) {
      EXPECT_NE(BOARD_DECODERS[std::size_t(k)], nullptr) << SLOT_GET_BRDNAME(k);
    }
  }
  // The register update has its own pointer outside the table, because it is not chosen by board
  // kind.
  EXPECT_EQ(REG_UPDATE_DECODER, &SLOT_GETINF_REG_UPDATE);
}

// The variant matters only for the last two kinds, and in opposite ways: variant 1 means 75 for
// VQ-48D but 40 for VQ-24D, and another variant gives the other figure. Swapping the two would
// still produce plausible ratings.
TEST(DecoderTable, RatingByKindAndVariant) {
  EXPECT_EQ(PowerRating(BRD_VQ220D, 1), "40");
  EXPECT_EQ(PowerRating(BRD_VQ220D, 2), "40");
  EXPECT_EQ(PowerRating(BRD_VQ220KRT, 1), "40");
  EXPECT_EQ(PowerRating(BRD_VQ220KRT, 0), "40");
  EXPECT_EQ(PowerRating(BRD_VQ48D, 1), "75");
  EXPECT_EQ(PowerRating(BRD_VQ48D, 0), "40");
  EXPECT_EQ(PowerRating(BRD_VQ24D, 1), "40");
  EXPECT_EQ(PowerRating(BRD_VQ24D, 3), "75");
}

// Numbers are tenths: 2305 becomes 230.5. A change is judged on the stored text, so 2305.9, read
// as 2305, reports nothing after 2305. Flags compare the text with "0" exactly, which makes "00"
// count as set, and their mark stays 0.
TEST_F(PowerDecoders, Vq48AndVq220) {
  RunAll({
      {"input voltage /10", BRD_VQ48, 0, {}, {".5.0", "2305"}, {{1, "230.5", 0}}, {1}},
      {"output voltage /10, whole", BRD_VQ48, 0, {}, {".6.0", "600"}, {{2, "60"}}, {2}},
      {"negative current", BRD_VQ48, 0, {}, {".7.0", "-15"}, {{3, "-1.5"}}, {3}},
      {"no leading digits reads 0", BRD_VQ48, 0, {}, {".7.0", "abc"}, {{3, "0"}}, {3}},
      {"same value again: no change", BRD_VQ48, 0, {{".5.0", "2305"}}, {".5.0", "2305.9"}, {{1, "230.5"}}, {}},
      {"reserve flag set", BRD_VQ220, 0, {}, {".9.0", "2"}, {{4, "Несрочно", 0}}, {4}},
      {"only the text 0 is zero", BRD_VQ220, 0, {}, {".9.0", "00"}, {{4, "Несрочно"}}, {4}},
      {"reserve flag clear", BRD_VQ220, 0, {}, {".9.0", "0"}, {{4, "Нет", 0}}, {4}},
      {"restart flag", BRD_VQ48, 0, {}, {".10.0", "1"}, {{5, "Авария", 0}}, {5}},
      {"voltage missing clear", BRD_VQ48, 0, {{".11.0", "1"}}, {".11.0", "0"}, {{6, "Нет"}}, {6}},
  });
}

// The same 2305 is hundredths here and reads 23.05. Sensor n of .9.n.1.0 goes to entry 4 + n, so
// sensor 2 is entry 6. A flag other than 0, such as 7, is a yes with the alarm mark, while a no is
// marked quiet.
TEST_F(PowerDecoders, Zc220) {
  RunAll({
      {"battery voltage /100", BRD_ZC220, 0, {}, {".5.0", "2305"}, {{1, "23.05"}}, {1}},
      {"output current /100 whole", BRD_ZC220, 0, {}, {".8.0", "2300"}, {{4, "23"}}, {4}},
      {"sensor alarm", BRD_ZC220, 0, {}, {".9.2.1.0", "1"}, {{6, "Авария", MARK_ALARM}}, {6}},
      {"sensor normal", BRD_ZC220, 0, {}, {".9.3.1.0", "0"}, {{7, "Норма", MARK_NORMAL}}, {7}},
      {"relay closed", BRD_ZC220, 0, {}, {".22.0", "1"}, {{8, "Замкнуто", MARK_CLOSED}}, {8}},
      {"relay open", BRD_ZC220, 0, {}, {".22.0", "0"}, {{8, "Разомкнуто", MARK_NORMAL}}, {8}},
      {"input voltage missing: no", BRD_ZC220, 0, {}, {".10.0", "0"}, {{9, "Нет", MARK_QUIET}}, {9}},
      {"load 100%: yes", BRD_ZC220, 0, {}, {".20.0", "1"}, {{13, "ДА", MARK_ALARM}}, {13}},
      {"reserve: yes", BRD_ZC220, 0, {}, {".18.0", "7"}, {{12, "ДА", MARK_ALARM}}, {12}},
  });
}

// The .6.0 answer fills two entries: the rating at Index and the voltage after it. The current is
// in thousandths (1250 gives 1.25), and the temperature keeps only its whole part, 37 from "
// 37.5". Sensor n is entry 5 + n.
TEST_F(PowerDecoders, Vq220d) {
  RunAll({
      {"output voltage and rating", BRD_VQ220D, 1, {}, {".6.0", "2410"}, {{1, "40"}, {2, "24.1"}}, {1, 2}},
      {"rating of any variant", BRD_VQ220D, 5, {}, {".6.0", "0"}, {{1, "40"}, {2, "0"}}, {1, 2}},
      {"power in percent", BRD_VQ220D, 0, {}, {".7.0", "55"}, {{3, "55"}}, {3}},
      {"current /1000", BRD_VQ220D, 0, {}, {".8.0", "1250"}, {{4, "1.25"}}, {4}},
      {"temperature as integer", BRD_VQ220D, 0, {}, {".24.0", " 37.5"}, {{5, "37"}}, {5}},
      {"temperature below zero", BRD_VQ220D, 0, {}, {".24.0", "-5"}, {{5, "-5"}}, {5}},
      {"sensor 6", BRD_VQ220D, 0, {}, {".9.6.1.0", "1"}, {{11, "Авария", MARK_ALARM}}, {11}},
      {"relay 2 closed", BRD_VQ220D, 0, {}, {".23.0", "1"}, {{13, "Замкнуто", MARK_CLOSED}}, {13}},
      {"12 V missing: no", BRD_VQ220D, 0, {}, {".12.0", "0"}, {{14, "Нет", MARK_QUIET}}, {14}},
      {"reserve: no", BRD_VQ220D, 0, {}, {".18.0", "0"}, {{15, "Нет", MARK_QUIET}}, {15}},
      {"load 100%, the last parameter", BRD_VQ220D, 0, {}, {".20.0", "1"}, {{16, "ДА", MARK_ALARM}}, {16}},
  });
}

// With the input voltage in entry 1, the rating and output voltage move to entries 2 and 3. Once
// the rating is shown, a new voltage reports entry 3 alone, as the 75 is the same. Sensor n is
// entry 6 + n.
TEST_F(PowerDecoders, Vq48dAndVq24d) {
  RunAll({
      {"VQ-48D variant 1: 75 W", BRD_VQ48D, 1, {}, {".6.0", "2410"}, {{2, "75"}, {3, "24.1"}}, {2, 3}},
      {"VQ-48D variant 2: 40 W", BRD_VQ48D, 2, {}, {".6.0", "2410"}, {{2, "40"}, {3, "24.1"}}, {2, 3}},
      {"VQ-24D variant 1: 40 W", BRD_VQ24D, 1, {}, {".6.0", "2410"}, {{2, "40"}, {3, "24.1"}}, {2, 3}},
      {"VQ-24D variant 0: 75 W", BRD_VQ24D, 0, {}, {".6.0", "2410"}, {{2, "75"}, {3, "24.1"}}, {2, 3}},
      {"rating already shown", BRD_VQ48D, 1, {{".6.0", "2410"}}, {".6.0", "2400"}, {{2, "75"}, {3, "24"}}, {3}},
      {"input voltage /100", BRD_VQ48D, 0, {}, {".5.0", "4805"}, {{1, "48.05"}}, {1}},
      {"temperature", BRD_VQ24D, 0, {}, {".24.0", "41"}, {{6, "41"}}, {6}},
      {"sensor 1", BRD_VQ48D, 0, {}, {".9.1.1.0", "0"}, {{7, "Норма", MARK_NORMAL}}, {7}},
      {"relay 1", BRD_VQ48D, 0, {}, {".22.0", "1"}, {{13, "Замкнуто", MARK_CLOSED}}, {13}},
      {"input voltage missing", BRD_VQ48D, 0, {}, {".10.0", "1"}, {{15, "ДА", MARK_ALARM}}, {15}},
      {"load 100%", BRD_VQ24D, 0, {}, {".20.0", "0"}, {{17, "Нет", MARK_QUIET}}, {17}},
  });
}

// There are no temperature, sensor or relay rows for this board, so the 12 V flag follows the
// current directly at entry 5.
TEST_F(PowerDecoders, Vq220Krt) {
  RunAll({
      {"output voltage and rating", BRD_VQ220KRT, 1, {}, {".6.0", "2200"}, {{1, "40"}, {2, "22"}}, {1, 2}},
      {"power", BRD_VQ220KRT, 0, {}, {".7.0", "80"}, {{3, "80"}}, {3}},
      {"current /1000", BRD_VQ220KRT, 0, {}, {".8.0", "5"}, {{4, "0.005"}}, {4}},
      {"12 V missing", BRD_VQ220KRT, 0, {}, {".12.0", "1"}, {{5, "ДА", MARK_ALARM}}, {5}},
      {"load 100%", BRD_VQ220KRT, 0, {}, {".20.0", "0"}, {{6, "Нет", MARK_QUIET}}, {6}},
  });
}

// Voltages and currents are tenths, and -3 becomes -0.3 with its sign kept. The YM-01 flags are
// stored as they came, so abc stays abc, whereas a VQ current of abc reads 0. The YM-400
// temperature is not divided.
TEST_F(PowerDecoders, RemoteFeed) {
  RunAll({
      {"YM-01 input voltage /10", BRD_YM01, 0, {}, {".5.0", "605"}, {{1, "60.5"}}, {1}},
      {"YM-01 output current", BRD_YM01, 0, {}, {".8.0", "-3"}, {{4, "-0.3"}}, {4}},
      {"YM-01 flag as received", BRD_YM01, 0, {}, {".9.0", "abc"}, {{5, "abc"}}, {5}},
      {"YM-01 long restart as received", BRD_YM01, 0, {}, {".10.0", "1"}, {{6, "1"}}, {6}},
      {"YM-400 temperature unscaled", BRD_YM400, 0, {}, {".15.0", "37"}, {{5, "37"}}, {5}},
      {"YM-400 current /10", BRD_YM400, 0, {}, {".8.0", "123"}, {{4, "12.3"}}, {4}},
      {"YM-650 shares the decoder", BRD_YM650, 0, {}, {".6.0", "7"}, {{2, "0.7"}}, {2}},
  });
}

// Power decoders write Index + 1 for ".6.0": a list that ends at the rating entry must
// not be written past its end.
TEST_F(PowerDecoders, TruncatedListIsNotWrittenPastItsEnd) {
  Board(BRD_VQ220KRT, 1);
  S().ParCount = 1;  // only "Исполнение" left
  // Only the rating fits, so one change is counted and the voltage, 22, is dropped.
  EXPECT_EQ(Feed(".6.0", "2200"), 1);
  EXPECT_EQ(P(1).Value, "40");
  EXPECT_EQ(P(2).Value, "");
}
