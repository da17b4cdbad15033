// Areas, groups, nodes and labels: creation, placement, cloning, links, selection and
// the deferred deletion of nodes, groups and areas.
#include <gtest/gtest.h>

#include "fixture.h"

// The step is 10 px and the remainder is dropped, so -15 becomes -10 where rounding down would
// give -20. Both -9 and 9 land on 0, and values already on the grid, such as 10 and -10, stay put.
TEST(Placement, SnapCoordsTruncatesTowardZero) {
  struct Case { int x, y, ex, ey; };
  for (const Case c : {Case{-15, 27, -10, 20}, Case{127, 43, 120, 40}, Case{0, 9, 0, 0}, Case{-9, -10, 0, -10},
                       Case{10, 199, 10, 190}}) {
    int x = c.x, y = c.y;
    // Changes both arguments in place, so the const case is copied first and its inputs stay
    // available for the failure message.
    Snap_Coords(x, y);
    EXPECT_EQ(x, c.ex) << c.x;
    EXPECT_EQ(y, c.ey) << c.y;
  }
}

// The index counts from 0: the column is index / 8 and the row is index % 8, with cells 34 px
// apart for a 30 px plate. Index 17 gives column 2, row 1, which is the point 84, 50.
TEST(Placement, GridFillsEightPerColumn) {
  EXPECT_EQ(GridPlace(0, 30, 30), (TPoint{16, 16}));
  EXPECT_EQ(GridPlace(7, 30, 30), (TPoint{16, 16 + 7 * 34}));
  EXPECT_EQ(GridPlace(8, 30, 30), (TPoint{16 + 34, 16}));  // the ninth starts the second column
  EXPECT_EQ(GridPlace(17, 30, 30), (TPoint{16 + 2 * 34, 16 + 34}));
}

TEST(Placement, DroppedPlateAndItsNameLabel) {
  TMapCtl plate = fCreateClone(T_PlateThread, 127, 43);
  int x = plate.Left, y = plate.Top;
  Snap_Coords(x, y);
  plate.Left = x;
  plate.Top = y;
  TMapCtl label = fCreateClone(T_DevName);
  // SetCoords centres the label by its width, so the width is fixed first; otherwise the expected
  // left edge would depend on the template.
  label.Width = 20;
  // Works from the plate's current position and so has to follow the snap. The expected top of 71
  // is the snapped 40, plus the plate's height of 30, plus 1.
  SetCoords(plate, label);
  EXPECT_EQ(plate.Left, 120);
  EXPECT_EQ(plate.Top, 40);
  EXPECT_EQ(label.Top, 71);
  EXPECT_EQ(label.Left, 125);  // 120 + (30 - 20) div 2
}

TEST(Clones, ImagesKeepVisibilityOtherControlsComeOutVisible) {
  const TMapCtl img = fCreateClone(T_PlateThread);
  EXPECT_FALSE(img.Visible);
  // Coordinates of -1 stand for "not given": the clone keeps the template's own Left and Top.
  const TMapCtl lbl = fCreateClone(T_DevName, -1, -1);
  EXPECT_TRUE(lbl.Visible);
  EXPECT_EQ(lbl.Left, T_DevName.Left);
  EXPECT_EQ(lbl.Top, T_DevName.Top);
}

// The suffix is added when the name does not hold it yet, and it counts wherever it stands, so a
// name that begins with it also stays as it is.
TEST(Clones, CloneNames) {
  EXPECT_EQ(CloneName("Узел 5"), "Узел 5(копия)");
  EXPECT_EQ(CloneName("Узел 5(копия)"), "Узел 5(копия)");
  EXPECT_EQ(CloneName("(копия) первая"), "(копия) первая");
  const std::string long_name(48, 'x');
  // 48 characters plus the 7 of the suffix would make 55; the result is cut to 50, counted in
  // characters and not in UTF-8 bytes.
  EXPECT_EQ(plat::utf8_length(CloneName(long_name)), 50u);
}

// Node numbers start at 1 and 0 means no node, while areas and groups are indices from 0 with -1
// for none. That is why the first node is 1 but its group and area are both 0.
TEST_F(MapTest, AddingANodeWithoutAreaOrGroupCreatesBoth) {
  const int n = AddNode("Узел 1", NK_3U);
  ASSERT_EQ(n, 1);
  ASSERT_EQ(AREAS.size(), 1u);
  EXPECT_EQ(AREAS[0].Name, "Область 1");
  ASSERT_EQ(GROUPS.size(), 1u);
  EXPECT_EQ(GROUPS[0].Name, "Группа IP 1");
  EXPECT_EQ(GROUPS[0].Nodes, std::vector<int>{1});
  EXPECT_EQ(CUR_DEV, 1);
  EXPECT_EQ(CUR_GROUP, 0);
  EXPECT_EQ(CUR_AREA, 0);
  EXPECT_EQ(NODE_CTLS[1].Plate.Hint, "127.0.0.1");
  // DEVS points at the plate inside NODE_CTLS and holds no copy, so that element must stay where
  // it is while the node is in use.
  EXPECT_EQ(DEVS[1].Plate, &NODE_CTLS[1].Plate);
  EXPECT_TRUE(poll.HasThread(1));
  // Frame 2 px larger on every side; name under the plate.
  EXPECT_EQ(NODE_CTLS[1].Shape.Left, 18);
  EXPECT_EQ(NODE_CTLS[1].Shape.Width, 34);
  // The frame's left edge at 18 with its 2 px margin puts the plate at 20; the same offset from
  // the top gives 20 + 30 + 1 = 51 for the name.
  EXPECT_EQ(NODE_CTLS[1].NameLabel.Top, 51);
}

TEST_F(MapTest, GroupNamedLikeAnExistingOneRenamesTheExistingOne) {
  AddArea("A");
  Group_Add("Город", 16, 16, "");
  Group_Add("Город", 16, 50, "");
  EXPECT_EQ(GROUPS[1].Name, "Город");
  // A result of 0 from rfind with start 0 means the name begins with this text. The tail is drawn
  // at random, so it is shown on failure but not compared.
  EXPECT_EQ(GROUPS[0].Name.rfind("Город дубликат имени ", 0), 0u) << GROUPS[0].Name;
  EXPECT_EQ(GR_LINKS.size(), 2);
  EXPECT_EQ(GROUP_COUNTER, 2);
  EXPECT_EQ(NextGroupName(), "ГруппаIP 3");
}

// Three groups of one name: the two renamed ones never end up with one name, whatever the
// draws, so a saved map's nodes find their own group when it is loaded again.
TEST_F(MapTest, RenamedDuplicatesStayApart) {
  AddArea("A");
  // One round would seldom meet two equal draws; repeating it gives a clash many chances to show.
  for (int round = 0; round < 1000; ++round) {
    GROUPS.clear();
    // The link table grows with the group list, so both are emptied together to keep their sizes
    // in step.
    GR_LINKS.clear();
    for (int i = 0; i < 3; ++i) Group_Add("Город", 16, 16 + 40 * i, "");
    ASSERT_EQ(GROUPS.size(), 3u);
    // The second add renames group 0 and the third renames group 1, so these two carry drawn names
    // while the newest keeps the plain one.
    EXPECT_NE(GROUPS[0].Name, GROUPS[1].Name) << round;
    EXPECT_EQ(GROUPS[2].Name, "Город");
  }
}

// A full table is reported as 0 by the search and as -1 by AddNode. The refusal has to come before
// the missing area and group are created, or an empty area would be left behind.
TEST_F(MapTest, FullTableAddsNothing) {
  for (int n = 1; n <= DEV_MAX; ++n) DEVS[n].Used = true;
  EXPECT_EQ(Thread_FindNew(), 0);
  EXPECT_EQ(AddNode("x", NK_3U), -1);
  EXPECT_TRUE(AREAS.empty());
}

TEST_F(MapTest, DeletingALabelShiftsTheLaterOnes) {
  AddNode("a", NK_3U);
  ASSERT_TRUE(Label_Add(1, 2, 3, "t1", 10, 10));
  ASSERT_TRUE(Label_Add(1, 4, 5, "t2", 20, 20));
  ASSERT_TRUE(Label_Add(1, 6, 7, "t3", 30, 30));
  // Slot 23 here and parameter 91 in the next call are out of range: the call returns false and
  // appends nothing, so two labels remain after one of the three is deleted.
  EXPECT_FALSE(Label_Add(1, 23, 1, "", 0, 0));
  EXPECT_FALSE(Label_Add(1, 1, 91, "", 0, 0));
  LabelDelete(0);
  ASSERT_EQ(PARAM_LABELS.size(), 2u);
  EXPECT_EQ(PARAM_LABELS[0].SlotID, 4);
  EXPECT_EQ(PARAM_LABELS[0].ParamID, 5);
  EXPECT_EQ(PARAM_LABELS[0].BorderValue, "t2");
  // The control's position has to move down together with the slot, parameter and border value, or
  // a label would be drawn at its deleted neighbour's place.
  EXPECT_EQ(PARAM_LABELS[0].Lbl.Left, 20);
  EXPECT_EQ(PARAM_LABELS[1].BorderValue, "t3");
}

// The picked direction holds the kind itself and the mirrored cell holds ten times the kind, so
// either cell tells which end was picked first. Kind 3 picked from 5 to 3 gives 3 in [5][3] and 30
// in [3][5].
TEST_F(MapTest, LinkPickStoresBothEnds) {
  DEV_LINKS.pick(5, 3, LK_DP_ENDDP);
  EXPECT_EQ(DEV_LINKS.get(5, 3), 3);
  EXPECT_EQ(DEV_LINKS.get(3, 5), 30);
  // Picking "none" writes 0 to both cells, since ten times 0 is still 0.
  DEV_LINKS.pick(5, 3, LK_NONE);
  EXPECT_EQ(DEV_LINKS.get(5, 3), 0);
  EXPECT_EQ(DEV_LINKS.get(3, 5), 0);
  // 71 lies above 70, the mirrored value of kind 7, and node numbers start at 1, so a 0 index
  // throws as well.
  EXPECT_THROW(DEV_LINKS.set(1, 2, 71), std::out_of_range);
  EXPECT_THROW(DEV_LINKS.get(0, 1), std::out_of_range);
}

// Clearing one node's links leaves the others' links whole, and a cleared node (or a
// cleared table) takes new links again.
TEST_F(MapTest, ClearingLinksOfOneNodeKeepsTheRest) {
  // Node 1 is the first end of one link and the second end of another, so clearing it has to cover
  // its row and its column. The third link avoids node 1 and uses the last number to test the
  // table's edge.
  DEV_LINKS.pick(1, 2, LK_LINE);
  DEV_LINKS.pick(3, 1, LK_TRANSDP);
  DEV_LINKS.pick(2, DEV_MAX, LK_INFSIGNAL);
  DEV_LINKS.clear_node(1);
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(DEV_LINKS.get(1, n), 0) << n;
    EXPECT_EQ(DEV_LINKS.get(n, 1), 0) << n;
  }
  EXPECT_EQ(DEV_LINKS.get(2, DEV_MAX), LK_INFSIGNAL);
  EXPECT_EQ(DEV_LINKS.get(DEV_MAX, 2), LK_INFSIGNAL * 10);
  DEV_LINKS.pick(1, 3, LK_CURRENTLOOP);
  EXPECT_EQ(DEV_LINKS.get(1, 3), LK_CURRENTLOOP);
  EXPECT_EQ(DEV_LINKS.get(3, 1), LK_CURRENTLOOP * 10);
  DEV_LINKS.clear_all();
  EXPECT_EQ(DEV_LINKS.get(1, 3), 0);
  EXPECT_EQ(DEV_LINKS.get(DEV_MAX, 2), 0);
  DEV_LINKS.pick(DEV_MAX, 2, LK_LINE);
  EXPECT_EQ(DEV_LINKS.get(2, DEV_MAX), LK_LINE * 10);
}

TEST_F(MapTest, CloneCopiesSettingsLabelsAndSensorNames) {
  AddArea("A");
  Group_Add("G", 16, 16, "");
  T3UDev rec;
  DEV_CLEAR_FULL(rec);
  rec.Name = "Узел 5";
  rec.DevType = NK_TP;
  rec.Thr.IP = "127.0.0.9";
  rec.Thr.Trakt = 3;
  rec.Thr.Pair = "B";
  rec.Left = 100;
  rec.Top = 40;
  rec.StatLabelLeft = 131;
  rec.StatLabelTop = 40;
  // The shared name list is filled before the node is added; the changed first name is what later
  // tells a copied list from the default one.
  TP_NAMES = TP_DEF_NAMES;
  TP_NAMES[0] = "Свой датчик";
  const int src = Thread_Add(rec, true);
  ASSERT_TRUE(Label_Add(src, 1, 1, "5", 0, 0));
  const int c = Clone(src);
  ASSERT_GT(c, src);
  EXPECT_EQ(DEVS[c].Name.str(), "Узел 5(копия)");
  EXPECT_EQ(MakeIP(DEVS[c]), "127.0.0.9/3-B");
  // The clone stands one plate width plus 10 px to the right on the same level. The state label
  // moves by the same 40 px, from 131 to 171, and so keeps its offset from the plate.
  EXPECT_EQ(NODE_CTLS[c].Plate.Left, 100 + 30 + 10);
  EXPECT_EQ(NODE_CTLS[c].Plate.Top, 40);
  EXPECT_EQ(NODE_CTLS[c].StatLabel.Left, 131 + 10 + 30);
  EXPECT_TRUE(DEVS[c].Poll);
  EXPECT_EQ(Find_Group_DEV(c), 0);
  ASSERT_EQ(PARAM_LABELS.size(), 2u);
  // The copied label is appended with the clone's number; the source keeps its own at index 0.
  EXPECT_EQ(PARAM_LABELS[1].DevID, c);
  EXPECT_EQ(PARAM_LABELS[1].BorderValue, "5");
  const int t = TPDatFind(c);
  // A negative result means no record, so this must stop the test before the value is used as an
  // index.
  ASSERT_GE(t, 0);
  EXPECT_EQ(TP_DATS[std::size_t(t)].DatName[0], "Свой датчик");
}

// Deletion runs in steps: NeedDest marks the node, Threads_CheckDeletions starts the end of its
// thread, and the record stays in use until the ended number is handed to Thr_Panel_Destroy.
TEST_F(MapTest, NodeDeletionIsDeferredUntilItsThreadEnds) {
  const int a = AddNode("a", NK_3U);
  const int b = AddNode("b", NK_TP);
  Label_Add(a, 1, 1, "", 0, 0);
  TP_DATS.push_back(TTPDat{a, {}});
  DEV_LINKS.pick(a, b, LK_LINE);
  CUR_DEV = a;
  poll.NeedDest(a);
  EXPECT_EQ(NodeTreeText(a), "Удаление...");
  EXPECT_TRUE(DEVS[a].Used);  // still there until the thread's last report
  Threads_CheckDeletions();
  EXPECT_TRUE(DEVS[a].DelStarted);
  EXPECT_TRUE(DEVS[a].Used);
  // This call frees the record and drops what refers to the number: selection, labels, sensor
  // names, links and group membership. Anything left over would attach itself to the next node
  // given the same number.
  for (int n : poll.TakeEnded()) Thr_Panel_Destroy(n);
  EXPECT_FALSE(DEVS[a].Used);
  EXPECT_EQ(CUR_DEV, 0);
  EXPECT_TRUE(PARAM_LABELS.empty());
  EXPECT_TRUE(TP_DATS.empty());
  EXPECT_EQ(DEV_LINKS.get(a, b), 0);
  EXPECT_EQ(DEV_LINKS.get(b, a), 0);
  EXPECT_EQ(GROUPS[0].Nodes, std::vector<int>{b});
  EXPECT_FALSE(NODE_CTLS[a].Plate.Exists);
  // A late report for a node already gone changes nothing.
  Thr_Panel_Destroy(a);
  EXPECT_TRUE(DEVS[b].Used);
}

TEST_F(MapTest, GroupDeletionWaitsForItsNodesAndKeepsItsOwnTarget) {
  AddArea("A");
  const int g0 = Group_Add("G0", 16, 16, "");
  AddNode("a", NK_3U);
  AddNode("b", NK_OTHER);
  // Group_Add also selects the new group, and AddNode fills the selected one, so nodes 1 and 2
  // belong to G0 and node 3 to G1.
  const int g1 = Group_Add("G1", 50, 16, "");
  AddNode("c", NK_3U);
  GR_LINKS.set(g0, g1, true);
  Group_Delete(g0);
  EXPECT_FALSE(view.maps_enabled);
  EXPECT_EQ(GroupTreeText(g0), "Удаление группы...");
  // The selection moves to the other group meanwhile: the deletion keeps its target.
  MainTreeClick({TreeRefKind::Group, g1, 0});
  // True asks for another tick: the group cannot go while its nodes are still listed.
  EXPECT_TRUE(DeleteTimerTick());  // nodes still there
  EXPECT_EQ(GROUPS.size(), 2u);
  RunDeletions();
  ASSERT_EQ(GROUPS.size(), 1u);
  EXPECT_EQ(GROUPS[0].Name, "G1");
  // Removing index 0 shifts G1 from 1 to 0, so whatever stores a group index has to be renumbered:
  // the selection, the area's list and the group found for node 3.
  EXPECT_EQ(CUR_GROUP, 0);  // G1, now at index 0
  EXPECT_EQ(GR_LINKS.size(), 1);
  EXPECT_EQ(AREAS[0].Groups, std::vector<int>{0});
  EXPECT_EQ(Find_Group_DEV(3), 0);
  EXPECT_TRUE(view.maps_enabled);
  EXPECT_FALSE(DEVS[1].Used);
  EXPECT_TRUE(DEVS[3].Used);
}

TEST_F(MapTest, EmptyGroupGoesOnTheFirstTick) {
  AddArea("A");
  Group_Add("G", 16, 16, "");
  Group_Delete(0);
  // False ends the ticking; with no nodes to wait for, the group goes at once and the selection
  // falls back to -1.
  EXPECT_FALSE(DeleteTimerTick());
  EXPECT_TRUE(GROUPS.empty());
  EXPECT_EQ(CUR_GROUP, -1);
}

TEST_F(MapTest, AreaDeletionRemovesItsGroupsOneByOneThenItself) {
  AddArea("A");
  AddArea("B");
  // The last added area is the selected one, so these three groups and their nodes go to B.
  for (int i = 0; i < 3; ++i) {
    Group_Add("G" + std::to_string(i), 16, 16, "");
    AddNode("n" + std::to_string(i), NK_3U);
  }
  // Selecting A sends the next group there; it has to survive the deletion of B.
  MainTreeClick({TreeRefKind::Area, 0, 0});
  Group_Add("Other", 16, 16, "");
  Area_Delete(1);
  EXPECT_EQ(AreaTreeText(1), "Удаление области...");
  // The threads are ended by hand first, so the groups are already empty and the next tick shows
  // that one call removes a single group.
  Threads_CheckDeletions();
  for (int n : poll.TakeEnded()) Thr_Panel_Destroy(n);
  EXPECT_TRUE(DeleteTimerTick());  // first group goes, two left
  EXPECT_EQ(GROUPS.size(), 3u);
  EXPECT_TRUE(DelAreaTimerTick());  // area still holds groups
  RunDeletions();
  ASSERT_EQ(AREAS.size(), 1u);
  EXPECT_EQ(AREAS[0].Name, "A");
  ASSERT_EQ(GROUPS.size(), 1u);
  EXPECT_EQ(GROUPS[0].Name, "Other");
  EXPECT_EQ(GROUPS[0].Area, 0);
  for (int n = 1; n <= 3; ++n) EXPECT_FALSE(DEVS[n].Used);
}

TEST_F(MapTest, ClearAllEmptiesTheMap) {
  AddArea("A");
  Group_Add("G", 16, 16, "");
  AddNode("a", NK_3U);
  // An area without groups is cleared along with one that holds a group and a node.
  AddArea("B");
  ClearAll();
  RunDeletions();
  EXPECT_TRUE(AREAS.empty());
  EXPECT_TRUE(GROUPS.empty());
  // Getting number 1 shows that the node's record was freed as well.
  EXPECT_EQ(Thread_FindNew(), 1);
}

// A map load (a batch) finds free numbers without searching from 1 each time, and gets
// the same numbers as that search: the smallest free one, again when it was not taken,
// and one freed below the search's place once nothing is free above it.
TEST_F(MapTest, FreeNodeNumbersInABatch) {
  AddArea("A");
  Group_Add("G", 16, 16, "");
  for (int i = 0; i < 5; ++i) AddNode("n" + std::to_string(i), NK_OTHER);
  DEV_CLEAR_FULL(DEVS[2]);  // a hole below
  MapBatch(true);
  EXPECT_EQ(Thread_FindNew(), 2);
  EXPECT_EQ(Thread_FindNew(), 2);  // not taken: the same again
  DEVS[2].Used = true;
  // Numbers 3 to 5 are still in use, so the search moves on from 2 to 6.
  EXPECT_EQ(Thread_FindNew(), 6);
  for (int n = 6; n <= DEV_MAX; ++n) DEVS[n].Used = true;
  DEV_CLEAR_FULL(DEVS[3]);  // freed below where the search stands
  // Nothing is free from 6 upward, so the search has to start over from the bottom before it may
  // report a full table.
  EXPECT_EQ(Thread_FindNew(), 3);
  DEVS[3].Used = true;
  EXPECT_EQ(Thread_FindNew(), 0);  // full
  MapBatch(false);
  for (int n = 6; n <= DEV_MAX; ++n) DEV_CLEAR_FULL(DEVS[n]);
  DEV_CLEAR_FULL(DEVS[4]);
  // Outside a batch the smallest free number wins again: 4 comes before the freed range from 6.
  EXPECT_EQ(Thread_FindNew(), 4);
}

TEST_F(MapTest, TreeClickSetsTheSelection) {
  AddArea("A");
  const int g0 = Group_Add("G0", 16, 16, "");
  const int n1 = AddNode("n1", NK_3U);
  AddArea("B");
  const int g1 = Group_Add("G1", 16, 16, "");
  const int n2 = AddNode("n2", NK_2U);
  DEVS[n2].Slots[3].Present = true;

  // Selecting an area drops the group and node picked earlier by the adds.
  MainTreeClick({TreeRefKind::Area, 0, 0});
  EXPECT_EQ(CUR_AREA, 0);
  EXPECT_EQ(CUR_GROUP, -1);
  EXPECT_EQ(CUR_DEV, 0);

  // Group and area are derived from the node. Controls of the other area are hidden, so one area's
  // plates show at a time.
  MainTreeClick({TreeRefKind::Node, n1, 0});
  EXPECT_EQ(CUR_DEV, n1);
  EXPECT_EQ(CUR_GROUP, g0);
  EXPECT_EQ(CUR_AREA, 0);
  EXPECT_TRUE(NODE_CTLS[n1].Plate.Visible);
  EXPECT_FALSE(NODE_CTLS[n2].Plate.Visible);
  EXPECT_TRUE(GROUPS[g0].Plate.Visible);
  EXPECT_FALSE(GROUPS[g1].Plate.Visible);

  // A slot item of another group: node, slot, group, area and GR_CHANGED.
  MainTreeClick({TreeRefKind::Slot, n2, 3});
  EXPECT_EQ(CUR_DEV, n2);
  EXPECT_EQ(CUR_SLOT, 3);
  EXPECT_EQ(CUR_GROUP, g1);
  EXPECT_EQ(CUR_AREA, 1);
  EXPECT_TRUE(GR_CHANGED);
  // The node is in the group already selected, so the flag raised by the slot click drops again.
  MainTreeClick({TreeRefKind::Node, n2, 0});
  EXPECT_FALSE(GR_CHANGED);

  MainTreeClick({TreeRefKind::Root, 0, 0});
  EXPECT_EQ(CUR_AREA, -1);
  EXPECT_EQ(CUR_GROUP, -1);
  EXPECT_FALSE(NODE_CTLS[n2].Plate.Visible);
  EXPECT_FALSE(GROUPS[g1].Plate.Visible);
}

TEST_F(MapTest, MapLinkFindsItsTargetByTextIgnoringCase) {
  AddArea("Север");
  Group_Add("Станция 7", 16, 16, "");
  const int target = AddNode("Узел Б", NK_3U);
  const int link = AddNode("переход", NK_OTHER);
  // This path marks the node as a jump within the map; Params then holds the text of the tree item
  // to look for.
  DEVS[link].Console.Path = "maplink";
  DEVS[link].Console.Params = "станция 7";
  EXPECT_EQ(FindMapLinkTarget(link), (TTreeRef{TreeRefKind::Group, 0, 0}));
  DEVS[link].Console.Params = "узел б";  // node items read "[" + name + "]"
  EXPECT_EQ(FindMapLinkTarget(link), (TTreeRef{TreeRefKind::Node, target, 0}));
  // Text that matches no item gives the kind None, which callers can tell from a valid reference
  // to index 0.
  DEVS[link].Console.Params = "нигде";
  EXPECT_EQ(FindMapLinkTarget(link).kind, TreeRefKind::None);
}

TEST_F(MapTest, RightsAreTestedByTheHandlersThemselves) {
  IS_ADMIN = false;
  EXPECT_FALSE(CheckAdmin());
  EXPECT_EQ(no_rights, 1);
  IS_ADMIN = true;
  // The counter rises on a refusal and not on a permitted call, so it still reads 1.
  EXPECT_TRUE(CheckAdmin());
  EXPECT_EQ(no_rights, 1);
}
