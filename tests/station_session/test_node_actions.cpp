// Stopping and resuming polling of a node, a group and an area, and the alarm masks,
// with the action log lines they write.
#include <sstream>

#include "fixture.h"
#include "node_actions.h"

namespace sesstest {
namespace {

class NodeActionsTest : public StationFixture {
 protected:
  void SetUp() override {
    StationFixture::SetUp();
    // The actions need an administrator; a test of refusals takes IS_ADMIN away again.
    LogIn();
    NoRightsHook = [this] { ++no_rights; };
    actions = std::make_unique<NodeActions>(*journals, *desk);
    actions->repaint_tree = [this] { ++repaints; };
  }
  void TearDown() override {
    // The hook captures this fixture, so it has to go before the fixture does.
    NoRightsHook = nullptr;
    StationFixture::TearDown();
  }

  // The action log without user and time: "group|address|name|action" per line.
  std::vector<std::string> lines() const {
    // Reads the whole log anew at each call, so the result holds every action since the start of
    // the test, not only the latest one.
    std::vector<std::string> out;
    std::istringstream in(action_log());
    std::string line;
    while (std::getline(in, line)) {
      // Log lines end in "\r\n" and getline cuts at "\n" only; without this the last field would
      // keep a "\r" and match nothing.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::vector<std::string> f;
      std::size_t at = 0;
      // Takes the text before each tab; the rest after the last tab is added below the loop. Empty
      // fields are kept, so "a\t\tb" gives three fields and the column numbers stay fixed.
      for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
        f.push_back(line.substr(at, tab - at));
      f.push_back(line.substr(at));
      // The size is tested first, because f[5] may only be read when there are six fields. Short
      // or empty lines are dropped the same way.
      if (f.size() < 6 || f[5] == "Действие") continue;  // the header
      out.push_back(f[2] + "|" + f[3] + "|" + f[4] + "|" + f[5]);
    }
    return out;
  }
  void Select(int node, int group, int area) {
    CUR_DEV = node;
    CUR_GROUP = group;
    CUR_AREA = area;
  }

  std::unique_ptr<NodeActions> actions;
  int repaints = 0, no_rights = 0;
};

TEST_F(NodeActionsTest, StoppingANodeMasksItsAlarmsAndResumingUnmasksThem) {
  const int n = Node("Узел 1", NK_3U, "127.0.0.5");
  // Starts from a known alarm state, so that the later ALRS_UNKNOWN can only come from the stop.
  DEVS[n].AlrState = ALRS_PRESENT;
  Select(n, 0, 0);
  // Adding the node may have set the flag already; cleared here, it shows what the action itself
  // does.
  MAP_MODIFIED = false;
  // The same call stops and resumes: it goes by the present state of the selected item. The second
  // call below therefore brings the node back.
  actions->Menu_StopAsk();
  EXPECT_FALSE(DEVS[n].Poll);
  EXPECT_TRUE(DEVS[n].Anchor);
  EXPECT_EQ(DEVS[n].AlrState, ALRS_UNKNOWN);  // its state starts afresh
  EXPECT_TRUE(MAP_MODIFIED);
  // The number of repaints is not part of the rule, only that there is at least one.
  EXPECT_GT(repaints, 0);
  actions->Menu_StopAsk();
  EXPECT_TRUE(DEVS[n].Poll);
  EXPECT_FALSE(DEVS[n].Anchor);
  // A node's own stop writes the mask lines, not "Опрос остановлен".
  EXPECT_EQ(lines(), (std::vector<std::string>{"Станция 1|127.0.0.5|Узел 1|Аварии устройства замаскированы",
                                                "Станция 1|127.0.0.5|Узел 1|Аварии устройства размаскированы"}));
}

TEST_F(NodeActionsTest, StoppingAGroupStopsAndAnchorsEveryNodeAndResumingClearsEveryAnchor) {
  const int a = Node("A", NK_3U), b = Node("B", NK_2U, "127.0.0.6"), c = Node("C", NK_OTHER);
  DEVS[c].Anchor = true;  // masked by hand before
  Node("D", NK_OTHER);
  // Nodes are numbered from 1 in a fresh map, so the fourth one added is 4.
  const int d = 4;
  // A node on its way out keeps its thread running so that it can end.
  PollControl().NeedDest(d);
  // Node 0 means that no node is selected, which makes the group the target of the menu action.
  Select(0, 0, 0);
  actions->Menu_StopAsk();
  EXPECT_TRUE(GROUPS[0].Survey);
  for (int n : {a, b, c}) {
    EXPECT_FALSE(DEVS[n].Poll) << n;
    EXPECT_TRUE(DEVS[n].Anchor) << n;
  }
  // The group stop passes over d because its removal was asked for; stopping it would be a change
  // to a node that still has to finish.
  EXPECT_TRUE(DEVS[d].Poll);
  EXPECT_TRUE(MAP_MODIFIED);
  actions->Menu_StopAsk();
  EXPECT_FALSE(GROUPS[0].Survey);
  // c was anchored before the stop and still comes back without an anchor: resuming a group does
  // not restore earlier masks.
  for (int n : {a, b, c}) {
    EXPECT_TRUE(DEVS[n].Poll) << n;
    EXPECT_FALSE(DEVS[n].Anchor) << n;
  }
  // One line per action on the group, with "---" for address and name. The three nodes get no mask
  // lines here, unlike a node stopped by itself.
  EXPECT_EQ(lines(), (std::vector<std::string>{"Станция 1(группа)|---|---|Опрос остановлен",
                                                "Станция 1(группа)|---|---|Опрос возобновлен"}));
}

TEST_F(NodeActionsTest, StoppingAnAreaWritesOneLineForItAndOnePerGroup) {
  const int a = Node("A", NK_3U);
  Group_Add("Станция 2", 16, 60, "");
  // Group_Add leaves the new group current, so its index is read at once, before anything else
  // moves CUR_GROUP.
  const int g2 = CUR_GROUP;
  // Built by hand because Node() would set CUR_GROUP back to 0 and put this node in the first
  // group.
  T3UDev rec;
  DEV_CLEAR_FULL(rec);
  rec.Name = "B";
  rec.DevType = NK_OTHER;
  rec.Thr.IP = "127.0.0.9";
  const int b = Thread_Add(rec, false);
  PollControl().PollOnOff(b, 1);
  GROUPS[std::size_t(g2)].Survey = true;  // stopped alone before; the area decides now
  // With no node and group -1, the area is the target.
  Select(0, -1, 0);
  // The direction comes from the area's own mark, not from each group's. Group 2 is already marked
  // as stopped, yet it is stopped again with its node b rather than switched back on.
  actions->Menu_StopAsk();
  EXPECT_TRUE(AREAS[0].Survey);
  EXPECT_TRUE(GROUPS[0].Survey);
  EXPECT_TRUE(GROUPS[std::size_t(g2)].Survey);
  EXPECT_FALSE(DEVS[a].Poll);
  EXPECT_FALSE(DEVS[b].Poll);
  actions->Menu_StopAsk();
  EXPECT_FALSE(GROUPS[std::size_t(g2)].Survey);
  EXPECT_TRUE(DEVS[b].Poll);
  EXPECT_FALSE(DEVS[b].Anchor);
  // The area's line comes first, then its groups in map order. The group that was marked before
  // still gets its line, so two clicks on an area of two groups give six lines.
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "Центр(область)|---|---|Опрос остановлен", "Станция 1(группа)|---|---|Опрос остановлен",
                         "Станция 2(группа)|---|---|Опрос остановлен", "Центр(область)|---|---|Опрос возобновлен",
                         "Станция 1(группа)|---|---|Опрос возобновлен",
                         "Станция 2(группа)|---|---|Опрос возобновлен"}));
}

TEST_F(NodeActionsTest, ResumingOneNodeOfAStoppedGroupClearsTheGroupsMark) {
  const int a = Node("A", NK_3U);
  Node("B", NK_3U);
  Select(0, 0, 0);
  actions->Menu_StopAsk();
  // Without a stopped group, the check on the cleared mark further down would prove nothing.
  ASSERT_TRUE(GROUPS[0].Survey);
  Select(a, 0, 0);
  actions->Menu_StopAsk();
  EXPECT_TRUE(DEVS[a].Poll);
  EXPECT_FALSE(DEVS[a].Anchor);
  // The mark says that the whole group is stopped, which no longer holds once one of its nodes is
  // polled, even though B is not.
  EXPECT_FALSE(GROUPS[0].Survey);
  EXPECT_FALSE(DEVS[2].Poll);  // the other node stays stopped
}

TEST_F(NodeActionsTest, AnOrdinaryUserChangesNothing) {
  const int n = Node("A", NK_3U);
  // Only the administrator right goes; the user stays logged in.
  IS_ADMIN = false;
  MAP_MODIFIED = false;
  Select(n, 0, 0);
  actions->Menu_StopAsk();
  actions->TM_AnchorAddClick(n);
  Select(0, 0, 0);
  actions->Menu_StopAsk();
  // One refusal for each of the three calls: the node stop, the anchor and the group stop.
  EXPECT_EQ(no_rights, 3);
  EXPECT_TRUE(DEVS[n].Poll);
  EXPECT_FALSE(DEVS[n].Anchor);
  EXPECT_FALSE(GROUPS[0].Survey);
  EXPECT_FALSE(MAP_MODIFIED);
  EXPECT_TRUE(lines().empty());
}

TEST_F(NodeActionsTest, TheCurrentAlarmMaskIsNotStoredAndTheAnchorIs) {
  const int n = Node("A", NK_3U, "127.0.0.7");
  // Cleared after the node was added, so the flag tells the two masks apart: the lock must leave
  // it false, the anchor must set it.
  MAP_MODIFIED = false;
  actions->TM_AlarmLockClick(n);
  EXPECT_TRUE(DEVS[n].AlrMasked);
  EXPECT_FALSE(MAP_MODIFIED);
  actions->TM_AlarmLockClick(n);
  EXPECT_FALSE(DEVS[n].AlrMasked);
  actions->TM_AnchorAddClick(n);
  EXPECT_TRUE(DEVS[n].Anchor);
  EXPECT_TRUE(MAP_MODIFIED);
  actions->TM_AnchorAddClick(n);
  EXPECT_FALSE(DEVS[n].Anchor);
  actions->TM_AlarmLockClick(0);  // no node: nothing
  // Four clicks on the node give four lines. The click on node 0 leaves no trace in the log
  // either.
  EXPECT_EQ(lines(), (std::vector<std::string>{"Станция 1|127.0.0.7|A|Текущая авария замаскирована",
                                                "Станция 1|127.0.0.7|A|Текущая авария размаскирована",
                                                "Станция 1|127.0.0.7|A|Аварии устройства замаскированы",
                                                "Станция 1|127.0.0.7|A|Аварии устройства размаскированы"}));
}

TEST_F(NodeActionsTest, AnAlarmMaskClickActsOnTheItemAsItWasShown) {
  const int n = Node("A", NK_2U, "127.0.0.8");
  DEVS[n].Alarms.push_back(TALARMS{0, 3, "LOS", 1, ""});
  DEVS[n].Alarms.push_back(TALARMS{0, 4, "AIS", 1, ""});
  CUR_DEV = n;
  // A copy of the menu as the user sees it. KeepAlarmMenu stores it with its node, and later
  // clicks are looked up there instead of in the live alarm list.
  const TAlrMenu shown = MenuContext_ALR(DEVS[n]);
  actions->KeepAlarmMenu(n, shown);
  // The first alarm clears while the menu is open: the click still means "LOS".
  DEVS[n].Alarms.erase(DEVS[n].Alarms.begin());
  MAP_MODIFIED = false;
  // Entry 0 is a header, so entry 1 is the first alarm shown, "LOS". By now only "AIS" is left in
  // the live list, and a lookup there would mask the wrong alarm.
  actions->AlarmMaskClick(n, 1);
  EXPECT_EQ(DEVS[n].MaskALR, shown[1].Hint);
  EXPECT_NE(DEVS[n].MaskALR.find("LOS"), std::string::npos);
  EXPECT_TRUE(MAP_MODIFIED);
  // The masked entry unmasks it again.
  const TAlrMenu now = MenuContext_ALR(DEVS[n]);
  // Stays -1 when no entry is masked; the assertion below stops the test before that value is used
  // as an index. "LOS" is found although the alarm has cleared, because its mask is still set.
  int masked = -1;
  for (int i = 0; i < ALR_MENU_ITEMS; ++i)
    if (now[std::size_t(i)].ImageIndex == ALR_IMG_MASKED) masked = i;
  ASSERT_GE(masked, 0);
  actions->KeepAlarmMenu(n, now);
  actions->AlarmMaskClick(n, masked);
  EXPECT_EQ(DEVS[n].MaskALR, "");
  // Headers, another node's click and an ordinary user change nothing.
  actions->AlarmMaskClick(n, 0);
  // The kept menu belongs to node n, so the same index on another node finds nothing to act on.
  actions->AlarmMaskClick(n + 1, 1);
  IS_ADMIN = false;
  actions->KeepAlarmMenu(n, shown);
  actions->AlarmMaskClick(n, 1);
  EXPECT_EQ(DEVS[n].MaskALR, "");
  // Only the last click counts as refused. The header and the other node's click came while the
  // user was still an administrator, and they are ignored without calling the hook.
  EXPECT_EQ(no_rights, 1);
}

}  // namespace
}  // namespace sesstest

namespace sesstest {
namespace {

// Keeps the board list of each tick as a separate entry, so a tick that sends no list shows up as
// an unchanged size.
struct BoardsHost : FakeTickHost {
  std::vector<std::vector<std::string>> boards;
  void BoardsOfGroup(const std::vector<std::string>& m) override { boards.push_back(m); }
};

TEST_F(StationFixture, TheTickListsTheBoardModelsOfTheSelectedGroupOnce) {
  const int a = Node("A", NK_3U), b = Node("B", NK_3U);
  // Writes the slot directly into DEVS, as a poll report would leave it.
  auto board = [](int n, int s, const char* model) {
    DEVS[n].Slots[s].Present = true;
    DEVS[n].Slots[s].Name = model;
  };
  board(a, 1, "PS-220");
  board(a, 2, "E1-4");
  board(b, 3, "E1-4");
  board(b, 4, "");        // no model name: not listed
  board(b, 5, "DSL-2");
  DEVS[b].Slots[5].Present = false;  // gone: not listed
  // AddBrd adds to what is already there and skips known models. Node a brings "E1-4" only, as
  // "PS-220" is in the list; node b then adds nothing, since its "E1-4" is known too.
  std::vector<std::string> list{"PS-220"};
  AddBrd(a, list);
  AddBrd(b, list);
  EXPECT_EQ(list, (std::vector<std::string>{"PS-220", "E1-4"}));

  BoardsHost boards_host;
  // A second tick object of its own, because the fixture's tick is bound to the plain view and
  // would not report to this host.
  StationTick t(boards_host, *desk, clock);
  // The fixture's probe was set on the other tick, so this one needs its own answer about the
  // network.
  t.SetNetworkProbe([] { return true; });
  LogIn();
  CUR_GROUP = 0;
  t.Run();
  // Asserted, not just expected, because the next line reads the first entry.
  ASSERT_EQ(boards_host.boards.size(), 1u);
  EXPECT_EQ(boards_host.boards[0], (std::vector<std::string>{"PS-220", "E1-4"}));
  CUR_GROUP = -1;  // no group selected: nothing
  t.Run();
  EXPECT_EQ(boards_host.boards.size(), 1u);
}

}  // namespace
}  // namespace sesstest
