// The main window on a display: a sample map of two areas, three groups and one node of
// each kind; the tree, the plates, the menus, the node dialog, moving plates, deleting,
// rights. The window's screenshot is kept in the build folder.
#include "gui_support.h"

using namespace gui_test;

TEST_F(MainWindowTest, GroupSelectedShowsTreeTextsImagesAndPlates) {
  // Node 1 in alarm, node 4 (regenerator) not polled.
  T3UDev& d1 = DEVS[1];
  d1.Thr.AnsCount = 5;
  d1.Thr.LoggedIn = true;
  d1.AlrState = ALRS_PRESENT;
  d1.Pending = false;
  f->TimerRefreshTimer();

  const wxTreeItemId root = f->TREE_ROOT;
  EXPECT_EQ(U(f->MainTree->GetItemText(root)), "Система");
  EXPECT_EQ(Children(root), (std::vector<std::string>{"Центр", "Север"}));
  const wxTreeItemId center = Child(root, 0);
  EXPECT_EQ(Children(center), (std::vector<std::string>{"Станция 1", "Станция 2"}));
  const wxTreeItemId st1 = Child(center, 0);
  EXPECT_EQ(Children(st1), (std::vector<std::string>{"[Шасси 3U]", "[Блок 2U]", "[Сервер]", "[Регенератор]",
                                                      "[Блок 1U]", "[ИБП]", "[ТП]"}));
  EXPECT_EQ(f->MainTree->GetItemImage(root), IMG_ROOT);
  EXPECT_EQ(f->MainTree->GetItemImage(Child(st1, 0)), IMG_ALARM);
  EXPECT_EQ(f->MainTree->GetItemImage(Child(st1, 1)), IMG_UDP);
  EXPECT_EQ(f->MainTree->GetItemImage(Child(st1, 2)), IMG_OTHER);
  EXPECT_EQ(f->MainTree->GetItemImage(Child(st1, 3)), IMG_STOPPED);
  EXPECT_EQ(f->MainTree->GetItemImage(st1), IMG_GROUP_ALARM);
  EXPECT_EQ(f->MainTree->GetItemImage(center), IMG_AREA_ALARM);
  EXPECT_EQ(f->MainTree->GetItemImage(Child(Child(root, 1), 0)), IMG_GROUP);

  // The map file selected the second group; the user selects the first in the tree.
  EXPECT_EQ(CUR_GROUP, 1);
  f->MainTree->SelectItem(st1);
  pump(100);
  EXPECT_EQ(CUR_GROUP, 0);
  EXPECT_EQ(CUR_AREA, 0);
  EXPECT_EQ(U(f->PanelDevsBox->GetStaticBox()->GetLabel()), "Станция 1");
  f->ScrollBox->Update();
  f->GrScrollBox->Update();
  pump(100);
  EXPECT_EQ(f->ScrollBox->drawn(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(f->GrScrollBox->drawn(), (std::vector<int>{0, 1}));

  // The state frames in their colours: node 1 red, node 4 (off) button face. The blink
  // (white frames every 500 ms) may have come round on a busy machine: it is stopped
  // first, so the picture shows the state colours.
  f->AlertTimer->Disable();
  f->desk().ClearBlink();
  const wxImage img = f->ScrollBox->Render().ConvertToImage();
  const TMapCtl& s1 = NODE_CTLS[1].Shape;
  EXPECT_EQ(wxColour(img.GetRed(s1.Left + 2, s1.Top + 17), img.GetGreen(s1.Left + 2, s1.Top + 17),
                     img.GetBlue(s1.Left + 2, s1.Top + 17)),
            wxColour(255, 0, 0));
  const TMapCtl& s4 = NODE_CTLS[4].Shape;
  EXPECT_EQ(wxColour(img.GetRed(s4.Left + 2, s4.Top + 17), img.GetGreen(s4.Left + 2, s4.Top + 17),
                     img.GetBlue(s4.Left + 2, s4.Top + 17)),
            wxColour(240, 240, 240));
  EXPECT_NE(NODE_CTLS[1].NameLabel.Width, 0);

  // Keep what the window looks like.
  const std::string out = std::string(OW_TEST_ARTEFACTS);
  img.SaveFile(W(out + "/group_map.png"), wxBITMAP_TYPE_PNG);
  f->Raise();
  pump(200);
  const std::string cmd = "import -window root '" + out + "/main_window.png' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) std::cerr << "no screenshot (import missing)\n";
}

TEST_F(MainWindowTest, TreeMenusFollowSelectionAndRights) {
  const wxTreeItemId st1 = Child(Child(f->TREE_ROOT, 0), 0);
  TMenuResult r = f->TreeRightClick(st1);
  EXPECT_EQ(CUR_GROUP, 0);
  EXPECT_EQ(r.items.size(), 5u);
  // A slot item selects node and slot but opens no menu.
  DEVS[1].Slots[2].Present = true;
  DEVS[1].Slots[2].Name = "ПЕ-01";
  f->SyncTree();
  const wxTreeItemId slot = Child(Child(st1, 0), 0);
  EXPECT_EQ(U(f->MainTree->GetItemText(slot)), "[2] ПЕ-01");
  r = f->TreeRightClick(slot);
  EXPECT_FALSE(r.open);
  EXPECT_EQ(CUR_DEV, 1);
  EXPECT_EQ(CUR_SLOT, 2);
  IS_ADMIN = false;
  f->ShowAdmin();
  r = f->TreeRightClick(st1);
  EXPECT_TRUE(r.items.empty());
  EXPECT_FALSE(MAP_EDIT);
}

// Board items follow their boards from tick to tick: a renamed board's item is renamed,
// a board gone takes its item with it, and the tree reference of each finds its item.
TEST_F(MainWindowTest, TreeBoardItemsFollowTheirBoards) {
  const wxTreeItemId node = Child(Child(Child(f->TREE_ROOT, 0), 0), 0);
  DEVS[1].Slots[2].Present = true;
  DEVS[1].Slots[2].Name = "ПЕ-02";
  DEVS[1].Slots[5].Present = true;
  DEVS[1].Slots[5].Name = "ПЕ-05";
  f->SyncTree();
  EXPECT_EQ(Children(node), (std::vector<std::string>{"[2] ПЕ-02", "[5] ПЕ-05"}));
  DEVS[1].Slots[5].Name = "КС-05";
  f->RefreshTree();
  EXPECT_EQ(Children(node), (std::vector<std::string>{"[2] ПЕ-02", "[5] КС-05"}));
  DEVS[1].Slots[2].Present = false;
  f->RefreshTree();
  EXPECT_EQ(Children(node), (std::vector<std::string>{"[5] КС-05"}));
  EXPECT_FALSE(f->ItemOf({TreeRefKind::Slot, 1, 2}).IsOk());
  EXPECT_EQ(f->ItemOf({TreeRefKind::Slot, 1, 5}), Child(node, 0));
  DEVS[1].Slots[5].Present = false;
  f->RefreshTree();
  EXPECT_TRUE(Children(node).empty());
  EXPECT_FALSE(f->ItemOf({TreeRefKind::Slot, 1, 5}).IsOk());
  DEVS[1].Slots[5].Present = true;  // back again: a new item
  f->SyncTree();
  EXPECT_EQ(Children(node), (std::vector<std::string>{"[5] КС-05"}));
}

TEST_F(MainWindowTest, NodeDialogAddsANodeWhereTheMapWasClicked) {
  MainTreeClick({TreeRefKind::Group, 0, 0});
  ui.modal = [](wxDialog& d) {
    auto& form = dynamic_cast<TAddForm&>(d);
    EXPECT_EQ(U(form.GetTitle()), "Добавить узел");
    EXPECT_EQ(U(form.AddBtn->GetLabel()), "Добавить");
    form.TypeRad->SetSelection(TypeToId(NK_TP));
    form.TypeRadChange();
    EXPECT_TRUE(form.DatName->IsShown());
    EXPECT_FALSE(form.LoginEdit->IsShown());
    form.IPEdit->SetValue("127.0.0.50");
    form.NameEdit->SetValue(W("Новая ТП"));
    form.TraktEdit->SetValue(12);
    form.ParaEdit->SetValue("B");
    form.ButShowPicPanel->SetValue(true);
    form.Layout2();
    pump(150);
    const std::string cmd = "import -window root '" + std::string(OW_TEST_ARTEFACTS) + "/node_dialog.png' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) std::cerr << "no screenshot (import missing)\n";
    EXPECT_TRUE(form.Store());
    return wxID_OK;
  };
  f->ButAddThrClick(200, 220);
  pump(100);
  const int n = Find_Dev_ByPlate(nullptr) == 0 ? 9 : 0;
  ASSERT_TRUE(DEVS[n].Used);
  EXPECT_EQ(MakeIP(DEVS[n]), "127.0.0.50/12-B");
  EXPECT_EQ(NODE_CTLS[n].Plate.Left, 200);
  EXPECT_EQ(Find_Group_DEV(n), 0);
  EXPECT_TRUE(MAP_MODIFIED);
  f->SyncTree();
  EXPECT_EQ(Children(Child(Child(f->TREE_ROOT, 0), 0)).back(), "[Новая ТП]");

  // A bad address keeps the dialog open with a message and adds nothing.
  ui.modal = [](wxDialog& d) {
    auto& form = dynamic_cast<TAddForm&>(d);
    form.IPEdit->SetValue("10.0.0.1:99999");
    EXPECT_FALSE(form.Store());
    return wxID_CANCEL;
  };
  f->ButAddThrClick();
  EXPECT_FALSE(DEVS[10].Used);
  ASSERT_FALSE(ui.messages.empty());
  EXPECT_NE(ui.messages.back().find("порт"), std::string::npos);
}

TEST_F(MainWindowTest, SensorNamesDialog) {
  EDIT_INDEX = 0;
  TDatForm d(f);
  d.FormShow();
  d.Show();
  pump();
  EXPECT_EQ(U(d.GetTitle()), "Название датчиков");
  EXPECT_EQ(U(d.Grid->GetCellValue(0, 0)), "1");
  EXPECT_EQ(U(d.Grid->GetCellValue(5, 1)), "Пожар");
  d.Grid->SetCellValue(5, 1, W("Дым"));
  d.OkBtnClick();
  EXPECT_EQ(TP_NAMES[5], "Дым");
}

TEST_F(MainWindowTest, PlatesMoveSnappedAndLabelsFollow) {
  MainTreeClick({TreeRefKind::Group, 0, 0});
  Label_Add(1, 1, 1, "", 90, 60);
  MAP_MODIFIED = false;
  TMapCanvas* map = f->ScrollBox;
  map->PressAt(wxPoint(50, 50), true);
  EXPECT_EQ(CUR_DEV, 1);
  EXPECT_TRUE(map->frame_visible());
  map->DragTo(wxPoint(142, 58));  // frame at 127, 43
  map->ReleaseAt(wxPoint(142, 58), true);
  EXPECT_EQ(NODE_CTLS[1].Plate.Left, 120);
  EXPECT_EQ(NODE_CTLS[1].Plate.Top, 40);
  EXPECT_EQ(NODE_CTLS[1].NameLabel.Top, 71);
  EXPECT_EQ(PARAM_LABELS[0].Lbl.Left, 90 + 80);
  EXPECT_EQ(U(f->ButTest->GetLabel()), "120,40");
  EXPECT_TRUE(MAP_MODIFIED);
  // A press and release without moving moves nothing but marks the map modified.
  MAP_MODIFIED = false;
  map->PressAt(wxPoint(130, 50), true);
  map->ReleaseAt(wxPoint(130, 50), true);
  EXPECT_EQ(NODE_CTLS[1].Plate.Left, 120);
  EXPECT_TRUE(MAP_MODIFIED);
  // Group plates on the area map.
  f->GrScrollBox->PressAt(wxPoint(70, 100), true);
  EXPECT_EQ(CUR_GROUP, 1);
  f->GrScrollBox->DragTo(wxPoint(133, 161));
  f->GrScrollBox->ReleaseAt(wxPoint(133, 161), true);
  EXPECT_EQ(GROUPS[1].Plate.Left, 110);
  EXPECT_EQ(GROUPS[1].Plate.Top, 140);
  // After a double click the frame stays hidden on press.
  MainTreeClick({TreeRefKind::Group, 0, 0});
  map->DoubleClickAt(wxPoint(130, 50));
  EXPECT_TRUE(PLATE_DBLCLICKED);
  map->PressAt(wxPoint(130, 50), true);
  EXPECT_FALSE(map->frame_visible());
  map->ReleaseAt(wxPoint(130, 50), true);
  PLATE_DBLCLICKED = false;
}

TEST_F(MainWindowTest, MapLinkPlateJumpsToItsTarget) {
  MainTreeClick({TreeRefKind::Group, 0, 0});
  DEVS[3].Console = {"maplink", "станция 3"};
  f->ScrollBox->PressAt(wxPoint(270, 50), true);
  f->ScrollBox->ReleaseAt(wxPoint(270, 50), true);
  EXPECT_EQ(CUR_GROUP, 2);
  EXPECT_EQ(CUR_AREA, 1);
  EXPECT_EQ(U(f->MainTree->GetItemText(f->MainTree->GetSelection())), "Станция 3");
}

TEST_F(MainWindowTest, DeletingAGroupFromTheTreeMenu) {
  MainTreeClick({TreeRefKind::Group, 0, 0});
  ui.answer = Answer::Yes;
  f->DoCommand(MenuId::TM_MenuDel, 0, 0, -1);
  f->SyncTree();
  EXPECT_EQ(Children(Child(f->TREE_ROOT, 0)).front(), "Удаление группы...");
  EXPECT_FALSE(f->PanelMainDevs->IsEnabled());
  for (int i = 0; i < 50 && f->HousekeepingStep(); ++i) pump(10);
  f->SyncTree();
  EXPECT_EQ(Children(Child(f->TREE_ROOT, 0)), (std::vector<std::string>{"Станция 2"}));
  EXPECT_TRUE(f->PanelMainDevs->IsEnabled());
  for (int n = 1; n <= 7; ++n) EXPECT_FALSE(DEVS[n].Used) << n;
  EXPECT_TRUE(DEVS[8].Used);
  EXPECT_TRUE(MAP_MODIFIED);
}

TEST_F(MainWindowTest, NamesAreRefusedWhenEmptyOrTaken) {
  MainTreeClick({TreeRefKind::Area, 0, 0});
  ui.input = "Станция 2";
  f->TM_Add_GROUPClick();
  EXPECT_EQ(GROUPS.size(), 3u);
  ASSERT_FALSE(ui.messages.empty());
  ui.input = "   ";
  f->TM_Add_AreaClick();
  EXPECT_EQ(AREAS.size(), 2u);
  ui.input = "Юг";
  f->TM_Add_AreaClick();
  EXPECT_EQ(AREAS.size(), 3u);
  f->SyncTree();
  EXPECT_EQ(Children(f->TREE_ROOT).back(), "Юг");
}

TEST_F(MainWindowTest, UsersGetNoRightsFromTheHandlersThemselves) {
  IS_ADMIN = false;
  f->ShowAdmin();
  ui.file = (dir / "other.ini").string();
  for (auto cmd : {+[](TFmain* f) { f->TM_Add_AreaClick(); }, +[](TFmain* f) { f->OpenImgClick(); },
                   +[](TFmain* f) { f->CloneClick(1); },
                   +[](TFmain* f) { f->CM_Delete_nodeClick(1, -1); }}) {
    ui.messages.clear();
    cmd(f);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], NO_RIGHTS_TEXT);
  }
  EXPECT_FALSE(DEVS[1].DelReq);
  EXPECT_EQ(AREAS.size(), 2u);
}

// The main menu's rights as the real menu bar shows them and its handlers answer: a
// user does not see "Параметры мониторинга" and its command's shortcut (Ctrl+C) is
// refused; "Добавить карту" stays enabled for him and merges a map; the administrator
// gets the menu back in its place.
TEST_F(MainWindowTest, MainMenuRightsOnTheMenuBar) {
  wxMenuBar* bar = f->GetMenuBar();
  auto run = [&](int id) {
    wxCommandEvent e(wxEVT_MENU, id);
    e.SetEventObject(f);
    f->ProcessWindowEvent(e);
    pump();
  };
  const int stat = bar->FindMenuItem(W("Параметры мониторинга"), W("Просмотр параметров устройств"));
  ASSERT_NE(stat, wxNOT_FOUND);
  const int merge = bar->GetMenu(0)->FindItem(W("Добавить карту"));
  const int open = bar->GetMenu(0)->FindItem(W("Открыть карту"));
  ASSERT_NE(merge, wxNOT_FOUND);
  EXPECT_EQ(bar->FindMenu(W("Параметры мониторинга")), 1);

  IS_ADMIN = false;
  f->ShowAdmin();
  EXPECT_EQ(bar->FindMenu(W("Параметры мониторинга")), wxNOT_FOUND);
  EXPECT_EQ(bar->FindMenuItem(W("Параметры мониторинга"), W("Просмотр параметров устройств")), wxNOT_FOUND);
  EXPECT_EQ(bar->GetMenuCount(), 4u);
  EXPECT_TRUE(bar->IsEnabled(merge));
  EXPECT_FALSE(bar->IsEnabled(open));
  ui.messages.clear();
  run(stat);  // what Ctrl+C would send
  EXPECT_EQ(ui.messages, std::vector<std::string>{NO_RIGHTS_TEXT});
  EXPECT_TRUE(f->views().stat() == nullptr || !f->views().stat()->IsShown());
  // The merge: a map of one more area, added for the user.
  std::string text;
  for (const char* l : {"[AreaNodes]", "Name[1]=Запад", "Survey[1]=0", "[GroupNodes]", "Name[1]=Станция 9",
                        "Top[1]=16", "Left[1]=16", "Parent[1]=Запад", "BG[1]=", "Survey[1]=0", "[DevNodes]"})
    text += std::string(l) + "\r\n";
  ASSERT_TRUE(plat::write_file_atomic(dir / "other.ini", plat::utf8_to_cp1251(text), 0600));
  ui.file = (dir / "other.ini").string();
  ui.messages.clear();
  const std::size_t areas = AREAS.size();
  run(merge);
  EXPECT_TRUE(ui.messages.empty()) << ui.messages.front();
  ASSERT_EQ(AREAS.size(), areas + 1);
  EXPECT_EQ(AREAS.back().Name, "Запад");

  IS_ADMIN = true;
  f->ShowAdmin();
  EXPECT_EQ(bar->FindMenu(W("Параметры мониторинга")), 1);
  EXPECT_EQ(bar->FindMenuItem(W("Параметры мониторинга"), W("Просмотр параметров устройств")), stat);
  EXPECT_TRUE(bar->IsEnabled(open));
  run(stat);
  ASSERT_NE(f->views().stat(), nullptr);
  EXPECT_TRUE(f->views().stat()->IsShown());
  f->views().stat()->Close();
  pump();
}

TEST_F(MainWindowTest, SaveNewMapAndReopen) {
  ui.file = (dir / "saved.ini").string();
  ASSERT_TRUE(f->SaveMapClick());
  EXPECT_EQ(U(f->GetTitle()), "3U-OVERWARDEN " + VERSION_TEXT + " - " + ui.file);
  ui.answer = Answer::No;
  f->CreateNewClick();
  for (int i = 0; i < 100 && f->HousekeepingStep(); ++i) pump(5);
  ASSERT_EQ(AREAS.size(), 1u);
  EXPECT_EQ(AREAS[0].Name, "Область 1");
  EXPECT_EQ(Thread_FindNew(), 1);
  EXPECT_NE(U(f->GetTitle()).find("Безымянный.ini"), std::string::npos);
  f->OpenMapClick();
  for (int i = 0; i < 100 && f->HousekeepingStep(); ++i) pump(5);
  EXPECT_EQ(AREAS.size(), 2u);
  EXPECT_TRUE(DEVS[8].Used);
  EXPECT_FALSE(MAP_MODIFIED);
}

TEST_F(MainWindowTest, DebugModeAndStatusBar) {
  f->SetDebugMode(true);
  EXPECT_TRUE(f->MemoLog->IsShown());
  EXPECT_TRUE(f->PanelDebug->IsShown());
  mLog("строка отладки", true);
  f->TimerRefreshTimer();
  EXPECT_NE(U(f->MemoLog->GetValue()).find("строка отладки"), std::string::npos);
  f->SetDebugMode(false);
  EXPECT_FALSE(f->MemoLog->IsShown());
  // Lines that come while the memo is hidden are there when it is shown again, after the
  // earlier ones.
  mLog("пока скрыто", true);
  f->TimerRefreshTimer();
  f->SetDebugMode(true);
  const std::string memo = U(f->MemoLog->GetValue());
  EXPECT_LT(memo.find("строка отладки"), memo.find("пока скрыто"));
  EXPECT_NE(memo.find("пока скрыто"), std::string::npos);
  // More than 5000 lines empty it, shown or not.
  f->SetDebugMode(false);
  f->MemoAppend(std::string(5000, '\n'));
  f->SetDebugMode(true);
  EXPECT_EQ(U(f->MemoLog->GetValue()), "");
  f->SetDebugMode(false);
  MainTreeClick({TreeRefKind::Node, 2, 0});
  f->TimerRefreshTimer();
  EXPECT_EQ(U(f->GetStatusBar()->GetStatusText(2)), "Центр Станция 1 127.0.0.3/4-A ---");
  EXPECT_EQ(U(f->GetStatusBar()->GetStatusText(1)), "Потоки: 8 шт.");
}

TEST(Screenshots, FileName) {
  EXPECT_EQ(ScreenshotName(2024, 3, 7, 9, 5, 1), "Дата_07_03_2024__Время_09_05_01");
}

