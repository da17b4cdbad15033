/*
 * Checks how a changed alarm set becomes events, an alert, a sound and slot levels, and how alarms
 * are turned into text and into the mask menu. The reporting tests go through replace(), which
 * saves the old set, installs the new one and lets DEV_ALRS_CHECK_CHANGES compare them; the
 * results are then read from the node and from the recording notify. The menu tests build a menu,
 * pass one of its rows to the click function and build it again. The entry text from MakeAlrStr_2U
 * ties alarm, row and mask together.
 */
#include "alarms.h"
#include "session_test_support.h"

namespace {

using namespace sesstest;

// The defaults give alarms the same OID and start, so two of them differ in identity by slot and
// name unless a test passes more.
TALARMS alarm(int slot, const char* name, int prio = 1, const char* oid = ".1.0", TDateTime start = 46000.5) {
  TALARMS a;
  a.Slot = slot;
  a.Name = name;
  a.Prio = prio;
  a.OID = oid;
  a.Start = start;
  return a;
}

class Alarms : public EngineFixture {
 protected:
  // Replaces the node's set the way the alarm list answer does and reports.
  void replace(T3UDev& d, TarTALRS next) {
    // The copy is taken before the move overwrites the set, as the check needs both. The node
    // number below is fixed at 1, so d must be chassis(1).
    TarTALRS old;
    DEV_ALRS_COPY(old, d.Alarms);
    d.Alarms = std::move(next);
    DEV_ALRS_CHECK_CHANGES(1, d, old);
  }
};

}  // namespace

TEST_F(Alarms, OneNewAlarmThenItsClearing) {
  T3UDev& d = chassis(1);
  board(d, 1, 5, "DK-01");
  d.AlrState = ALRS_NONE;
  d.AlrMasked = true;

  replace(d, {alarm(5, "LOS", 1, ".11.0", 46001.25)});
  ASSERT_EQ(notify.events.size(), 1u);
  EXPECT_EQ(notify.events[0].slot, 5);
  EXPECT_EQ(notify.events[0].level, 1);
  EXPECT_EQ(notify.events[0].time, 46001.25);
  EXPECT_EQ(notify.events[0].text, "LOS");
  EXPECT_TRUE(notify.events[0].to_file);
  ASSERT_EQ(notify.alerts.size(), 1u);
  EXPECT_EQ(notify.alerts[0].first, 1);
  EXPECT_EQ(notify.alerts[0].second, DEV_ALRS_TOSTR(d, d.Alarms));
  EXPECT_EQ(d.AlrState, ALRS_PRESENT);
  EXPECT_EQ(d.Slots[5].AlrLevel, 1);
  EXPECT_FALSE(d.AlrMasked);  // a new alarm ends the acknowledgement
  EXPECT_EQ(notify.norma, 0);

  // The same list again: nothing to report; the acknowledgement holds.
  d.AlrMasked = true;
  replace(d, {alarm(5, "LOS", 1, ".11.0", 46001.25)});
  EXPECT_EQ(notify.events.size(), 1u);
  EXPECT_TRUE(d.AlrMasked);

  // The clock moves only by hand, so the time in the clearing event can be compared with Now()
  // exactly.
  clock.advance(std::chrono::seconds(60));
  replace(d, {});
  ASSERT_EQ(notify.events.size(), 2u);
  EXPECT_EQ(notify.events[1].level, 0);
  EXPECT_EQ(notify.events[1].slot, 5);
  EXPECT_EQ(notify.events[1].text, "LOS");
  EXPECT_EQ(notify.events[1].time, Now());  // the clearing time, not the alarm's start
  EXPECT_EQ(notify.norma, 1);
  EXPECT_EQ(notify.alerts.size(), 1u);
  EXPECT_EQ(d.AlrState, ALRS_NONE);
  EXPECT_EQ(d.Slots[5].AlrLevel, 0);
  EXPECT_FALSE(d.AlrMasked);
}

TEST_F(Alarms, PriorityOrStartChangeIsNoEventButMovesTheSlotLevel) {
  T3UDev& d = chassis(1);
  // Set directly rather than through replace(), so the starting alarms leave no events of their
  // own.
  d.Alarms = {alarm(3, "A", 2), alarm(4, "B", 1)};
  d.AlrState = ALRS_PRESENT;
  // Alarm A keeps its name, OID and slot while its priority goes from 2 to 1 and its start moves,
  // so it counts as neither new nor cleared.
  replace(d, {alarm(3, "A", 1, ".1.0", 47000.0), alarm(4, "B", 1)});
  EXPECT_TRUE(notify.events.empty());
  EXPECT_TRUE(notify.alerts.empty());
  EXPECT_EQ(notify.norma, 0);
  EXPECT_EQ(d.Slots[3].AlrLevel, 1);
  EXPECT_EQ(d.Slots[4].AlrLevel, 1);
}

TEST_F(Alarms, SlotLevelIsTheLastListedAlarmOfTheSlot) {
  T3UDev& d = chassis(1);
  d.Slots[7].AlrLevel = 1;  // a slot without alarms goes back to 0
  // Slot 5 takes level 2 from "B", which is listed after "A". The alarms on slots 0 and 30 set no
  // slot's level, yet they still give events, which makes four.
  replace(d, {alarm(5, "A", 1), alarm(5, "B", 2), alarm(0, "node", 1), alarm(30, "far", 1)});
  EXPECT_EQ(d.Slots[5].AlrLevel, 2);
  EXPECT_EQ(d.Slots[7].AlrLevel, 0);
  for (int k = 1; k <= SLOT_MAX; ++k) {
    if (k != 5) {
      EXPECT_EQ(d.Slots[k].AlrLevel, 0) << k;
    }
  }
  EXPECT_EQ(notify.events.size(), 4u);
}

TEST_F(Alarms, SoundOnlyWhenLeavingTheAlarmState) {
  T3UDev& d = chassis(1);
  ASSERT_EQ(d.AlrState, ALRS_UNKNOWN);  // fresh after clearing
  // An empty set takes the state from unknown to none. No alarm was present before, so the sound
  // stays silent.
  replace(d, {});
  EXPECT_EQ(d.AlrState, ALRS_NONE);
  EXPECT_EQ(notify.norma, 0);
  EXPECT_TRUE(notify.events.empty());
}

TEST_F(Alarms, SameAlarmListedTwiceGivesTwoNewEvents) {
  T3UDev& d = chassis(1);
  // The alert is one message with a line for each copy, hence the line break looked for below.
  replace(d, {alarm(2, "X"), alarm(2, "X")});
  EXPECT_EQ(notify.events.size(), 2u);
  ASSERT_EQ(notify.alerts.size(), 1u);
  EXPECT_NE(notify.alerts[0].second.find("\r\n"), std::string::npos);
}

TEST_F(Alarms, IdentityIsNameOidAndSlot) {
  T3UDev& d = chassis(1);
  const TarTALRS set = {alarm(2, "X", 1, ".5.0")};
  // The result is an index, so 0 means found and -1 means absent; it cannot be tested as a
  // boolean. Priority and start are ignored, while letter case counts.
  EXPECT_EQ(DEV_ALR_INMAS(alarm(2, "X", 2, ".5.0", 1.0), set), 0);
  EXPECT_EQ(DEV_ALR_INMAS(alarm(3, "X", 1, ".5.0"), set), -1);
  EXPECT_EQ(DEV_ALR_INMAS(alarm(2, "x", 1, ".5.0"), set), -1);
  EXPECT_EQ(DEV_ALR_INMAS(alarm(2, "X", 1, ".5.1"), set), -1);

  EXPECT_EQ(DEV_ALRS_ADDNEW(d, 2, "X", ".5.0", 1, 1.0), 1);
  EXPECT_EQ(DEV_ALRS_ADDNEW(d, 2, "Y", ".5.0", 1, 1.0), 1);
  EXPECT_EQ(DEV_ALRS_ADDNEW(d, 2, "Z", ".5.0", 1, 1.0), 1);
  // The same identity with another priority and start is not added again, so the set stays at
  // three.
  EXPECT_EQ(DEV_ALRS_ADDNEW(d, 2, "X", ".5.0", 2, 9.0), 0);
  EXPECT_EQ(d.Alarms.size(), 3u);
  EXPECT_TRUE(DEV_ALRS_DEL(d, 2, "Y", ".5.0", 0, 0));
  EXPECT_FALSE(DEV_ALRS_DEL(d, 2, "Y", ".5.0", 0, 0));
  ASSERT_EQ(d.Alarms.size(), 2u);
  EXPECT_EQ(d.Alarms[0].Name, "X");
  EXPECT_EQ(d.Alarms[1].Name, "Z");

  TarTALRS out;
  // Gives the elements of the first set that the second lacks, in their order: a and c.
  EXPECT_EQ(DEV_ALRS_FIND_CHANGES({alarm(1, "a"), alarm(1, "b"), alarm(1, "c")}, {alarm(1, "b")}, out), 2);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].Name, "a");
  EXPECT_EQ(out[1].Name, "c");
}

TEST_F(Alarms, Texts) {
  T3UDev& d = chassis(1);
  d.Slots[1].Name = "NX-01";
  d.Slots[3].Name = "DK-01";
  d.Slots[22].Name = "VQ-48";

  // The quoted name is padded to 15 characters: "LOS" with its quotes is 5, plus 10 spaces. A
  // longer name is kept whole with no space before the bracket. Slots 0 and 23 have no board name
  // to show, only the number.
  EXPECT_EQ(MakeAlrStr_2U(d, "LOS", 3), "\"LOS\"          [3]DK-01");
  EXPECT_EQ(MakeAlrStr_2U(d, "Авария", 3), "\"Авария\"       [3]DK-01");  // characters, not bytes
  EXPECT_EQ(MakeAlrStr_2U(d, "Очень длинная авария", 3), "\"Очень длинная авария\"[3]DK-01");
  EXPECT_EQ(MakeAlrStr_2U(d, "X", 0), "\"X\"            [0]");
  EXPECT_EQ(MakeAlrStr_2U(d, "X", 23), "\"X\"            [23]");

  const TDateTime start = plat::tdt_from_civil({2024, 3, 5, 7, 8, 9, 0});
  // Here slot numbers out of range are pulled in to the nearest slot, 0 to 1 and 40 to 22, unlike
  // in MakeAlrStr_2U. The lines are joined by CRLF with none at the end.
  const TarTALRS set = {alarm(3, "LOS", 1, ".1.0", start), alarm(0, "Узел", 1, ".1.0", start),
                        alarm(40, "Far", 1, ".1.0", start)};
  EXPECT_EQ(DEV_ALRS_TOSTR(d, set),
            " \u202205.03.2024 07:08:09  [3]DK-01 LOS\r\n"
            " \u202205.03.2024 07:08:09  [1]NX-01 Узел\r\n"
            " \u202205.03.2024 07:08:09  [22]VQ-48 Far");
  EXPECT_EQ(DEV_ALRS_TOSTR(d, {}), "");

  std::vector<std::string> names;
  // The slot's AlrLevel decides first: at 0 the result is false although the set holds an alarm
  // for slot 3.
  EXPECT_FALSE(DEV_ALRS_SLOTTOSTR(d, set, 3, names));  // level 0
  d.Slots[3].AlrLevel = 1;
  EXPECT_TRUE(DEV_ALRS_SLOTTOSTR(d, set, 3, names));
  EXPECT_EQ(names, std::vector<std::string>{"LOS"});
}

TEST_F(Alarms, MaskMenuWithManyAlarms) {
  T3UDev& d = chassis(1);
  d.Slots[2].Name = "DK-01";
  for (int i = 0; i < 15; ++i) d.Alarms.push_back(alarm(2, ("A" + std::to_string(i)).c_str()));
  // Mask entries stand one after another in the string without a separator.
  d.MaskALR = MakeAlrStr_2U(d, "M1", 2) + MakeAlrStr_2U(d, "M2", 2) + MakeAlrStr_2U(d, "M3", 2);
  const TAlrMenu m = MenuContext_ALR(d);
  EXPECT_EQ(m[0].Caption, "Аварии: ");
  // Of the 15 alarms only A0 to A8 get rows, so row i shows alarm i - 1. The masked part still
  // follows, from the divider at row 10.
  for (int i = 1; i <= 9; ++i) {
    EXPECT_TRUE(m[std::size_t(i)].Visible);
    EXPECT_EQ(m[std::size_t(i)].Caption, MakeAlrStr_2U(d, "A" + std::to_string(i - 1), 2));
    EXPECT_EQ(m[std::size_t(i)].ImageIndex, ALR_IMG_UNMASKED);
  }
  EXPECT_EQ(m[10].Caption, "-");
  EXPECT_EQ(m[10].ImageIndex, -1);
  EXPECT_EQ(m[11].Caption, "Маскированные: ");
  EXPECT_EQ(m[11].ImageIndex, -1);
}

TEST_F(Alarms, MaskMenuMasksAndUnmasks) {
  T3UDev& d = chassis(1);
  d.Slots[2].Name = "DK-01";
  TAlrMenu m = MenuContext_ALR(d);
  EXPECT_EQ(m[0].Caption, "Аварии: нет");
  EXPECT_EQ(m[1].Caption, "-");
  EXPECT_EQ(m[2].Caption, "Маскированные: нет");
  for (int i = 3; i < ALR_MENU_ITEMS; ++i) EXPECT_FALSE(m[std::size_t(i)].Visible);

  d.Alarms = {alarm(2, "LOS"), alarm(2, "LOF")};
  m = MenuContext_ALR(d);
  ASSERT_EQ(m[1].ImageIndex, ALR_IMG_UNMASKED);
  // The image index says whether the row is to be masked or unmasked, and the hint carries the
  // entry text.
  EXPECT_TRUE(MenuContext_ALRClick(m[1].ImageIndex, m[1].Hint, d));
  EXPECT_EQ(d.MaskALR, MakeAlrStr_2U(d, "LOS", 2));

  // The menu is a snapshot, so it must be built again to show the click. With one alarm left in
  // the upper part, the masked entry lands at row 4.
  m = MenuContext_ALR(d);
  EXPECT_EQ(m[1].Caption, MakeAlrStr_2U(d, "LOF", 2));  // the masked one is listed apart
  EXPECT_EQ(m[2].Caption, "-");
  EXPECT_EQ(m[3].Caption, "Маскированные: ");
  EXPECT_EQ(m[4].Caption, MakeAlrStr_2U(d, "LOS", 2));
  EXPECT_EQ(m[4].ImageIndex, ALR_IMG_MASKED);
  EXPECT_FALSE(m[5].Visible);

  EXPECT_TRUE(MenuContext_ALRClick(m[1].ImageIndex, m[1].Hint, d));
  EXPECT_EQ(MaskALR_Entries(d.MaskALR),
            (std::vector<std::string>{MakeAlrStr_2U(d, "LOS", 2), MakeAlrStr_2U(d, "LOF", 2)}));
  // Taking out the first entry must leave the second one whole in the joined string.
  EXPECT_TRUE(MenuContext_ALRClick(ALR_IMG_MASKED, MakeAlrStr_2U(d, "LOS", 2), d));
  EXPECT_EQ(d.MaskALR, MakeAlrStr_2U(d, "LOF", 2));
  EXPECT_FALSE(MenuContext_ALRClick(ALR_IMG_MASKED, "\"absent\"", d));
  EXPECT_FALSE(MenuContext_ALRClick(3, m[1].Hint, d));
  EXPECT_EQ(d.MaskALR, MakeAlrStr_2U(d, "LOF", 2));
}
