/*
 * Exercises how regenerator nodes are grouped by board, how long each waits for its data, and how
 * the line state found on a chassis reaches them. The code under test works on global tables, so
 * nodes are written straight into DEVS and the functions are called with no network or thread. A
 * chassis and its regenerators are tied only by equal IP and slot, not by node number. Time comes
 * from a manual clock, which makes the waits exact.
 */
#include <gtest/gtest.h>

#include <optional>

#include "board_catalogue.h"
#include "cfg_globals.h"
#include "clock.h"
#include "mib_dict.h"
#include "node_model.h"
#include "reg_list.h"

namespace {

// DEVS, REG_LST and REGS2 outlive a test, so they are cleared both before and after each one;
// otherwise nodes left behind would match the addresses reused by the next test.
class RegList : public ::testing::Test {
 protected:
  void SetUp() override {
    MIBs_INIT();
    MIB_VARS_GETD_CLR_REGS = &REGS_CLEAR_READ;  // as installed at start (another test may have replaced it)
    for (int n = 1; n <= DEV_MAX; ++n) DEV_CLEAR_FULL(DEVS[n]);
    REG_LST.clear();
    CFG_SET_DEFAULTS();
    plat::set_default_clock(&clock);
  }
  void TearDown() override {
    // The clock is a member of the fixture, so its address has to be withdrawn before the fixture
    // is destroyed.
    plat::set_default_clock(nullptr);
    REG_LST.clear();
    REGS2_DEV = REGS2_SLOT = 0;
    REGS2.Count = 0;
    for (int n = 1; n <= DEV_MAX; ++n) DEV_CLEAR_FULL(DEVS[n]);
  }

  // Fills the global entry and returns a reference to it, without joining REG_LST. The state
  // starts as ALRS_PRESENT, which differs from both results of the line check (ALRS_NONE,
  // ALRS_UNKNOWN), so an untouched node can be told from an updated one.
  static T3UDev& reg(int n, const char* ip, int slot, int trakt, bool poll = true) {
    T3UDev& d = DEVS[n];
    d.Used = true;
    d.DevType = NK_REG;
    d.Thr.IP = ip;
    d.Thr.Slot = uint8_t(slot);
    d.Thr.Trakt = trakt;
    d.Poll = poll;
    d.AlrState = ALRS_PRESENT;
    return d;
  }

  static T3UDev& chassis(int n, const char* ip) {
    T3UDev& d = DEVS[n];
    d.Used = true;
    d.DevType = NK_3U;
    d.Thr.IP = ip;
    d.Poll = true;
    return d;
  }

  // Name, kind and presence are set before the parameter list is built for the slot. The node
  // argument has to be the DEVS index of d.
  static void board(T3UDev& d, int node, int slot, const char* name) {
    d.Slots[slot].Name = name;
    d.Slots[slot].BrdKind = SLOT_GET_BRDTYPE(name);
    d.Slots[slot].Present = true;
    MIB_ADD_TO_SLOT(d, node, slot, false);
  }

  // A missing OID is reported but does not stop the test, because ASSERT_TRUE cannot be used in a
  // function that returns a value.
  static TSLOT_PARAMS& par(T3UDev& d, int slot, const char* oid) {
    int i = 0;
    EXPECT_TRUE(OID_FIND_PARAM_INDEX(d, slot, oid, i)) << oid;
    return d.Slots[slot].Params[i];
  }

  plat::ManualClock clock;
};

}  // namespace

// The wait is 10 s times Trakt, counted from the moment the shared entry was marked, and it never
// goes below zero.
TEST_F(RegList, ThreeRegeneratorsOnOneBoardShareAnEntryAndWaitByTheirNumber) {
  reg(5, "10.0.0.1", 4, 1);
  reg(6, "10.0.0.1", 4, 2);
  reg(7, "10.0.0.1", 4, 3);
  reg(8, "10.0.0.2", 4, 1);  // another chassis: its own entry
  for (int n : {5, 6, 7, 8}) REG_LST_ADD(n, DEVS[n]);
  ASSERT_EQ(REG_LST.size(), 2u);
  EXPECT_EQ(REG_getLine("10.0.0.1", 4), 0);
  EXPECT_EQ(REG_getLine("10.0.0.2", 4), 1);
  EXPECT_EQ(REG_getLine("10.0.0.1", 5), -1);
  EXPECT_EQ(REG_LST[0].DevNo, 5);

  // Not asked yet: "not yet" for everyone.
  EXPECT_EQ(REG_TIME_VAR6_ELAPSED(DEVS[5]), 100000);

  ASSERT_TRUE(REG_MARK_SENT(0));
  EXPECT_EQ(REG_TIME_VAR6_ELAPSED(DEVS[5]), 10);
  EXPECT_EQ(REG_TIME_VAR6_ELAPSED(DEVS[6]), 20);
  EXPECT_EQ(REG_TIME_VAR6_ELAPSED(DEVS[7]), 30);
  EXPECT_EQ(REG_TIME_VAR6_ELAPSED(DEVS[8]), 100000);  // its board was not asked

  // With 15 s gone, the waits of 10, 20 and 30 s become 0, 5 and 15. Rounding 15.9 up to 16 would
  // give 4 and 14 for the last two.
  clock.advance(std::chrono::milliseconds(15'900));  // whole seconds: 15
  EXPECT_EQ(REG_TIME_VAR6_ELAPSED(DEVS[5]), 0);
  EXPECT_EQ(REG_TIME_VAR6_ELAPSED(DEVS[6]), 5);
  EXPECT_EQ(REG_TIME_VAR6_ELAPSED(DEVS[7]), 15);

  // Setting the wall clock back does not stretch the wait.
  clock.set_wall(clock.now() - std::chrono::hours(5));
  EXPECT_EQ(REG_TIME_VAR6_ELAPSED(DEVS[7]), 15);

  // Joining again clears the mark of the board.
  REG_LST_ADD(6, DEVS[6]);
  EXPECT_EQ(REG_LST.size(), 2u);
  EXPECT_EQ(REG_TIME_VAR6_ELAPSED(DEVS[7]), 100000);
}

// 10000 means that no entry applies to the node, as opposed to 100000 for an entry whose board has
// not been asked.
TEST_F(RegList, ElapsedForNodesWithoutAnEntry) {
  T3UDev& r = reg(5, "10.0.0.1", 4, 1);
  EXPECT_EQ(REG_TIME_VAR6_ELAPSED(r), 10000);  // no entry
  T3UDev& c = chassis(6, "10.0.0.1");
  EXPECT_EQ(REG_TIME_VAR6_ELAPSED(c), 10000);  // not a regenerator
  // The list is empty here, so index 0 is as much out of range as -1 and nothing is marked.
  EXPECT_FALSE(REG_MARK_SENT(0));
  EXPECT_FALSE(REG_MARK_SENT(-1));
}

// The period is given in hours and the counter in seconds. The caller advances the counter; the
// refresh resets it to 0 when the period is reached and otherwise returns the seconds left.
TEST_F(RegList, RefreshRebuildsOncePerPeriod) {
  CFG_TIMEPOLL_REG = 1;
  T3UDev& a = reg(9, "10.0.0.1", 4, 2);
  T3UDev& b = reg(3, "10.0.0.1", 4, 1);
  reg(4, "10.0.0.3", 7, 1).Used = false;  // a free entry takes no part
  chassis(1, "10.0.0.1");
  // The list holds one entry both before and after the rebuild, so the size alone proves nothing;
  // node number 77 giving way to 3 does.
  REG_LST.push_back(REG_LIST{77, "stale", 1, 0, true, 0});

  int32_t counter = 3599;
  EXPECT_EQ(REG_Refresh_LIST(counter), 1);
  EXPECT_EQ(counter, 3599);
  EXPECT_EQ(REG_LST.size(), 1u);  // untouched until the period is over
  EXPECT_EQ(REG_SECONDS_TO_REFRESH(counter), 1);

  counter = 3600;
  EXPECT_EQ(REG_Refresh_LIST(counter), 0);
  EXPECT_EQ(counter, 0);
  ASSERT_EQ(REG_LST.size(), 1u);
  EXPECT_EQ(REG_LST[0].DevNo, 3);  // nodes in number order: 3 creates the entry
  EXPECT_EQ(REG_LST[0].IP, "10.0.0.1");
  EXPECT_EQ(REG_LST[0].Slot, 4);
  EXPECT_FALSE(REG_LST[0].Sent);
  // Both nodes of the board start a new cycle, not just node 3, which created the entry.
  for (T3UDev* d : {&a, &b}) {
    EXPECT_TRUE(d->RegNewCycle);
    EXPECT_FALSE(d->RegDataOK);
    EXPECT_EQ(d->RegTry, 0);
  }
  EXPECT_EQ(REG_Refresh_LIST(counter), 3600);
  EXPECT_EQ(REG_SECONDS_TO_REFRESH(counter), 3600);

  CFG_TIMEPOLL_REG = 2;
  // Two hours are 7200 s, so 200 s remain.
  counter = 7000;
  EXPECT_EQ(REG_Refresh_LIST(counter), 200);
}

// A line counts as good only when both line values are "2" and both remark texts are empty; a
// single deviation gives ALRS_UNKNOWN.
TEST_F(RegList, DslLineStatePassesToPolledRegeneratorsOfThatBoard) {
  T3UDev& c = chassis(1, "10.0.0.1");
  board(c, 1, 3, "DK-02");
  T3UDev& r1 = reg(5, "10.0.0.1", 3, 1);
  T3UDev& r2 = reg(6, "10.0.0.1", 3, 2, /*poll=*/false);
  T3UDev& r3 = reg(7, "10.0.0.1", 4, 1);  // another slot
  T3UDev& r4 = reg(8, "10.0.0.9", 3, 1);  // another chassis

  struct Row {
    const char* line1;
    const char* line2;
    const char* remA;
    const char* remB;
    int state;
  };
  const Row rows[] = {
      {"2", "2", "", "", ALRS_NONE},
      {"1", "2", "", "", ALRS_UNKNOWN},
      {"2", "0", "", "", ALRS_UNKNOWN},
      {"2", "2", " remA", "", ALRS_UNKNOWN},
      {"2", "2", "", " remA", ALRS_UNKNOWN},
  };
  // Alone, and while an answer of the chassis is stored (its parameters found through
  // the answer's OID index).
  for (const bool indexed : {false, true}) {
    // Filled only in the second pass, the index then stays alive for all rows and is destroyed at
    // the end of that pass.
    std::optional<TSlotOidIndex> index;
    if (indexed) index.emplace(c);
    for (const Row& row : rows) {
      par(c, 3, ".8.1.7.1.4.0").SetRawValue(row.line1);
      par(c, 3, ".8.1.7.2.4.0").SetRawValue(row.line2);
      par(c, 3, ".13.0").Value = row.remA;
      par(c, 3, ".14.0").Value = row.remB;
      // Reset for each row, so that an ALRS_UNKNOWN left by the row before cannot pass for a fresh
      // result.
      r1.AlrState = ALRS_PRESENT;
      REG_CHECK_DK_DSL_ALR(1, c, 3);
      EXPECT_EQ(r1.AlrState, row.state) << indexed << row.line1 << row.line2 << row.remA << row.remB;
    }
  }
  EXPECT_EQ(r2.AlrState, ALRS_PRESENT);  // polling off: keeps its state
  EXPECT_EQ(r3.AlrState, ALRS_PRESENT);
  EXPECT_EQ(r4.AlrState, ALRS_PRESENT);

  // A board without those parameters counts as a faulty line.
  T3UDev& c2 = chassis(2, "10.0.0.9");
  board(c2, 2, 3, "NX-01");
  // r4 is matched through the address it shares with node 2, which the earlier calls for node 1
  // did not touch.
  REG_CHECK_DK_DSL_ALR(2, c2, 3);
  EXPECT_EQ(r4.AlrState, ALRS_UNKNOWN);
}

TEST_F(RegList, LineStatesWithinOneJobReachTheRegeneratorsStillPolled) {
  T3UDev& c = chassis(1, "10.0.0.1");
  board(c, 1, 3, "DK-02");
  T3UDev& r1 = reg(5, "10.0.0.1", 3, 1);
  T3UDev& r2 = reg(6, "10.0.0.1", 3, 2);
  T3UDev& r3 = reg(7, "10.0.0.1", 3, 3);
  // One bad value is enough for a faulty line, so the second one stays "2" in both cases.
  auto line = [&](bool ok) {
    par(c, 3, ".8.1.7.1.4.0").SetRawValue(ok ? "2" : "1");
    par(c, 3, ".8.1.7.2.4.0").SetRawValue("2");
  };
  {
    // The job lasts as long as this object. It needs a name, since an unnamed temporary would end
    // with its own statement.
    const TRegNodeScan job;
    line(true);
    REG_CHECK_DK_DSL_ALR(1, c, 3);
    EXPECT_EQ(r1.AlrState, ALRS_NONE);
    EXPECT_EQ(r2.AlrState, ALRS_NONE);
    EXPECT_EQ(r3.AlrState, ALRS_NONE);

    // Within the same job: one node no longer polled, one gone, one moved to another
    // slot; the states of a batch as well as single ones pass them by.
    r1.Poll = false;
    r2.Used = false;
    r3.Thr.Slot = 4;
    line(false);
    {
      // States are collected while this object lives and applied when its block closes; the call
      // after the block has no batch and acts at once.
      const TRegLineAlrBatch answer;
      REG_CHECK_DK_DSL_ALR(1, c, 3);
    }
    REG_CHECK_DK_DSL_ALR(1, c, 3);
    EXPECT_EQ(r1.AlrState, ALRS_NONE);
    EXPECT_EQ(r2.AlrState, ALRS_NONE);
    EXPECT_EQ(r3.AlrState, ALRS_NONE);
    // Back in slot 3 within the same job, the node takes the state again, so its current slot is
    // compared on each call rather than remembered.
    r3.Thr.Slot = 3;
    REG_CHECK_DK_DSL_ALR(1, c, 3);
    EXPECT_EQ(r3.AlrState, ALRS_UNKNOWN);
  }
  // The next job looks again: a regenerator added in between takes the state.
  T3UDev& r4 = reg(8, "10.0.0.1", 3, 4);
  // The line is still faulty from the job before, so r4 is due to change from ALRS_PRESENT to
  // ALRS_UNKNOWN.
  const TRegNodeScan next;
  {
    const TRegLineAlrBatch answer;
    REG_CHECK_DK_DSL_ALR(1, c, 3);
    EXPECT_EQ(r4.AlrState, ALRS_PRESENT) << "applied when the answer is done";
  }
  EXPECT_EQ(r4.AlrState, ALRS_UNKNOWN);
}

TEST_F(RegList, LossOfChassisLinkMarksRegeneratorsOfEveryDkBoard) {
  T3UDev& c = chassis(1, "10.0.0.1");
  board(c, 1, 2, "DK-01");
  board(c, 1, 5, "DK-02");
  board(c, 1, 6, "NX-01");
  T3UDev& a = reg(5, "10.0.0.1", 2, 1);
  T3UDev& b = reg(6, "10.0.0.1", 5, 1);
  T3UDev& x = reg(7, "10.0.0.1", 6, 1);
  // All three start without an alarm, so the board kind alone decides which of them change.
  a.AlrState = b.AlrState = x.AlrState = ALRS_NONE;
  REG_ALLDK_OFF(1, c);
  EXPECT_EQ(a.AlrState, ALRS_UNKNOWN);
  EXPECT_EQ(b.AlrState, ALRS_UNKNOWN);
  EXPECT_EQ(x.AlrState, ALRS_NONE);
}

TEST_F(RegList, StatisticsTableOfTheOwningBoardStartsEachValueCycleUnread) {
  T3UDev& c = chassis(2, "10.0.0.1");
  board(c, 2, 4, "DK-01");
  REGS2_DEV = 2;
  REGS2_SLOT = 4;
  REGS2.Count = 3;
  REGS2.Oids[0].OID = ".8.1.1.0";
  REGS2.Oids[1].OID = ".8.2.1.0";
  // The OID is repeated on purpose: the search has to return the first match, index 1.
  REGS2.Oids[2].OID = ".8.2.1.0";
  for (int i = 0; i < 3; ++i) REGS2.Oids[std::size_t(i)].Read = true;

  EXPECT_EQ(OID_FIND_IND(REGS2, ".8.2.1.0"), 1);
  EXPECT_EQ(OID_FIND_IND(REGS2, ".8.3.1.0"), -1);
  EXPECT_EQ(REGS_FOR(2, 4), &REGS2);
  EXPECT_EQ(REGS_FOR(2, 5), nullptr);
  EXPECT_EQ(REGS_FOR(0, 0), nullptr);  // REGS1's owner (0, 0) is no board

  MIB_VARS_GETD_CLR(2, c);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(REGS2.Oids[std::size_t(i)].Read);

  REGS2.Par(16, 54).Value = "x";
  EXPECT_EQ(REGS2.Pars[REGS_COUNT * REGS_ENTRIES - 1].Value, "x");  // 864 of the 880 entries
  // Each index is checked on its own. Flattened into the array, 17,1 and 1,55 would still fall
  // inside the 880 entries, so a check of the array bounds alone would let them through.
  EXPECT_THROW(REGS2.Par(17, 1), std::out_of_range);
  EXPECT_THROW(REGS2.Par(1, 55), std::out_of_range);
}
