// Editing the map in the tree: search, rename refusals, the drag acceptance table, moves
// with what they take away, and the auto-scroll and hover-expand counters.
#include <gtest/gtest.h>

#include "fixture.h"
#include "tree_moves.h"

namespace {

// Area "Центр" with groups "Станция 1" (nodes 1, 2) and "Станция 2" (node 3); area
// "Север" with group "Узел связи" (node 4, with two slots).
class TreeTest : public MapTest {
 protected:
  void SetUp() override {
    MapTest::SetUp();
    AddArea("Центр");
    g1 = Group_Add("Станция 1", 16, 16, "");
    n1 = AddNode("Шасси А", NK_3U);
    n2 = AddNode("Шасси Б", NK_3U);
    g2 = Group_Add("Станция 2", 16, 60, "");
    n3 = AddNode("Блок", NK_2U);
    AddArea("Север");
    g3 = Group_Add("Узел связи", 16, 16, "");
    n4 = AddNode("Сервер", NK_3U);
    DEVS[n4].Slots[2].Present = true;
    DEVS[n4].Slots[2].Name = "DSL-плата";
    DEVS[n4].Slots[5].Present = true;
    DEVS[n4].Slots[5].Name = "Ethernet";
    MAP_MODIFIED = false;
  }
  static TTreeRef Root() { return {TreeRefKind::Root, 0, 0}; }
  static TTreeRef Area(int a) { return {TreeRefKind::Area, a, 0}; }
  static TTreeRef Group(int g) { return {TreeRefKind::Group, g, 0}; }
  static TTreeRef Node(int n) { return {TreeRefKind::Node, n, 0}; }
  static TTreeRef Slot(int n, int s) { return {TreeRefKind::Slot, n, s}; }
  int g1 = -1, g2 = -1, g3 = -1, n1 = 0, n2 = 0, n3 = 0, n4 = 0;
};

}  // namespace

TEST_F(TreeTest, SearchFindsInPreOrderFoldingCyrillicCase) {
  // Every part of the root's text, in any case, finds the root first.
  for (const char* t : {"Система", "СИСТ", "тема", "сИсТеМа", "с"}) EXPECT_EQ(SearchNode(Root(), t, false), Root()) << t;
  EXPECT_EQ(SearchNode(Root(), "СТАНЦИЯ", false), Group(g1));
  EXPECT_EQ(SearchNode(Root(), "станция 2", false), Group(g2));
  EXPECT_EQ(SearchNode(Root(), "шасси б", false), Node(n2));
  EXPECT_EQ(SearchNode(Root(), "dsl", false), Slot(n4, 2));
  EXPECT_EQ(SearchNode(Root(), "[5] ETHERNET", false), Slot(n4, 5));
  // Searching within a subtree starts with the item itself.
  EXPECT_EQ(SearchNode(Area(1), "с", false), Area(1));
  EXPECT_EQ(SearchNode(Area(1), "станция", false).kind, TreeRefKind::None);
  // Repeating a search finds the same first item.
  EXPECT_EQ(SearchNode(Root(), "шасси", false), SearchNode(Root(), "шасси", false));
}

TEST_F(TreeTest, EmptyOrMissingTextFindsNothing) {
  EXPECT_EQ(SearchNode(Root(), "", false).kind, TreeRefKind::None);
  EXPECT_EQ(SearchNode(Root(), "  ", false).kind, TreeRefKind::None);
  EXPECT_EQ(SearchNode(Root(), "", true).kind, TreeRefKind::None);
  EXPECT_EQ(SearchNode(Root(), "Юг", false).kind, TreeRefKind::None);
  // Exact: the whole text, case folded.
  EXPECT_EQ(SearchNode(Root(), "станция", true).kind, TreeRefKind::None);
  EXPECT_EQ(SearchNode(Root(), "СТАНЦИЯ 2", true), Group(g2));
  EXPECT_EQ(SearchNode(Root(), "[сервер]", true), Node(n4));
}

TEST_F(TreeTest, MapLinkFindsANodeByItsBracketedName) {
  DEVS[n1].DevType = NK_OTHER;
  DEVS[n1].Console = {"maplink", "Сервер"};
  EXPECT_EQ(FindMapLinkTarget(n1), Node(n4));
  DEVS[n1].Console = {"maplink", "север"};
  EXPECT_EQ(FindMapLinkTarget(n1), Area(1));
  DEVS[n1].Console = {"maplink", "нигде"};
  EXPECT_EQ(FindMapLinkTarget(n1).kind, TreeRefKind::None);
}

TEST_F(TreeTest, RenameRefusesEmptyAndTakenNames) {
  EXPECT_NE(NameRefusal("", false, g1), "");
  EXPECT_NE(NameRefusal(" \t ", true, 0), "");
  EXPECT_EQ(NameRefusal("Станция 2", false, g1), "Группа \"Станция 2\" уже есть. Выберите другое название.");
  EXPECT_EQ(NameRefusal("Север", true, 0), "Область \"Север\" уже есть. Выберите другое название.");
  // Its own name, or a group's name for an area, is no clash.
  EXPECT_EQ(NameRefusal("Станция 1", false, g1), "");
  EXPECT_EQ(NameRefusal("Станция 1", true, 0), "");
  EXPECT_EQ(NameRefusal("Станция 9", false, g1), "");
}

TEST_F(TreeTest, RenamedGroupLabelIsCentredUnderItsPlate) {
  ASSERT_TRUE(RenameGroup(g2, "  Южная  "));
  const TStructGr& g = GROUPS[std::size_t(g2)];
  EXPECT_EQ(g.Name, "Южная");
  EXPECT_EQ(g.NameLabel.Text, "Южная");
  EXPECT_EQ(g.NameLabel.Left, g.Plate.Left + 15 - g.NameLabel.Width / 2);
  EXPECT_EQ(g.NameLabel.Top, g.Plate.Top + 31);
  EXPECT_TRUE(MAP_MODIFIED);
  EXPECT_TRUE(RenameArea(1, "Юг"));
  EXPECT_EQ(AreaTreeText(1), "Юг");
  EXPECT_FALSE(RenameArea(5, "x"));
  EXPECT_FALSE(RenameGroup(-1, "x"));
}

TEST_F(TreeTest, DragAcceptanceTable) {
  struct Case {
    TTreeRef dragged, target;
    bool accept;
    AttachMode mode;
  };
  const Case cases[] = {
      {Node(n1), Node(n2), true, AttachMode::InsertBefore},    // a node of its group
      {Node(n1), Node(n3), true, AttachMode::InsertBefore},    // a node of another group
      {Node(n1), Group(g2), true, AttachMode::FirstChild},     // another group
      {Node(n1), Group(g1), false, {}},                        // its own group (the parent)
      {Node(n1), Node(n1), false, {}},                         // itself
      {Node(n1), Area(0), false, {}},
      {Node(n1), Root(), false, {}},
      {Node(n1), Slot(n4, 2), false, {}},
      {Group(g1), Group(g2), true, AttachMode::InsertBefore},
      {Group(g1), Group(g3), true, AttachMode::InsertBefore},
      {Group(g1), Area(1), true, AttachMode::FirstChild},
      {Group(g1), Area(0), false, {}},                         // its own area
      {Group(g1), Node(n3), false, {}},
      {Group(g1), Root(), false, {}},
      {Area(1), Area(0), true, AttachMode::InsertBefore},
      {Area(1), Root(), false, {}},                            // the root is every area's parent
      {Area(1), Group(g1), false, {}},
      {Slot(n4, 2), Node(n1), false, {}},                      // a slot goes nowhere
      {Slot(n4, 2), Group(g1), false, {}},
      {Root(), Area(0), false, {}},
      {TTreeRef{}, Area(0), false, {}},
      {Node(n1), TTreeRef{}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(TreeRefText(c.dragged) + " -> " + TreeRefText(c.target));
    EXPECT_EQ(DragAccepts(c.dragged, c.target), c.accept);
    if (c.accept) {
      EXPECT_EQ(checkNode(c.dragged, c.target), c.mode);
    }
  }
  // A group on its way out is neither dragged nor a target.
  GROUPS[std::size_t(g2)].Deleting = true;
  EXPECT_FALSE(DragAccepts(Node(n1), Group(g2)));
  EXPECT_FALSE(DragAccepts(Group(g2), Area(1)));
}

TEST_F(TreeTest, NodeMovedWithinItsGroupKeepsItsLinks) {
  DEV_LINKS.pick(n2, n3, LK_LINE);
  ASSERT_TRUE(TreeDrop(Node(n2), Node(n1)));
  EXPECT_EQ(GROUPS[std::size_t(g1)].Nodes, (std::vector<int>{n2, n1}));
  EXPECT_EQ(DEV_LINKS.get(n2, n3), LK_LINE);
  EXPECT_TRUE(MAP_MODIFIED);
  EXPECT_GT(view.structure, 0);
}

TEST_F(TreeTest, NodeMovedToAnotherGroupLosesItsLinks) {
  DEV_LINKS.pick(n1, n2, LK_TRANSDP);
  DEV_LINKS.pick(n3, n1, LK_LINE);
  ASSERT_TRUE(TreeDrop(Node(n1), Node(n3)));  // before n3, in group 2
  EXPECT_EQ(GROUPS[std::size_t(g1)].Nodes, (std::vector<int>{n2}));
  EXPECT_EQ(GROUPS[std::size_t(g2)].Nodes, (std::vector<int>{n1, n3}));
  EXPECT_EQ(Find_Group_DEV(n1), g2);
  EXPECT_EQ(DEV_LINKS.get(n1, n2), 0);
  EXPECT_EQ(DEV_LINKS.get(n2, n1), 0);
  EXPECT_EQ(DEV_LINKS.get(n3, n1), 0);
  // Dropped on a group it becomes that group's first node.
  ASSERT_TRUE(TreeDrop(Node(n2), Group(g3)));
  EXPECT_EQ(GROUPS[std::size_t(g3)].Nodes, (std::vector<int>{n2, n4}));
  EXPECT_TRUE(GROUPS[std::size_t(g1)].Nodes.empty());
}

TEST_F(TreeTest, RefusedDropChangesNothingNotEvenTheLinks) {
  DEV_LINKS.pick(n1, n3, LK_LINE);
  GR_LINKS.set(g1, g2, true);
  EXPECT_FALSE(TreeDrop(Node(n1), Group(g1)));
  EXPECT_FALSE(TreeDrop(Node(n1), Area(1)));
  EXPECT_FALSE(TreeDrop(Group(g1), Node(n4)));
  EXPECT_FALSE(TreeDrop(Slot(n4, 2), Group(g1)));
  EXPECT_EQ(DEV_LINKS.get(n1, n3), LK_LINE);
  EXPECT_TRUE(GR_LINKS.get(g1, g2));
  EXPECT_EQ(GROUPS[std::size_t(g1)].Nodes, (std::vector<int>{n1, n2}));
  EXPECT_FALSE(MAP_MODIFIED);
}

TEST_F(TreeTest, GroupMovesWithItsNodesAndLosesGroupLinksInAnotherArea) {
  GR_LINKS.set(g1, g2, true);
  GR_LINKS.set(g2, g3, true);
  DEV_LINKS.pick(n1, n2, LK_LINE);
  ASSERT_TRUE(TreeDrop(Group(g2), Group(g1)));  // same area: links stay
  EXPECT_EQ(AREAS[0].Groups, (std::vector<int>{g2, g1}));
  EXPECT_TRUE(GR_LINKS.get(g1, g2));
  ASSERT_TRUE(TreeDrop(Group(g1), Area(1)));
  EXPECT_EQ(AREAS[0].Groups, (std::vector<int>{g2}));
  EXPECT_EQ(AREAS[1].Groups, (std::vector<int>{g1, g3}));
  EXPECT_EQ(GROUPS[std::size_t(g1)].Area, 1);
  EXPECT_FALSE(GR_LINKS.get(g1, g2));
  EXPECT_TRUE(GR_LINKS.get(g2, g3));
  // Its nodes went with it and keep their own links.
  EXPECT_EQ(GROUPS[std::size_t(g1)].Nodes, (std::vector<int>{n1, n2}));
  EXPECT_EQ(DEV_LINKS.get(n1, n2), LK_LINE);
}

TEST_F(TreeTest, AreaMovedBeforeAnotherKeepsItsGroupsAndTheSelection) {
  GR_LINKS.set(g1, g3, true);
  MainTreeClick(Group(g3));
  ASSERT_EQ(CUR_AREA, 1);
  const std::optional<TTreeRef> moved = TreeDrop(Area(1), Area(0));
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved, Area(0));
  EXPECT_EQ(AREAS[0].Name, "Север");
  EXPECT_EQ(AREAS[1].Name, "Центр");
  EXPECT_EQ(GROUPS[std::size_t(g3)].Area, 0);
  EXPECT_EQ(GROUPS[std::size_t(g1)].Area, 1);
  EXPECT_EQ(CUR_AREA, 0);
  EXPECT_TRUE(GR_LINKS.get(g1, g3));
  EXPECT_EQ(SearchNode(Root(), "станция", false), Group(g1));  // tree order follows
}

TEST(DragScroll, TopZoneScrollsAfterHalfASecondAndStillMouseExpands) {
  TDragScroll s;
  TDragTick t;
  t.width = 200;
  t.height = 300;
  t.hscroll_height = 10;
  t.vscroll_width = 10;
  t.x = 100;
  t.y = 10;
  t.item_under = false;
  int scrolled_at = -1, expanded_at = -1;
  for (int tick = 0; tick < 10; ++tick) {
    const TDragActions a = s.Step(t);
    if (a.lines != 0 && scrolled_at < 0) scrolled_at = tick;
    if (a.expand && expanded_at < 0) expanded_at = tick;
    if (scrolled_at >= 0) {
      EXPECT_EQ(a.lines, -1) << tick;
    }
  }
  EXPECT_EQ(scrolled_at, 6);  // more than 5 ticks in the zone
  EXPECT_EQ(expanded_at, 7);  // more than 5 ticks still (the first tick only stores the place)
  // The bottom zone lies above the horizontal scroll bar; a moving mouse scrolls two lines.
  TDragScroll b;
  t.y = 260;
  for (int tick = 0; tick < 6; ++tick) EXPECT_EQ(b.Step(t).lines, 0);
  t.x = 101;
  EXPECT_EQ(b.Step(t).lines, 2);
  // Leaving the zone resets the count.
  t.y = 150;
  b.Step(t);
  EXPECT_EQ(b.vscroll_ticks, 0);
}

TEST(DragScroll, SidesScrollColumnsAndScrollingOverAnItemRestartsTheStillCount) {
  TDragScroll s;
  TDragTick t;
  t.width = 200;
  t.height = 300;
  t.vscroll_width = 15;
  t.x = 190;
  t.y = 150;
  t.item_under = true;
  TDragActions a;
  for (int tick = 0; tick < 7; ++tick) a = s.Step(t);
  EXPECT_EQ(a.columns, 1);
  EXPECT_FALSE(a.expand);  // each scroll over an item put the still count back to 0
  EXPECT_EQ(s.still_ticks, 1);
  t.x = 140;  // outside both side zones (200 - 40 - 15 = 145 is the right zone's edge)
  EXPECT_EQ(s.Step(t).columns, 0);
  EXPECT_EQ(s.hscroll_ticks, 0);
}
