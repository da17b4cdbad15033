// Map editing without a window: the link pick (start, completion, what leaves it
// pending, one pick at a time, a change of user), the threshold test, the label dialog's
// lists, adding, changing and dragging labels, the statistic labels, and the map file
// round trip of links of every kind and of labels.
#include <fstream>

#include "fixture.h"
#include "link_pick.h"
#include "map_file.h"
#include "param_labels.h"
#include "station_settings.h"

namespace {

void SetParam(int node, int slot, int index, const std::string& name, const std::string& value,
              const std::string& units = "") {
  TSLOTS& s = DEVS[node].Slots[slot];
  s.Present = true;
  s.ParCount = std::max(int(s.ParCount), index);
  s.Params[index].SetTexts(name, units, "");
  s.Params[index].Value = value;
}

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

}  // namespace

class MapEditing : public MapTest {
 protected:
  void SetUp() override {
    MapTest::SetUp();
    AddArea("Центр");
    Group_Add("Станция", 16, 16, "");
    Group_Add("Склад", 60, 16, "");
    MainTreeClick({TreeRefKind::Group, 0, 0});
    a = AddNode("A", NK_3U, "127.0.0.2", 100, 100);
    b = AddNode("B", NK_3U, "127.0.0.3", 200, 100);
    c = AddNode("C", NK_2U, "127.0.0.4", 100, 200);
    pick.current_user = [this] { return user; };
    pick.on_cursor = [this](bool cross) { cursor.push_back(cross); };
    pick.on_stored = [this](bool groups) { stored.push_back(groups); };
  }
  LinkPick pick;
  std::string user = "admin";
  std::vector<bool> cursor, stored;
  int a = 0, b = 0, c = 0;
};

TEST_F(MapEditing, NodePickStoresBothDirectionsAndRemoves) {
  pick.StartNode(b, LK_DP_TRANSDP);
  EXPECT_TRUE(pick.waiting());
  EXPECT_FALSE(pick.PressNode(b));  // the first node itself leaves it pending
  EXPECT_FALSE(pick.PressGroup(1));  // so does a group
  EXPECT_TRUE(pick.waiting());
  MAP_MODIFIED = false;
  EXPECT_TRUE(pick.PressNode(a));
  EXPECT_EQ(DEV_LINKS.get(b, a), LK_DP_TRANSDP);
  EXPECT_EQ(DEV_LINKS.get(a, b), 20);
  EXPECT_EQ(CUR_DEV, a);
  EXPECT_TRUE(MAP_MODIFIED);
  EXPECT_EQ(cursor, (std::vector<bool>{true, false}));
  EXPECT_EQ(stored, (std::vector<bool>{false}));
  // Presses after a completed pick complete nothing.
  EXPECT_FALSE(pick.PressNode(c));
  EXPECT_EQ(DEV_LINKS.get(b, c), 0);
  // Removal picks kind 0: both cells empty.
  pick.StartNode(a, LK_NONE);
  EXPECT_TRUE(pick.PressNode(b));
  EXPECT_EQ(DEV_LINKS.get(a, b), 0);
  EXPECT_EQ(DEV_LINKS.get(b, a), 0);
}

TEST_F(MapEditing, OnePickAtATimeAndGroupPicks) {
  pick.StartNode(a, LK_LINE);
  pick.StartGroup(0, true);  // ends the node pick without storing
  EXPECT_EQ(pick.mode(), LinkPick::Mode::Group);
  EXPECT_FALSE(pick.PressNode(b));  // a node plate leaves a group pick pending
  EXPECT_EQ(DEV_LINKS.get(a, b), 0);
  EXPECT_TRUE(pick.PressGroup(1));
  EXPECT_TRUE(GR_LINKS.get(0, 1) && GR_LINKS.get(1, 0));
  EXPECT_EQ(CUR_GROUP, 1);
  EXPECT_EQ(CUR_DEV, 0);
  EXPECT_EQ(stored.back(), true);
  pick.StartGroup(1, false);
  EXPECT_TRUE(pick.PressGroup(0));
  EXPECT_FALSE(GR_LINKS.get(0, 1));
  // A group linked with itself.
  pick.StartGroup(0, true);
  EXPECT_TRUE(pick.PressGroup(0));
  EXPECT_TRUE(GR_LINKS.get(0, 0));
}

TEST_F(MapEditing, APickNeverSurvivesAChangeOfUserOrRights) {
  pick.StartNode(a, LK_LINE);
  user = "operator";
  pick.CheckUser();
  EXPECT_FALSE(pick.waiting());
  EXPECT_EQ(cursor.back(), false);
  user = "admin";
  pick.StartNode(a, LK_LINE);
  IS_ADMIN = false;
  EXPECT_FALSE(pick.PressNode(b));
  EXPECT_FALSE(pick.waiting());
  EXPECT_EQ(DEV_LINKS.get(a, b), 0);
  // A user cannot start one: the handler checks the rights.
  pick.StartNode(a, LK_LINE);
  EXPECT_FALSE(pick.waiting());
  EXPECT_EQ(no_rights, 1);
}

TEST(CheckMeasure, ThresholdTable) {
  struct Case { const char* value; const char* border; bool past; };
  const Case cases[] = {
      {"12,5", "13", true},  {"12.5", "13", true},   {"13", "13", false},  {"14,0", "13.5", false},
      {"-1", "0", true},     {"OK", "OK", false},    {"FAIL", "OK", true}, {"5", "", false},
      {"", "5", false},      {"", "OK", false},      {"abc", "13", true},  {"1,2.3", "5", true},
      {" 7 ", "8", true},    {"inf", "8", true},
  };
  for (const Case& c : cases) EXPECT_EQ(checkMeasure(c.value, c.border), c.past) << c.value << " / " << c.border;
}

TEST_F(MapEditing, LabelDialogListsAddPlacementAndChange) {
  SetParam(a, 3, 1, "Uвх", "48,0", "В");
  SetParam(a, 3, 2, "Iвых", "2,5", "А");
  SetParam(a, 5, 1, "Темп", "31");
  TLabelFormModel m;
  m.Show(-1, a);
  EXPECT_EQ(m.Caption(), "Добавить метку");
  EXPECT_EQ(m.Button(), "Добавить");
  EXPECT_EQ(m.boards, (std::vector<std::string>{"[3]", "[5]"}));
  EXPECT_EQ(m.slots, (std::vector<int>{3, 5}));
  EXPECT_EQ(m.params, (std::vector<std::string>{"Uвх", "Iвых"}));
  m.param = 1;
  m.measure = "3";
  MAP_MODIFIED = false;
  ASSERT_TRUE(m.Apply());
  ASSERT_EQ(PARAM_LABELS.size(), 1u);
  const TParamLabel& l = PARAM_LABELS[0];
  EXPECT_EQ(l.SlotID, 3);
  EXPECT_EQ(l.ParamID, 2);
  EXPECT_EQ(l.Lbl.Text, "Iвых = 2,5");
  EXPECT_TRUE(l.Past);  // 2,5 < 3
  EXPECT_TRUE(MAP_MODIFIED);
  // Entry 0: below the plate.
  const int r = 15 + 5 + l.Lbl.Width / 2;
  EXPECT_EQ(l.Lbl.Left, 100 + 15 - r + l.Lbl.Width / 2);
  EXPECT_EQ(l.Lbl.Top, 100 + r + l.Lbl.Height / 2);
  // Entries of other nodes count: entry 5 of the table goes above its plate.
  for (int i = 0; i < 4; ++i) Label_Add(b, 1, 1, "", 0, 0);
  m.Show(-1, a);
  m.board = 1;
  m.BoardClick();
  EXPECT_EQ(m.params, (std::vector<std::string>{"Темп"}));
  ASSERT_TRUE(m.Apply());
  const TParamLabel& l5 = PARAM_LABELS[5];
  const int r5 = 15 + 5 + l5.Lbl.Width / 2;
  EXPECT_EQ(l5.Lbl.Top, 100 - r5 + l5.Lbl.Height / 2);
  EXPECT_FALSE(l5.Past);  // no threshold
  // Changing to a longer text keeps the centre; the threshold is the edit's.
  const TMapCtl& l0 = PARAM_LABELS[0].Lbl;
  const int cx = l0.Left + l0.Width / 2, cy = l0.Top + l0.Height / 2;
  SetParam(a, 3, 1, "Напряжение входа", "48,0", "В");
  m.Show(0, 0);
  EXPECT_EQ(m.Caption(), "Изменить метку");
  EXPECT_EQ(m.measure, "3");
  EXPECT_EQ(m.board, 0);
  EXPECT_EQ(m.param, 1);  // the label's own parameter
  m.param = 0;
  m.measure = "";
  ASSERT_TRUE(m.Apply());
  EXPECT_EQ(PARAM_LABELS[0].Lbl.Text, "Напряжение входа = 48,0");
  EXPECT_NEAR(PARAM_LABELS[0].Lbl.Left + PARAM_LABELS[0].Lbl.Width / 2, cx, 1);
  EXPECT_EQ(PARAM_LABELS[0].Lbl.Top + PARAM_LABELS[0].Lbl.Height / 2, cy);
  EXPECT_FALSE(PARAM_LABELS[0].Past);
  // Without a parameter nothing happens.
  TLabelFormModel empty;
  empty.Show(-1, c);
  EXPECT_TRUE(empty.boards.empty());
  EXPECT_FALSE(empty.Apply());
}

TEST_F(MapEditing, RefreshShowsValuesAndThresholdsFromTheFirstTick) {
  // A label read from a map before any value came: " = " until the first refresh.
  SHOW_LABELS = true;
  Label_Add(a, 2, 1, "10", 40, 40);
  EXPECT_EQ(PARAM_LABELS[0].Lbl.Text, " = ");
  SetParam(a, 2, 1, "Uвых", "9,5");
  EXPECT_EQ(RefreshLabels(), 1);
  EXPECT_EQ(PARAM_LABELS[0].Lbl.Text, "Uвых = 9,5");
  EXPECT_GT(PARAM_LABELS[0].Lbl.Width, 0);
  EXPECT_TRUE(PARAM_LABELS[0].Past);
  EXPECT_EQ(RefreshLabels(), 0);  // nothing changed
  DEVS[a].Slots[2].Params[1].Value = "10,5";
  EXPECT_EQ(RefreshLabels(), 1);
  EXPECT_FALSE(PARAM_LABELS[0].Past);
  DEVS[a].Slots[2].Params[1].Value = "";
  RefreshLabels();
  EXPECT_FALSE(PARAM_LABELS[0].Past);  // an empty value is never red
  // A label of a group not shown gets its text now and its size once shown.
  PARAM_LABELS[0].Lbl.Visible = false;
  DEVS[a].Slots[2].Params[1].Value = "11";
  RefreshLabels();
  EXPECT_EQ(PARAM_LABELS[0].Lbl.Text, "Uвых = 11");
  PARAM_LABELS[0].Lbl.Visible = true;
  MeasureShownLabels();
  EXPECT_EQ(PARAM_LABELS[0].Lbl.Width, view.TextWidth("Uвых = 11", FONTS[1].Size, false));
}

TEST_F(MapEditing, DraggedLabelsStayWithinTheirCircles) {
  SetParam(a, 1, 1, "P", "1");
  Label_Add(a, 1, 1, "", 0, 0);
  TParamLabel& l = PARAM_LABELS[0];
  const TLabelDrag d = LabelDragStart(0, false);
  ASSERT_TRUE(d.active);
  const int r = 15 + l.Lbl.Width / 2 + 5;
  EXPECT_EQ(d.circle.Width, 2 * r);
  EXPECT_EQ(d.circle.Left, 100 - (r - 15));
  LabelDragTo(d, {115 + 500, 115});
  EXPECT_EQ(l.Lbl.Left + l.Lbl.Width / 2, 115 + r + 300);
  EXPECT_EQ(l.Lbl.Top + l.Lbl.Height / 2, 115);
  LabelDragTo(d, {140, 150});  // inside: follows the mouse
  EXPECT_EQ(l.Lbl.Left + l.Lbl.Width / 2, 140);
  // A statistic label stops on the circle of radius d itself.
  SetParam(a, 1, 2, "Q", "2");
  ShowStatLabels(0, "", "Q");
  TMapCtl& s = NODE_CTLS[a].StatLabel;
  const TLabelDrag ds = LabelDragStart(a, true);
  const int rs = 15 + s.Width / 2 + 5;
  LabelDragTo(ds, {115, 115 - 500});
  EXPECT_EQ(s.Top + s.Height / 2, 115 - rs);
  EXPECT_EQ(DEVS[a].StatLabelTop, s.Top);
}

TEST_F(MapEditing, StatisticLabels) {
  DEVS[a].Slots[3].Name = "PWR";
  DEVS[a].Slots[7].Name = "PWR";
  DEVS[b].Slots[2].Name = "E1";
  SetParam(a, 3, 1, "U", "48", "В");
  SetParam(a, 3, 2, "I", "2", "А");
  SetParam(a, 7, 1, "U", "47", "В");
  SetParam(b, 2, 1, "LOS", "0");
  EXPECT_EQ(StatBoards(0), (std::vector<std::string>{"---", "PWR", "E1"}));
  EXPECT_EQ(StatBoardsToAdd(0, {"---", "E1"}), (std::vector<std::string>{"PWR"}));
  EXPECT_EQ(StatParams(0, "PWR"), (std::vector<std::string>{"---", "U", "I"}));
  ShowStatLabels(0, "PWR", "U");
  EXPECT_EQ(STAT_SEL.board, "PWR");
  // Two present slots of the model: two lines.
  EXPECT_EQ(NODE_CTLS[a].StatLabel.Text, "PWR[3] U=48 В\rPWR[7] U=47 В");
  EXPECT_TRUE(NODE_CTLS[a].StatLabel.Visible);
  EXPECT_GT(NODE_CTLS[a].StatLabel.Height, NODE_CTLS[b].StatLabel.Height);
  EXPECT_FALSE(NODE_CTLS[b].StatLabel.Visible);
  DEVS[a].Slots[7].Params[1].Value = "46";
  EXPECT_EQ(RefreshStatLabels(0), 1);
  EXPECT_EQ(NODE_CTLS[a].StatLabel.Text, "PWR[3] U=48 В\rPWR[7] U=46 В");
  // "---" hides every statistic label of the group.
  ShowStatLabels(0, "---", "---");
  EXPECT_FALSE(NODE_CTLS[a].StatLabel.Visible);
  EXPECT_EQ(RefreshStatLabels(0), 0);
}

TEST_F(MapEditing, LinksOfEveryKindAndLabelsSurviveLoadAndSave) {
  const int d = AddNode("D", NK_1U, "127.0.0.5", 300, 100);
  const int e = AddNode("E", NK_UPS, "127.0.0.6", 300, 200);
  pick.StartNode(a, LK_LINE);           pick.PressNode(b);
  pick.StartNode(b, LK_DP_TRANSDP);     pick.PressNode(c);
  pick.StartNode(d, LK_DP_ENDDP);       pick.PressNode(a);
  pick.StartNode(c, LK_TRANSDP);        pick.PressNode(d);
  pick.StartNode(e, LK_ENDDP);          pick.PressNode(c);
  pick.StartNode(a, LK_CURRENTLOOP);    pick.PressNode(e);
  pick.StartNode(e, LK_INFSIGNAL);      pick.PressNode(b);
  pick.StartGroup(1, true);             pick.PressGroup(0);
  SetParam(a, 3, 1, "U", "48");
  Label_Add(a, 3, 1, "50", 10, 160);
  Label_Add(e, 1, 2, "OK", 320, 250);
  const auto first = dir / "first.ini", second = dir / "second.ini";
  ASSERT_TRUE(SavingMap(first));
  MapModelReset();
  ASSERT_TRUE(LoadFile(first).ok);
  ASSERT_TRUE(SavingMap(second));
  EXPECT_EQ(ReadAll(first), ReadAll(second));
  EXPECT_EQ(PARAM_LABELS.size(), 2u);
  int kinds = 0;
  for (int i = 1; i <= 5; ++i)
    for (int j = 1; j <= 5; ++j)
      if (DEV_LINKS.get(i, j) != 0 && DEV_LINKS.get(i, j) < 10) ++kinds;
  EXPECT_EQ(kinds, 7);
  EXPECT_TRUE(GR_LINKS.get(0, 1));
}
