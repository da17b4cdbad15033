// The node window's model: tabs, the active tab, the alarm list, the window's own copy
// of the node and the regenerator button.
#include <gtest/gtest.h>

#include "cfg_globals.h"
#include "mib_dict.h"
#include "node_window_model.h"
#include "reg_list.h"

namespace {

// DEVS, REG_LST and CFG_NO_PARAMS are globals that outlive a test, so they are reset both before
// and after each one: a test neither inherits a node from an earlier test nor leaves one behind,
// even when an ASSERT ends it early.
class NodeWindowModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MIBs_INIT();
    for (T3UDev& d : DEVS) DEV_CLEAR_FULL(d);
    REG_LST.clear();
    CFG_NO_PARAMS = false;
  }
  void TearDown() override {
    for (T3UDev& d : DEVS) DEV_CLEAR_FULL(d);
    REG_LST.clear();
    CFG_NO_PARAMS = false;
  }
  // Fills DEVS[n] in place and returns a reference to it, so what a test changes afterwards is the
  // live record itself. Only the listed slots get a board; an empty list gives a node with no
  // boards.
  T3UDev& Node(int n, TNodeKind kind, const char* ip, std::initializer_list<int> slots) {
    T3UDev& d = DEVS[n];
    d.Used = true;
    d.DevType = kind;
    d.Name = "Узел " + std::to_string(n);
    d.Thr.IP = ip;
    for (int s : slots) {
      d.Slots[s].Present = true;
      d.Slots[s].Name = "VQ-48";
      d.Slots[s].BrdKind = BRD_VQ48;
      d.Slots[s].Comment = "Питание";
    }
    return d;
  }
  NodeWindowModel m;
};

TEST_F(NodeWindowModelTest, ChassisOpensOnItsLowestBoardOrTheWantedOne) {
  T3UDev& d = Node(1, NK_3U, "10.0.0.1", {3, 7});
  // The last argument is the wanted slot and 0 means no wish, so of boards 3 and 7 the lower one
  // opens.
  m.Show(d, 1, 0);
  EXPECT_EQ(m.caption, "Параметры устройства Узел 1 : 10.0.0.1");
  EXPECT_EQ(m.ShowSlots(), 3);
  EXPECT_TRUE(m.tabs[3].visible);
  EXPECT_FALSE(m.tabs[4].visible);
  EXPECT_EQ(m.tabs[7].caption, "VQ-48[7] Питание");
  EXPECT_FALSE(m.tabs[7].reg_button);
  m.Show(d, 1, 7);
  EXPECT_EQ(m.ShowSlots(), 7);
  m.Show(d, 1, 5);  // a slot without a board
  EXPECT_EQ(m.ShowSlots(), 0);
}

TEST_F(NodeWindowModelTest, UdpUnitOpensOnItsUnitSlotCaptionedByModel) {
  T3UDev& d = Node(2, NK_2U, "10.0.0.2", {1, 22});
  d.Thr.Trakt = 4;
  // Replaces the "VQ-48" that Node() wrote. The comment "Питание" stays in the slot, so the bare
  // "KV-2U" expected below also proves that the unit's tab shows neither slot number nor comment.
  d.Slots[22].Name = "KV-2U";
  m.Show(d, 2, 0);
  EXPECT_EQ(m.caption, "Параметры устройства Узел 2 : 10.0.0.2/4-A");
  // Slot 1 has a board too and is lower, yet the unit slot 22 wins for this kind.
  EXPECT_EQ(m.ShowSlots(), 22);
  EXPECT_EQ(m.tabs[22].caption, "KV-2U");
  EXPECT_EQ(m.tabs[1].caption, "VQ-48[1] Питание");
}

TEST_F(NodeWindowModelTest, RegeneratorKeepsThePageAndShowsTheRefreshButton) {
  T3UDev& d = Node(3, NK_REG, "10.0.0.1", {1});
  m.Show(d, 3, 0);
  EXPECT_EQ(m.ShowSlots(), 0);
  EXPECT_TRUE(m.tabs[1].reg_button);
  // Asking for slot 1, which does have a board, still gives page 0.
  m.Show(d, 3, 1);
  EXPECT_EQ(m.ShowSlots(), 0);
}

TEST_F(NodeWindowModelTest, AlarmsOnlyLayout) {
  T3UDev& d = Node(1, NK_3U, "10.0.0.1", {3});
  m.Show(d, 1, 0);
  m.ShowSlots();
  EXPECT_TRUE(m.params_visible);
  // Show is not called again: ShowSlots itself reads the flag, so a changed setting takes effect
  // on the next call.
  CFG_NO_PARAMS = true;
  m.ShowSlots();
  EXPECT_FALSE(m.params_visible);
}

TEST_F(NodeWindowModelTest, AlarmListAndTheWindowsOwnCopy) {
  T3UDev& d = Node(1, NK_3U, "10.0.0.1", {3});
  m.Show(d, 1, 0);
  m.ShowSlots();
  m.Refresh(d, true, nullptr);
  EXPECT_EQ(m.alarms_label, "Аварий в блоке нет.");
  EXPECT_FALSE(m.alarm_grid_visible);
  EXPECT_FALSE(m.circle_red);
  // Row 0 is the heading, so an empty list has size 1 and the two alarms added below make it 3.
  ASSERT_EQ(m.alarm_rows.size(), 1u);
  EXPECT_EQ(m.alarm_rows[0], (AlarmRow{"Время начала", "Слот", "Описание"}));

  // The time counts days, with the time of day as the fraction: 45000 is 15.03.2023 and .5 is
  // noon, as the row expected below shows.
  d.Alarms.push_back({45000.5, 0, "Расхождение времени", 2, ""});
  d.Alarms.push_back({45000.5, 3, "Перезагрузка", 1, ""});
  // The live record changed: nothing shows it until the next refresh.
  EXPECT_TRUE(m.NODE_COPY.Alarms.empty());
  m.Refresh(d, false, nullptr);  // hidden: nothing follows
  EXPECT_EQ(m.alarms_label, "Аварий в блоке нет.");
  m.Refresh(d, true, nullptr);
  EXPECT_EQ(m.alarms_label, "Число текущих аварий 2");
  EXPECT_TRUE(m.alarm_grid_visible);
  EXPECT_TRUE(m.circle_red);
  ASSERT_EQ(m.alarm_rows.size(), 3u);
  // Slot 0 has no board, so its cell is the number and a trailing space with no name after it.
  EXPECT_EQ(m.alarm_rows[1], (AlarmRow{"15.03.2023 12:00:00", "[0] ", "Расхождение времени"}));
  EXPECT_EQ(m.alarm_rows[2][1], "[3] VQ-48");
  EXPECT_EQ(m.tabs[3].grid.Cell(1, 1), "Исполнение");
}

TEST_F(NodeWindowModelTest, FirstCellIsPaintedOnlyInTheActiveTab) {
  T3UDev& d = Node(1, NK_3U, "10.0.0.1", {3, 7});
  MIB_ADD_TO_SLOT(d, 1, 3, true);
  d.Slots[3].Params[1].ValKind = 2;
  d.Slots[3].Params[1].Age = 0;
  d.Slots[3].Params[1].Mark = MARK_ALARM;
  m.Show(d, 1, 0);
  // The painting checks depend on this assignment: it makes slot 3 the active tab and leaves tab 7
  // inactive.
  m.ACTIVE_TAB = m.ShowSlots();
  m.Refresh(d, true, nullptr);
  // Grid row 2 takes the mark of Params[1], one ahead of the parameter's index. Row 0 has no
  // colour of its own and gives -1, and so does row 2 of the inactive tab 7.
  EXPECT_EQ(m.FirstCellColour(3, 2), MARK_ALARM);
  EXPECT_EQ(m.FirstCellColour(3, 1), PARAM_COLOR_FACE);
  EXPECT_EQ(m.FirstCellColour(3, 0), -1);
  EXPECT_EQ(m.FirstCellColour(7, 2), -1);
}

TEST_F(NodeWindowModelTest, RefreshNowRestartsEveryRegeneratorOfTheBoard) {
  Node(1, NK_3U, "10.0.0.1", {5});
  // Thr.Slot is the chassis slot the regenerator hangs on, not its own board in slot 1. The
  // starting values differ from those a restart leaves, so an untouched record would fail the
  // checks below.
  auto reg = [&](int n, int slot) -> T3UDev& {
    T3UDev& r = Node(n, NK_REG, "10.0.0.1", {1});
    r.Thr.Slot = uint8_t(slot);
    r.AlrState = ALRS_NONE;
    r.SleepTime = 5000;
    r.RegDataOK = true;
    return r;
  };
  T3UDev& a = reg(2, 5);
  T3UDev& b = reg(3, 5);
  T3UDev& other = reg(4, 6);
  EXPECT_EQ(NodeWindowModel::RegRefreshNow(1), "");  // the chassis is no regenerator
  // Node 3 is named, but node 2 restarts as well: regenerators are matched by IP and chassis slot.
  // Node 4 shares the IP but sits on slot 6 and keeps its 5000.
  const std::string info = NodeWindowModel::RegRefreshNow(3);
  EXPECT_EQ(info, "Будет произведено обновление данных\rдля регенераторов, подключенных к плате DK\rIP:10.0.0.1 SLOT:5");
  for (T3UDev* r : {&a, &b}) {
    EXPECT_EQ(r->AlrState, ALRS_UNKNOWN);
    EXPECT_EQ(r->SleepTime, 0);
    EXPECT_TRUE(r->RegNewCycle);
    EXPECT_FALSE(r->RegDataOK);
  }
  EXPECT_EQ(other.SleepTime, 5000);
  // Two regenerators restarted, but they share a board, so the list holds one entry for it, still
  // unsent.
  ASSERT_EQ(REG_LST.size(), 1u);
  EXPECT_FALSE(REG_LST[0].Sent);
}

// A window needs both a suitable kind and at least one board: node 2 fails for lack of boards,
// node 3 for its kind although slot 2 is filled.
TEST_F(NodeWindowModelTest, WhichNodesOpenAWindow) {
  EXPECT_TRUE(NodeWindowOpens(Node(1, NK_3U, "10.0.0.1", {2})));
  EXPECT_FALSE(NodeWindowOpens(Node(2, NK_3U, "10.0.0.2", {})));
  EXPECT_FALSE(NodeWindowOpens(Node(3, NK_OTHER, "10.0.0.3", {2})));
}

}  // namespace
