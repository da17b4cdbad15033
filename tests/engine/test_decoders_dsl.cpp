// DSL board decoders (DK-01, DK-02) and the regenerator pseudo-board "Reg".
#include "decoders_dsl.h"
#include "reg_list.h"
#include "test_decoders_fixture.h"

using namespace dectest;

namespace {

// Serves two setups. Regenerator() fills a separate node whose AlrState follows the DK line
// states, while RegBoard() puts the pseudo-board into the test node itself, where answers stay raw
// until Update() decodes them together.
class DslDecoders : public DecoderTest {
 protected:
  // A polled regenerator node behind the DK board of the test node.
  T3UDev& Regenerator(int alr_state) {
    T3UDev& r = DEVS[kRegNode];
    r.Used = true;
    r.DevType = NK_REG;
    r.Poll = true;
    // This is the address Board() gives the test node, and the slot below is the one its board
    // sits in. Change them together, or the regenerator no longer matches the board.
    r.Thr.IP = "127.0.0.1";
    r.Thr.Slot = kSlot;
    r.Thr.Trakt = 1;
    r.AlrState = TAlrState(alr_state);
    return r;
  }
  // A "Reg" pseudo-board in the test node's slot for the regenerator numbered trakt.
  void RegBoard(int trakt) {
    // The number must be set before Board(), because the parameter list is built with it inside
    // the OIDs: number 3 gives ".8.3.4.0" for parameter 4.
    dev().Thr.Trakt = trakt;
    Board(BRD_REG);
  }
  // The update the regenerator cycle asks for once its reads are done.
  uint16_t Update() { return Feed("REG_UPDATE", "0000"); }
};

// DK positions.
constexpr int kEth = 2, kSensA = 3, kSensB = 4, kE1Present = 5, kE1Block = 6, kE1Master = 7, kE1State = 8;
// The two blocks of twelve line entries fill the gap between kRegState and kLos1: Line(1, 1) is 18
// and Line(2, 12) is 41.
constexpr int kRegState = 17, kLos1 = 42, kRemA = 44, kRemB = 45, kLosE1 = 46;
// Entry k (1..12) of DSL line n.
constexpr int Line(int n, int k) { return 17 + 12 * (n - 1) + k; }

}  // namespace

// One .10.0 answer packs three values by byte: the lowest is the link, the next sensor A, the
// third sensor B. So 256 (0x000100) raises only A, 65537 (0x010001) gives link up and B, and -1
// sets all three. The sensors get no mark on this board. The mark of the E1 state depends on the
// E1 present answer already stored, which is why that one is fed first. Durations split seconds:
// 90061 = 86400 + 3600 + 60 + 1.
TEST_F(DslDecoders, Dk01BoardEntries) {
  RunAll({
      {"sub-version as received", BRD_DK01, 0, {}, {".9.0", "7b"}, {{1, "7b"}}, {1}},
      {"256: link down, sensor A alarm", BRD_DK01, 0, {}, {".10.0", "256"},
       {{kEth, "LINK DOWN", MARK_ALARM}, {kSensA, "Авария", 0}, {kSensB, "Норма", 0}}, {kEth, kSensA, kSensB}},
      {"link up, sensor B alarm", BRD_DK01, 0, {}, {".10.0", "65537"},
       {{kEth, "LINK UP", MARK_NORMAL}, {kSensA, "Норма", 0}, {kSensB, "Авария", 0}}, {kEth, kSensA, kSensB}},
      {"negative value reads its low bytes", BRD_DK01, 0, {}, {".10.0", "-1"},
       {{kEth, "LINK UP", MARK_NORMAL}, {kSensA, "Авария"}, {kSensB, "Авария"}}, {kEth, kSensA, kSensB}},
      {"line A loss of signal, raw kept", BRD_DK01, 0, {}, {".11.0", "1"}, {{kLos1, "1", -1, "1"}}, {kLos1}},
      {"E1 loss of signal", BRD_DK01, 0, {}, {".15.0", "0"}, {{kLosE1, "0", -1, "0"}}, {kLosE1}},
      {"remote alarm A", BRD_DK01, 0, {}, {".13.0", "1"}, {{kRemA, " remA", -1, "1"}}, {kRemA}},
      {"remote alarm B clear", BRD_DK01, 0, {{".14.0", "5"}}, {".14.0", "0"}, {{kRemB, "", -1, "0"}}, {kRemB}},
      {"E1 present", BRD_DK01, 0, {}, {".7.1.1.0", "1"}, {{kE1Present, "1"}}, {kE1Present}},
      {"E1 blocked", BRD_DK01, 0, {}, {".7.1.2.0", "1"}, {{kE1Block, "Блокирован"}}, {kE1Block}},
      {"E1 block: other text leaves it", BRD_DK01, 0, {{".7.1.2.0", "0"}}, {".7.1.2.0", "5"},
       {{kE1Block, "Нет"}}, {}},
      {"E1 master", BRD_DK01, 0, {}, {".7.1.3.0", "1"}, {{kE1Master, "Ведущий"}}, {kE1Master}},
      {"E1 slave", BRD_DK01, 0, {}, {".7.1.3.0", "0"}, {{kE1Master, "Ведомый"}}, {kE1Master}},
      {"E1 master/slave 2 leaves it", BRD_DK01, 0, {}, {".7.1.3.0", "2"}, {}, {}},
      {"E1 state alarm while E1 absent: gray", BRD_DK01, 0, {{".7.1.1.0", "0"}}, {".7.1.4.0", "0"},
       {{kE1State, "Авария", MARK_NONE}}, {kE1State}},
      {"E1 state alarm while E1 present", BRD_DK01, 0, {{".7.1.1.0", "1"}}, {".7.1.4.0", "0"},
       {{kE1State, "Авария", MARK_ALARM}}, {kE1State}},
      {"E1 state normal", BRD_DK02, 0, {{".7.1.1.0", "1"}}, {".7.1.4.0", "3"},
       {{kE1State, "Норма", MARK_NORMAL}}, {kE1State}},
      {"E1 BBE as received", BRD_DK01, 0, {}, {".7.1.5.0", "17"}, {{9, "17"}}, {9}},
      {"E1 AS", BRD_DK01, 0, {}, {".7.1.8.0", "90061"}, {{12, "1д1ч1м1c"}}, {12}},
      {"E1 UAS without digits", BRD_DK01, 0, {}, {".7.1.9.0", "n/a"}, {{13, "0д0ч0м0c"}}, {13}},
      {"DK present", BRD_DK01, 0, {}, {".8.1.1.0", "1"}, {{14, "1"}}, {14}},
      {"DSL hardware version", BRD_DK01, 0, {}, {".8.1.2.0", "v2"}, {{15, "v2"}}, {15}},
      {"regenerator state alarm", BRD_DK01, 0, {}, {".8.1.4.0", "1"}, {{kRegState, "Авария"}}, {kRegState}},
      {"regenerator state normal", BRD_DK01, 0, {}, {".8.1.4.0", "0"}, {{kRegState, "Норма"}}, {kRegState}},
      {"regenerator state other", BRD_DK01, 0, {}, {".8.1.4.0", "3"}, {{kRegState, "3"}}, {kRegState}},
  });
}

// Unlike DK-01, this board marks the sensors as well as the link. 16711681 is 0xFF0001, so sensor
// B reads 255: a sensor byte need not be exactly 1 to mean alarm.
TEST_F(DslDecoders, Dk02MarksItsSensors) {
  RunAll({
      {"sensor A alarm", BRD_DK02, 0, {}, {".10.0", "256"},
       {{kEth, "LINK DOWN", MARK_ALARM}, {kSensA, "Авария", MARK_ALARM}, {kSensB, "Норма", MARK_NORMAL}},
       {kEth, kSensA, kSensB}},
      {"sensor B alarm", BRD_DK02, 0, {}, {".10.0", "16711681"},
       {{kEth, "LINK UP", MARK_NORMAL}, {kSensA, "Норма", MARK_NORMAL}, {kSensB, "Авария", MARK_ALARM}},
       {kEth, kSensA, kSensB}},
  });
}

TEST_F(DslDecoders, DslLines) {
  RunAll({
      {"present, raw kept", BRD_DK01, 0, {}, {".8.1.7.1.1.0", "1"}, {{Line(1, 1), "1", -1, "1"}}, {Line(1, 1)}},
      {"blocked line turns its state olive", BRD_DK01, 0, {}, {".8.1.7.1.2.0", "1"},
       {{Line(1, 2), "Блокирован", -1, "1"}, {Line(1, 4), "", MARK_BLOCKED}}, {Line(1, 2)}},
      {"unblocked", BRD_DK01, 0, {}, {".8.1.7.2.2.0", "0"}, {{Line(2, 2), "Нет", -1, "0"}}, {Line(2, 2)}},
      {"block, other text stays raw", BRD_DK01, 0, {}, {".8.1.7.2.2.0", "9"}, {{Line(2, 2), "9", -1, "9"}},
       {Line(2, 2)}},
      {"master 3", BRD_DK01, 0, {}, {".8.1.7.1.3.0", "3"}, {{Line(1, 3), "Ведущий", -1, "3"}}, {Line(1, 3)}},
      {"slave 2", BRD_DK02, 0, {}, {".8.1.7.2.3.0", "2"}, {{Line(2, 3), "Ведомый", -1, "2"}}, {Line(2, 3)}},
      {"active with remote alarm, DK-01: red", BRD_DK01, 0, {{".13.0", "1"}}, {".8.1.7.1.4.0", "2"},
       {{Line(1, 4), "Активен remA", MARK_ALARM, "2"}}, {Line(1, 4)}},
      {"active with remote alarm, DK-02: lime", BRD_DK02, 0, {{".13.0", "1"}}, {".8.1.7.1.4.0", "2"},
       {{Line(1, 4), "Активен remA", MARK_NORMAL, "2"}}, {Line(1, 4)}},
      {"line 2 takes the B remote alarm", BRD_DK01, 0, {{".13.0", "1"}}, {".8.1.7.2.4.0", "2"},
       {{Line(2, 4), "Активен", MARK_NORMAL, "2"}}, {Line(2, 4)}},
      {"activating", BRD_DK01, 0, {}, {".8.1.7.2.4.0", "1"}, {{Line(2, 4), "Активация", MARK_ALARM, "1"}},
       {Line(2, 4)}},
      {"inactive", BRD_DK02, 0, {}, {".8.1.7.2.4.0", "0"}, {{Line(2, 4), "Не активен", MARK_ALARM, "0"}},
       {Line(2, 4)}},
      {"unknown state stays raw", BRD_DK01, 0, {}, {".8.1.7.1.4.0", "7"}, {{Line(1, 4), "7", MARK_ALARM, "7"}},
       {Line(1, 4)}},
      {"blocked line keeps olive", BRD_DK01, 0, {{".8.1.7.1.2.0", "1"}}, {".8.1.7.1.4.0", "2"},
       {{Line(1, 4), "Активен", MARK_BLOCKED, "2"}}, {Line(1, 4)}},
      {"bandwidth", BRD_DK01, 0, {}, {".8.1.7.1.5.0", "32"}, {{Line(1, 5), "32", -1, "32"}}, {Line(1, 5)}},
      {"SQ negative", BRD_DK01, 0, {}, {".8.1.7.2.6.0", "-12"}, {{Line(2, 6), "-12", -1, "-12"}}, {Line(2, 6)}},
      {"SES", BRD_DK01, 0, {}, {".8.1.7.2.10.0", "4"}, {{Line(2, 10), "4", -1, "4"}}, {Line(2, 10)}},
      {"AS, no raw", BRD_DK01, 0, {}, {".8.1.7.1.11.0", "3600"}, {{Line(1, 11), "0д1ч0м0c", -1, ""}},
       {Line(1, 11)}},
      {"UAS", BRD_DK02, 0, {}, {".8.1.7.2.12.0", "59"}, {{Line(2, 12), "0д0ч0м59c"}}, {Line(2, 12)}},
  });
}

TEST_F(DslDecoders, LineStateReachesTheRegenerators) {
  Board(BRD_DK01);
  // Starting in alarm makes the first check meaningful: the result must be actively set to
  // unknown, not merely left alone.
  T3UDev& r = Regenerator(1);
  Feed(".8.1.7.1.4.0", "2");
  EXPECT_EQ(r.AlrState, ALRS_UNKNOWN) << "line 2 not yet active";
  Feed(".8.1.7.2.4.0", "2");
  EXPECT_EQ(r.AlrState, ALRS_NONE) << "both lines active, no remote alarm";
  Feed(".14.0", "1");
  EXPECT_EQ(r.AlrState, ALRS_NONE) << "only a line state hands the board on";
  // The state value is the same as before; feeding it again is what makes the stored remote alarm
  // count for the regenerator.
  Feed(".8.1.7.2.4.0", "2");
  EXPECT_EQ(r.AlrState, ALRS_UNKNOWN) << "remote alarm on line B";
}

// Index + 2 and Index - 2 of a line entry stay inside a list cut short.
TEST_F(DslDecoders, LineOffsetsStayInsideTheList) {
  Board(BRD_DK01);
  // The list now ends at parameter 19, the block entry itself, so the state entry at 21 lies
  // outside it. The block text is still written and reported, but the mark at 21 must stay 0.
  S().ParCount = Line(1, 2);
  EXPECT_EQ(Feed(".8.1.7.1.2.0", "1"), 1);
  EXPECT_EQ(P(Line(1, 2)).Value, "Блокирован");
  EXPECT_EQ(P(Line(1, 4)).Mark, 0);
}

TEST_F(DslDecoders, RegRawValuesWaitForTheUpdate) {
  RegBoard(3);
  ASSERT_EQ(P(4).OID(), ".8.3.4.0");
  // The planted text would turn into "Авария" if the raw "1" were decoded at once, so an early
  // decode cannot go unnoticed.
  P(4).Value = "Норма";
  EXPECT_EQ(Feed(".8.3.4.0", "1"), 0);
  EXPECT_EQ(P(4).RawValue(), "1");
  EXPECT_EQ(P(4).Value, "Норма");
  EXPECT_TRUE(notify.rows.empty());
}

// Parameters 1 to 6 are the board entries, followed by four modules of twelve, so entry k of
// module m sits at 6 + 12 * (m - 1) + k: .8.3.7.2.4.0 is parameter 22. Module 1 has present value
// 2, and its durations come out scaled: 4500 / 225 = 20 seconds, and (4950 - 4500) / 225 = 2
// seconds.
TEST_F(DslDecoders, RegUpdateDecodesEverything) {
  RegBoard(3);
  // The alarm is reported on a transition, so the node must not already be in ALRS_PRESENT here.
  dev().AlrState = ALRS_NONE;
  const std::vector<Answer> raws = {
      {".8.3.1.0", "1"},     {".8.3.2.0", "HW2"},    {".8.3.3.0", "SW3"},    {".8.3.4.0", "1"},
      {".8.3.5.0", "0"},     {".8.3.6.0", "1"},      {".8.3.7.1.1.0", "2"},  {".8.3.7.1.2.0", "1"},
      {".8.3.7.1.3.0", "3"}, {".8.3.7.1.4.0", "2"},  {".8.3.7.1.5.0", "10"}, {".8.3.7.1.6.0", "-5"},
      {".8.3.7.1.11.0", "4500"}, {".8.3.7.1.12.0", "4950"}, {".8.3.7.2.2.0", "0"}, {".8.3.7.2.3.0", "0"},
      {".8.3.7.2.4.0", "1"}, {".8.3.7.4.4.0", "0"},  {".8.3.7.4.4.0", "0"},  {".8.3.7.3.4.0", "5"},
  };
  for (const Answer& a : raws) Feed(a.oid, a.value);
  const uint16_t n = Update();
  struct {
    int par;
    const char* value;
  } want[] = {{1, "1"},         {2, "HW2"},     {3, "SW3"},     {4, "Авария"},    {5, "Норма"},
              {6, "Авария"},    {7, ""},        {8, "Блокирован"}, {9, "Ведущий"}, {10, "Data"},
              {11, "10"},       {12, "-5"},     {17, "0д0ч0м20c"}, {18, "0д0ч0м2c"}, {20, "Нет"},
              {21, "Ведомый"},  {22, "Акт-ция"}, {34, ""},     {46, "Выкл."},
              // modules without counters read zero durations
              {29, "0д0ч0м0c"}, {30, "0д0ч0м0c"}, {53, "0д0ч0м0c"}, {54, "0д0ч0м0c"}};
  for (const auto& w : want) EXPECT_EQ(P(w.par).Value, w.value) << "parameter " << w.par;
  // Positions come in ascending order. Parameters 7 and 34 are missing because their shown text
  // stays empty although raw values arrived. The zero durations are listed, as they replace empty
  // texts.
  EXPECT_EQ(ChangeList(n),
            (std::vector<int>{1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 17, 18, 20, 21, 22, 29, 30, 41, 42, 46, 53, 54}));
  EXPECT_TRUE(dev().RegDataOK);
  EXPECT_NE(dev().RegDataTime, 0);
  // The alarm: one grid row, one pop-up, the node and slot in alarm.
  ASSERT_EQ(notify.rows.size(), 1u);
  EXPECT_EQ(notify.rows[0].slot, kSlot);
  EXPECT_EQ(notify.rows[0].level, 1);
  EXPECT_EQ(notify.rows[0].text, "Авария регенератора");
  EXPECT_TRUE(notify.rows[0].to_file);
  ASSERT_EQ(notify.alerts.size(), 1u);
  EXPECT_EQ(notify.alerts[0], (std::pair<int, std::string>{kNode, "Авария регенератора"}));
  EXPECT_EQ(S().LastAlarm, "Авария регенератора");
  EXPECT_EQ(dev().AlrState, ALRS_PRESENT);
  EXPECT_EQ(S().AlrLevel, 1);
  // The next cycle with the same data: nothing new.
  EXPECT_EQ(Update(), 0);
  // AlrState is already ALRS_PRESENT after the first update, so the standing alarm must not
  // produce a second row or pop-up.
  EXPECT_EQ(notify.rows.size(), 1u);
  EXPECT_EQ(notify.alerts.size(), 1u);
}

// Present value 0 stops the update after parameter 1: the other raw values are neither decoded nor
// cleared, the raw alarm in .8.3.4.0 raises nothing, and even the new text of parameter 1 is not
// counted as a change.
TEST_F(DslDecoders, RegUpdateAbsentRegenerator) {
  RegBoard(3);
  Feed(".8.3.4.0", "1");
  Feed(".8.3.2.0", "HW");
  Feed(".8.3.1.0", "0");
  P(2).Value = "old";
  EXPECT_EQ(Update(), 0);
  EXPECT_EQ(P(1).Value, "0");
  EXPECT_EQ(P(2).Value, "old");
  EXPECT_EQ(P(4).Value, "");
  EXPECT_FALSE(dev().RegDataOK);
  EXPECT_TRUE(notify.rows.empty());
}

// A row is written when an alarm begins or when a known alarm ends. Undetermined followed by
// normal stays undetermined and silent, whereas undetermined followed by alarm is reported. The
// mask survives only while the state is "1". A level of -1 belongs to cases without a row and is
// not compared.
TEST_F(DslDecoders, RegUpdateAlarmTransitions) {
  struct {
    const char* what;
    int alr_before;
    const char* state;
    int rows, level, alerts, norma, alr_after;
    bool masked_after;
  } rows[] = {
      {"alarm while already in alarm", 1, "1", 0, -1, 0, 0, 1, true},
      {"alarm ends", 1, "0", 1, 0, 0, 1, 0, false},
      {"normal while undetermined", 2, "0", 0, -1, 0, 0, 2, false},
      {"alarm while undetermined", 2, "1", 1, 1, 1, 0, 1, true},
      {"other state text counts as no alarm", 1, "2", 1, 0, 0, 1, 0, false},
  };
  for (const auto& c : rows) {
    SCOPED_TRACE(c.what);
    // Clears the node and the recorded rows, pop-ups and sounds, which would otherwise add up from
    // one case to the next.
    SetUp();
    RegBoard(3);
    // Text and mask are preset so that clearing them when the alarm ends can be told from never
    // having been set.
    S().LastAlarm = "Авария регенератора";
    dev().AlrState = TAlrState(c.alr_before);
    dev().AlrMasked = true;
    Feed(".8.3.1.0", "1");
    Feed(".8.3.4.0", c.state);
    Update();
    ASSERT_EQ(int(notify.rows.size()), c.rows);
    if (c.rows) {
      EXPECT_EQ(notify.rows[0].level, c.level);
      EXPECT_EQ(notify.rows[0].text, "Авария регенератора");
      EXPECT_EQ(S().AlrLevel, c.alr_after);
      EXPECT_EQ(S().LastAlarm, c.level == 1 ? "Авария регенератора" : "");
    }
    EXPECT_EQ(int(notify.alerts.size()), c.alerts);
    EXPECT_EQ(notify.norma, c.norma);
    EXPECT_EQ(int(dev().AlrState), c.alr_after);
    EXPECT_EQ(dev().AlrMasked, c.masked_after);
  }
}

// A two-digit number shifts the rest of the OID by one character, so entry and module numbers
// cannot be read at fixed positions: .8.12.7.2.4.0 must still reach parameter 22. Parameter 5 in
// alarm shows its text but writes no row; the alarm report follows parameter 4.
TEST_F(DslDecoders, RegUpdateTwoDigitLineNumber) {
  RegBoard(12);
  ASSERT_EQ(P(4).OID(), ".8.12.4.0");
  Feed(".8.12.1.0", "1");
  Feed(".8.12.4.0", "0");
  Feed(".8.12.5.0", "1");
  Feed(".8.12.7.2.4.0", "2");
  dev().AlrState = ALRS_NONE;
  Update();
  EXPECT_EQ(P(4).Value, "Норма");
  EXPECT_EQ(P(5).Value, "Авария");
  EXPECT_EQ(P(22).Value, "Data");
  EXPECT_TRUE(notify.rows.empty());
}

// With present value 1 the counters are plain seconds: 4500 is 1 h 15 min and 4950 is 1 h 22 min
// 30 s, with no subtraction. Module 4 has present value 2 and is scaled; its unreadable "x" counts
// as 0, which leaves 450 / 225 = 2 seconds for the other counter.
TEST_F(DslDecoders, RegUpdateCountersWithoutModulePresent2) {
  RegBoard(1);
  Feed(".8.1.1.0", "1");
  Feed(".8.1.7.3.1.0", "1");
  Feed(".8.1.7.3.11.0", "4500");
  Feed(".8.1.7.3.12.0", "4950");
  Feed(".8.1.7.4.1.0", "2");
  Feed(".8.1.7.4.11.0", "x");
  Feed(".8.1.7.4.12.0", "450");
  Update();
  EXPECT_EQ(P(41).Value, "0д1ч15м0c");
  EXPECT_EQ(P(42).Value, "0д1ч22м30c");
  EXPECT_EQ(P(53).Value, "0д0ч0м0c");
  EXPECT_EQ(P(54).Value, "0д0ч0м2c");
}

// The update looks for OIDs with the node's current number. After the switch to 4 not even the
// present entry matches, so nothing is decoded and the raw alarm stays unreported.
TEST_F(DslDecoders, RegUpdateIgnoresOtherLineNumbers) {
  RegBoard(3);
  Feed(".8.3.1.0", "1");
  Feed(".8.3.4.0", "1");
  dev().Thr.Trakt = 4;  // the list still carries the OIDs of number 3
  dev().AlrState = ALRS_NONE;
  EXPECT_EQ(Update(), 0);
  EXPECT_EQ(P(1).Value, "");
  EXPECT_TRUE(notify.rows.empty());
}
