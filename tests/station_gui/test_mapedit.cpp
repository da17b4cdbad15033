// Map editing in the main window: a link made with the mouse (the plate's menu item, then
// a press on the second plate) is drawn with its symbol, saved and loaded back; a label
// added through its dialog shows the node's live value and turns red past its threshold;
// a right click selects its plate first; the fonts of the settings measure and draw the
// names; the picture of a group map with every link kind.
#include <wx/image.h>

#include "gui_support.h"
#include "label_form.h"
#include "map_fonts.h"
#include "station_settings.h"

using namespace gui_test;

namespace {

wxColour PixelAt(const wxBitmap& b, int x, int y) {
  const wxImage img = b.ConvertToImage();
  return wxColour(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y));
}

bool Dark(const wxColour& c) { return c.Red() < 60 && c.Green() < 60 && c.Blue() < 60; }

// Share of the pixels of a control's box that have exactly that colour: a label's
// background shows around its text whatever font draws it, where any one pixel may be
// under a glyph.
double ShareOf(const wxBitmap& b, const TMapCtl& c, const wxColour& colour) {
  const wxImage img = b.ConvertToImage();
  int hits = 0, all = 0;
  for (int y = c.Top; y < c.Top + c.Height && y < img.GetHeight(); ++y)
    for (int x = c.Left; x < c.Left + c.Width && x < img.GetWidth(); ++x, ++all)
      hits += wxColour(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y)) == colour;
  return all ? double(hits) / all : 0;
}

// The centre of a node's plate.
wxPoint Centre(int node) {
  const TMapCtl& p = NODE_CTLS[node].Plate;
  return wxPoint(p.Left + p.Width / 2, p.Top + p.Height / 2);
}

void Click(TMapCanvas* map, const wxPoint& p) {
  map->PressAt(p, true);
  map->ReleaseAt(p, true);
}

}  // namespace

class MapEditTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    if (!f) return;
    f->map_editor->popups_enabled = false;
    MainTreeClick({TreeRefKind::Group, 0, 0});
    f->ShowMaps();
    pump(100);
    for (int n = 1; n <= DEV_MAX; ++n)
      if (DEVS[n].Used && DEVS[n].Name.str() == "Шасси 3U") chassis = n;
      else if (DEVS[n].Used && DEVS[n].Name.str() == "Блок 2U") block = n;
      else if (DEVS[n].Used && DEVS[n].Name.str() == "Сервер") server = n;
  }
  int chassis = 0, block = 0, server = 0;
};

TEST_F(MapEditTest, LinkMadeWithTheMouseIsDrawnSavedAndLoadedBack) {
  ASSERT_TRUE(chassis && block && server);
  // "ДП --> Транзитный приемник" from the server's plate, then a press on the block.
  f->DoCommand(MenuId::LinkKind, LK_DP_TRANSDP, server, -1);
  EXPECT_TRUE(f->map_editor->pick().waiting());
  Click(f->ScrollBox, Centre(server));  // the first plate itself: still waiting
  EXPECT_TRUE(f->map_editor->pick().waiting());
  Click(f->ScrollBox, Centre(block));
  EXPECT_FALSE(f->map_editor->pick().waiting());
  EXPECT_EQ(DEV_LINKS.get(server, block), LK_DP_TRANSDP);
  EXPECT_EQ(DEV_LINKS.get(block, server), 20);
  EXPECT_EQ(CUR_DEV, block);
  EXPECT_TRUE(MAP_MODIFIED);
  pump();
  // Drawn: the line between the plates and a filled triangle at the block's picture edge.
  wxBitmap shot = f->ScrollBox->Render();
  const wxPoint b = Centre(block), s = Centre(server);
  EXPECT_TRUE(Dark(PixelAt(shot, (b.x + s.x) / 2 + 5, b.y)));
  EXPECT_TRUE(Dark(PixelAt(shot, b.x + 14 + 8, b.y + 3)));  // inside the triangle, off the line
  // Saved and read back.
  const auto path = dir / "links.ini";
  ASSERT_TRUE(SavingMap(path));
  f->OpenMapFile(path.string());
  pump(100);
  int s2 = 0, b2 = 0;
  for (int n = 1; n <= DEV_MAX; ++n) {
    if (DEVS[n].Used && DEVS[n].Name.str() == "Сервер") s2 = n;
    if (DEVS[n].Used && DEVS[n].Name.str() == "Блок 2U") b2 = n;
  }
  EXPECT_EQ(DEV_LINKS.get(s2, b2), LK_DP_TRANSDP);
  MainTreeClick({TreeRefKind::Group, 0, 0});
  f->ShowMaps();
  shot = f->ScrollBox->Render();
  EXPECT_TRUE(Dark(PixelAt(shot, Centre(b2).x + 14 + 8, Centre(b2).y + 3)));
}

TEST_F(MapEditTest, GroupLinkOnTheAreaMap) {
  f->DoCommand(MenuId::LinkKind, LK_LINE, 0, 1);
  GR_LINKS.set(0, 1, false);
  const TMapCtl& g0 = GROUPS[0].Plate;
  Click(f->GrScrollBox, wxPoint(g0.Left + 5, g0.Top + 5));
  EXPECT_TRUE(GR_LINKS.get(0, 1));
  EXPECT_EQ(CUR_GROUP, 0);
}

TEST_F(MapEditTest, LabelAddedThroughItsDialogShowsTheLiveValueAndTurnsRed) {
  f->ShowLabelClick(true);
  TSLOTS& slot = DEVS[chassis].Slots[4];
  slot.Present = true;
  slot.Name = "PWR-48";
  slot.ParCount = 2;
  slot.Params[1].SetTexts("Uвх", "В", "");
  slot.Params[1].Value = "48,5";
  slot.Params[2].SetTexts("Iвых", "А", "");
  slot.Params[2].Value = "1,5";
  ui.modal = [](wxDialog& d) {
    auto& form = dynamic_cast<TLabelForm&>(d);
    EXPECT_EQ(U(form.GetTitle()), "Добавить метку");
    EXPECT_EQ(form.BoardBox->GetString(0), W("PWR-48[4]"));
    form.ParamBox->SetSelection(0);
    form.measure->SetValue("47");
    form.AddBtnClick();
    return form.GetReturnCode();
  };
  f->DoCommand(MenuId::CM_AddLabel, 0, chassis, -1);
  ASSERT_EQ(PARAM_LABELS.size(), 1u);
  EXPECT_EQ(PARAM_LABELS[0].Lbl.Text, "Uвх = 48,5");
  EXPECT_TRUE(PARAM_LABELS[0].Lbl.Visible);
  // Below the plate, and not red: 48,5 is above the lower limit 47.
  EXPECT_GT(PARAM_LABELS[0].Lbl.Top, NODE_CTLS[chassis].Plate.Top + 30);
  const wxColour red(255, 0, 0);
  wxBitmap shot = f->ScrollBox->Render();
  EXPECT_EQ(ShareOf(shot, PARAM_LABELS[0].Lbl, red), 0.0);
  // The value falls under the limit: the next tick writes it and paints the label red.
  slot.Params[1].Value = "46.0";
  f->TimerRefreshTimer();
  EXPECT_EQ(PARAM_LABELS[0].Lbl.Text, "Uвх = 46.0");
  shot = f->ScrollBox->Render();
  EXPECT_GT(ShareOf(shot, PARAM_LABELS[0].Lbl, red), 0.3);

  // The label menu and its handlers are the administrator's.
  const wxPoint on_label(PARAM_LABELS[0].Lbl.Left + 2, PARAM_LABELS[0].Lbl.Top + 2);
  f->ScrollBox->RightClickAt(on_label, wxPoint(0, 0));
  EXPECT_EQ(f->map_editor->last_label_menu, 0);
  IS_ADMIN = false;
  f->map_editor->last_label_menu = -1;
  f->ScrollBox->RightClickAt(on_label, wxPoint(0, 0));
  EXPECT_EQ(f->map_editor->last_label_menu, -1);
  f->map_editor->DelLabClick(0);
  f->DoCommand(MenuId::CM_AddLabel, 0, chassis, -1);
  EXPECT_EQ(PARAM_LABELS.size(), 1u);
  EXPECT_EQ(std::count(ui.messages.begin(), ui.messages.end(), NO_RIGHTS_TEXT), 2);
  IS_ADMIN = true;
  f->map_editor->DelLabClick(0);
  EXPECT_TRUE(PARAM_LABELS.empty());

  // Statistic labels: the tick lists the board, "Отобразить" shows the values.
  f->TimerRefreshTimer();
  ASSERT_NE(f->BrdBox->FindString(W("PWR-48")), wxNOT_FOUND);
  f->BrdBox->SetSelection(f->BrdBox->FindString(W("PWR-48")));
  f->map_editor->BrdBoxClick();
  ASSERT_NE(f->PrmBox->FindString(W("Iвых")), wxNOT_FOUND);
  f->PrmBox->SetSelection(f->PrmBox->FindString(W("Iвых")));
  f->map_editor->ShowLabBtnClick();
  EXPECT_TRUE(NODE_CTLS[chassis].StatLabel.Visible);
  EXPECT_EQ(NODE_CTLS[chassis].StatLabel.Text, "PWR-48[4] Iвых=1,5 А");
}

TEST_F(MapEditTest, LabelDraggedOnlyInEditModeAndKeptOnItsCircle) {
  f->ShowLabelClick(true);
  DEVS[chassis].Slots[1].Present = true;
  DEVS[chassis].Slots[1].ParCount = 1;
  DEVS[chassis].Slots[1].Params[1].SetTexts("T", "", "");
  Label_Add(chassis, 1, 1, "", 60, 100);
  RefreshLabels();
  f->ScrollBox->Rebuild();
  const wxPoint c = Centre(chassis);
  const TMapCtl& l = PARAM_LABELS[0].Lbl;
  const wxPoint on_label(l.Left + 2, l.Top + 2);
  EXPECT_TRUE(f->map_editor->LabelPress(*f->ScrollBox, on_label));
  ASSERT_NE(f->map_editor->DragCircle(), nullptr);
  f->map_editor->LabelDrag(*f->ScrollBox, wxPoint(c.x + 800, c.y));
  const int d = 15 + l.Width / 2 + 5;
  EXPECT_EQ(l.Left + l.Width / 2, c.x + d + 300);
  MAP_MODIFIED = false;
  f->map_editor->LabelRelease(*f->ScrollBox);
  EXPECT_TRUE(MAP_MODIFIED);
  EXPECT_EQ(f->map_editor->DragCircle(), nullptr);
  MAP_EDIT = false;
  const int left = l.Left;
  f->map_editor->LabelPress(*f->ScrollBox, wxPoint(l.Left + 2, l.Top + 2));
  f->map_editor->LabelDrag(*f->ScrollBox, wxPoint(c.x, c.y + 50));
  f->map_editor->LabelRelease(*f->ScrollBox);
  EXPECT_EQ(l.Left, left);
}

TEST_F(MapEditTest, RightClickSelectsThePlateBeforeItsMenu) {
  MainTreeClick({TreeRefKind::Node, chassis, 0});
  f->SelectCurrentInTree();
  f->ScrollBox->RightClickAt(Centre(server), wxPoint(0, 0));
  EXPECT_EQ(CUR_DEV, server);
  EXPECT_EQ(f->RefOf(f->MainTree->GetSelection()), (TTreeRef{TreeRefKind::Node, server, 0}));
  const TMapCtl& g1 = GROUPS[1].Plate;
  f->GrScrollBox->RightClickAt(wxPoint(g1.Left + 3, g1.Top + 3), wxPoint(0, 0));
  EXPECT_EQ(CUR_GROUP, 1);
  EXPECT_EQ(CUR_DEV, 0);
  EXPECT_EQ(f->RefOf(f->MainTree->GetSelection()), (TTreeRef{TreeRefKind::Group, 1, 0}));
}

TEST_F(MapEditTest, NamesAreMeasuredAndCentredInTheMapFontOfTheSettings) {
  const TFontCfg saved = FONTS[0];
  FONTS[0].Size = 14;
  NodeNameLabelRefresh(chassis);
  const TMapCtl& name = NODE_CTLS[chassis].NameLabel;
  EXPECT_EQ(name.Width, MapTextWidth("Шасси 3U", 0, 14));
  EXPECT_GT(name.Width, MapTextWidth("Шасси 3U", 0, 8));
  EXPECT_EQ(MapFont(0).GetPointSize(), 14);
  EXPECT_TRUE(MapFont(0).GetWeight() >= wxFONTWEIGHT_BOLD);
  const TMapCtl& plate = NODE_CTLS[chassis].Plate;
  EXPECT_NEAR(name.Left + name.Width / 2.0, plate.Left + plate.Width / 2.0, 1.0);
  FONTS[0] = saved;
  NodeNameLabelRefresh(chassis);
}

TEST_F(MapEditTest, GroupMapWithEveryLinkKindPicture) {
  f->ShowLabelClick(true);
  std::vector<int> ns;
  for (int n : GROUPS[0].Nodes) ns.push_back(n);
  ASSERT_GE(ns.size(), 7u);
  // Every kind once, along the plates of the sample group, and one more node row below.
  const uint8_t kinds[] = {LK_LINE, LK_DP_TRANSDP, LK_DP_ENDDP, LK_TRANSDP, LK_ENDDP, LK_CURRENTLOOP, LK_INFSIGNAL};
  const std::pair<int, int> pairs[] = {{0, 1}, {1, 2}, {2, 3}, {0, 4}, {4, 5}, {5, 6}, {1, 5}};
  for (int k = 0; k < 7; ++k) {
    f->DoCommand(MenuId::LinkKind, kinds[k], ns[std::size_t(pairs[k].first)], -1);
    Click(f->ScrollBox, Centre(ns[std::size_t(pairs[k].second)]));
  }
  for (int k = 0; k < 7; ++k)
    EXPECT_EQ(DEV_LINKS.get(ns[std::size_t(pairs[k].first)], ns[std::size_t(pairs[k].second)]), kinds[k]);
  f->ScrollBox->Rebuild();
  pump();
  const wxBitmap shot = f->ScrollBox->Render();
  ASSERT_TRUE(shot.SaveFile(OW_TEST_ARTEFACTS "/mapedit_links.png", wxBITMAP_TYPE_PNG));
}
