// What the tree and the plates show for node, slot, group and area states.
#include <gtest/gtest.h>

#include "cfg_globals.h"
#include "display_state.h"
#include "fixture.h"

namespace {

// Clears the whole record before setting kind and polling, so each test starts from the same
// state. A record fresh from here still counts as waiting for its first answer: NodeTreeImages
// passes one straight in and expects IMG_WAITING, and its other nodes clear Pending first.
T3UDev Polled(int kind) {
  T3UDev d;
  DEV_CLEAR_FULL(d);
  d.DevType = TNodeKind(kind);
  d.Poll = true;
  return d;
}

}  // namespace

TEST(DisplayState, NodeStateAndFrameColour) {
  struct Case { const char* what; int kind; bool poll, link; int ans; bool logged; int alr; TDevState want; uint32_t col; };
  // Rows set several conditions at once to pin which one wins. The "off" row has a link, 5 answers
  // and a login, yet must give DS_OFF; "no link" has 5 answers and still gives DS_NOLINK. With 3
  // answers and no login, NK_REG gives DS_NOLOGIN but NK_TP gives DS_NORMA, so the login counts
  // only for some kinds.
  for (const Case c : {Case{"off", NK_3U, false, true, 5, true, 0, DS_OFF, COL_BTNFACE},
                       Case{"no link", NK_2U, true, false, 5, false, 0, DS_NOLINK, COL_YELLOW},
                       Case{"no answer yet", NK_OTHER, true, true, 0, false, 0, DS_UNKNOWN, COL_GRAY},
                       Case{"not logged in", NK_REG, true, true, 3, false, 0, DS_NOLOGIN, COL_MAROON},
                       Case{"alarm", NK_3U, true, true, 3, true, 1, DS_ALARM, COL_RED},
                       Case{"normal", NK_TP, true, true, 3, false, 0, DS_NORMA, COL_LIME},
                       Case{"undecided", NK_UPS, true, true, 3, false, 2, DS_UNKNOWN, COL_GRAY}}) {
    T3UDev d = Polled(c.kind);
    d.Poll = c.poll;
    d.LinkOK = c.link;
    d.Thr.AnsCount = c.ans;
    d.Thr.LoggedIn = c.logged;
    d.AlrState = TAlrState(c.alr);
    EXPECT_EQ(DEV_RefreshState(d), c.want) << c.what;
    // The result must also be stored in the record, because the colour below is taken from d.State
    // and not from the return value.
    EXPECT_EQ(d.State, c.want) << c.what;
    EXPECT_EQ(DevStateColor(d.State), c.col) << c.what;
  }
  // No row of the table ends in DS_INIT, so its colour is checked directly.
  EXPECT_EQ(DevStateColor(DS_INIT), COL_OLIVE);
}

TEST(DisplayState, NodeTreeImages) {
  T3UDev d = Polled(NK_3U);
  d.Pending = false;
  d.Thr.LoggedIn = true;
  // The second argument is the image shown now. Passing -1 matches no real image, so the call has
  // to name the one it wants.
  EXPECT_EQ(NodeTreeImage(d, -1), IMG_3U);
  EXPECT_EQ(NodeTreeImage(d, IMG_3U), -1);  // unchanged: nothing to set
  d.Poll = false;
  EXPECT_EQ(NodeTreeImage(d, IMG_3U), IMG_STOPPED);
  d.Poll = true;
  // From here the fields pile up, so the order of the steps matters. Anchor and alarm are both set
  // and the anchor image wins; the alarm then stays set while the mask is tried, which shows that
  // the mask hides it.
  d.Anchor = true;
  d.AlrState = ALRS_PRESENT;
  EXPECT_EQ(NodeTreeImage(d, -1), IMG_ANCHOR);
  d.Anchor = false;
  d.AlrMasked = true;
  EXPECT_EQ(NodeTreeImage(d, -1), IMG_MASKED);
  d.AlrMasked = false;
  EXPECT_EQ(NodeTreeImage(d, -1), IMG_ALARM);
  d.AlrState = ALRS_NONE;
  d.NoAns = uint32_t(CFG_3U_REQ_COUNTER) + 1;
  EXPECT_EQ(NodeTreeImage(d, -1), IMG_NOLINK);
  // NoAns is still one past its limit here, so this shows that waiting outranks a lost link.
  d.Pending = true;
  EXPECT_EQ(NodeTreeImage(d, -1), IMG_WAITING);

  // A ping node at or below its limit keeps its image; past it 15.
  T3UDev o = Polled(NK_OTHER);
  o.Pending = false;
  o.NoAns = uint32_t(CFG_ALIEN_REQ_COUNTER);
  EXPECT_EQ(NodeTreeImage(o, IMG_OTHER), -1);
  o.NoAns += 1;
  EXPECT_EQ(NodeTreeImage(o, IMG_OTHER), IMG_OTHER_NOANS);

  T3UDev u = Polled(NK_1U);
  u.Pending = false;
  EXPECT_EQ(NodeTreeImage(u, -1), IMG_UDP);
  u.NoAns = uint32_t(CFG_2U_REQ_COUNTER) + 1;
  EXPECT_EQ(NodeTreeImage(u, -1), IMG_NOLINK);
  EXPECT_EQ(NodeTreeImage(Polled(NK_REG), -1), IMG_WAITING);

  EXPECT_EQ(SlotTreeImage(0), IMG_SLOT_NORMA);
  EXPECT_EQ(SlotTreeImage(1), IMG_ALARM);
  EXPECT_EQ(SlotTreeImage(2), IMG_NOLINK);
}

class GroupMarks : public MapTest {};

TEST_F(GroupMarks, AlarmMarkSkipsWaitingAndStoppedNodes) {
  AddArea("A");
  Group_Add("G", 16, 16, "");
  const int n = AddNode("n", NK_3U);
  // The alarm is set while the node is still pending, so the first check can fail only if waiting
  // nodes are counted.
  DEVS[n].AlrState = ALRS_PRESENT;
  Groups_Check();
  EXPECT_FALSE(GROUPS[0].HasAlarm);  // still waiting for its first answer
  DEVS[n].Pending = false;
  Groups_Check();
  EXPECT_TRUE(GROUPS[0].HasAlarm);
  EXPECT_EQ(GROUPS[0].ShapeColor, COL_RED);
  EXPECT_EQ(GroupTreeImage(0), IMG_GROUP_ALARM);
  EXPECT_EQ(AreaTreeImage(0), IMG_AREA_ALARM);
  EXPECT_EQ(GROUPS[0].PenWidth, 2);  // the current group
  // Survey marks the group's polling as stopped. The node keeps its alarm, yet the group turns
  // silver and the area loses its alarm image too.
  GROUPS[0].Survey = true;
  Groups_Check();
  EXPECT_EQ(GROUPS[0].ShapeColor, COL_SILVER);
  EXPECT_EQ(GroupTreeImage(0), IMG_STOPPED);
  EXPECT_EQ(AreaTreeImage(0), IMG_AREA);
  // The node is switched off before Survey is lifted, so the group's own stop no longer decides
  // the result and its only node is a stopped one.
  poll.PollOnOff(n, 0);
  GROUPS[0].Survey = false;
  Groups_Check();
  EXPECT_FALSE(GROUPS[0].HasAlarm);
}

TEST_F(GroupMarks, NodeFramesChangeOnlyWhenTheirLookChanges) {
  AddArea("A");
  Group_Add("G", 16, 16, "");
  const int a = AddNode("a", NK_OTHER);
  const int b = AddNode("b", NK_OTHER);
  CUR_DEV = a;
  // The return value lists the nodes whose frame changed. The first refresh reports both, since
  // neither has been given its look yet.
  auto changed = Nodes_RefreshIcons();
  EXPECT_EQ(changed, (std::vector<int>{a, b}));
  EXPECT_EQ(NODE_CTLS[a].PenColor, COL_SEL_NODE);
  EXPECT_EQ(NODE_CTLS[a].PenWidth, 2);
  EXPECT_EQ(NODE_CTLS[b].PenWidth, 1);
  EXPECT_TRUE(Nodes_RefreshIcons().empty());  // an idle map: nothing to repaint
  // Moving the selection changes two frames: a loses the selected look and b gains it, so both
  // must be reported.
  CUR_DEV = b;
  EXPECT_EQ(Nodes_RefreshIcons(), (std::vector<int>{a, b}));
}
