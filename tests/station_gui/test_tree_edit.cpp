// The tree's search, rename and drag and drop in the main window; the map faults of new
// and opened maps (alarm grid, background picture, wait window); the scan window.
#include <wx/image.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "gui_support.h"

using namespace gui_test;

TEST_F(MainWindowTest, SearchSelectsTheFirstMatchAndFocusesTheTree) {
  // The focus alone keeps the hint; a click into the field takes it away; a typed text stays.
  EXPECT_EQ(U(f->Search->GetValue()), "Поиск...");
  wxFocusEvent focus(wxEVT_SET_FOCUS, f->Search->GetId());
  focus.SetEventObject(f->Search);
  f->Search->GetEventHandler()->ProcessEvent(focus);
  EXPECT_EQ(U(f->Search->GetValue()), "Поиск...");
  wxMouseEvent click(wxEVT_LEFT_DOWN);
  click.SetId(f->Search->GetId());
  click.SetEventObject(f->Search);
  f->Search->GetEventHandler()->ProcessEvent(click);
  EXPECT_EQ(U(f->Search->GetValue()), "");
  f->Search->ChangeValue(W("блок"));
  const TTreeRef found = f->TreeSearch->SearchBtnClick();
  EXPECT_EQ(found, (TTreeRef{TreeRefKind::Node, 2, 0}));
  EXPECT_EQ(CUR_DEV, 2);
  EXPECT_EQ(U(f->MainTree->GetItemText(f->MainTree->GetSelection())), "[Блок 2U]");
  f->Search->ChangeValue(W("СИСТЕМА"));
  EXPECT_EQ(f->TreeSearch->SearchBtnClick().kind, TreeRefKind::Root);
  f->Search->ChangeValue("");
  EXPECT_EQ(f->TreeSearch->SearchBtnClick().kind, TreeRefKind::None);
  EXPECT_EQ(CUR_DEV, 0);  // the root stays selected
}

TEST_F(MainWindowTest, RenameFromTheTreeMenu) {
  MainTreeClick({TreeRefKind::Group, 1, 0});
  f->SelectCurrentInTree();
  ui.input = "Станция 1";  // another group's name
  f->DoCommand(MenuId::TM_MenuRename, 0, 0, -1);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0], "Группа \"Станция 1\" уже есть. Выберите другое название.");
  EXPECT_EQ(GROUPS[1].Name, "Станция 2");
  ui.input = "Станция Южная";
  MAP_MODIFIED = false;
  f->DoCommand(MenuId::TM_MenuRename, 0, 0, -1);
  pump();
  EXPECT_EQ(GROUPS[1].Name, "Станция Южная");
  EXPECT_EQ(GROUPS[1].NameLabel.Text, "Станция Южная");
  EXPECT_TRUE(MAP_MODIFIED);
  EXPECT_EQ(Children(Child(f->TREE_ROOT, 0)), (std::vector<std::string>{"Станция 1", "Станция Южная"}));
  // The plate menu of a group renames that group; an area through the tree menu.
  ui.input = "Станция 3А";
  f->DoCommand(MenuId::CM_Rename_node, 0, 0, 2);
  EXPECT_EQ(GROUPS[2].Name, "Станция 3А");
  MainTreeClick({TreeRefKind::Area, 1, 0});
  ui.input = "Юг";
  f->DoCommand(MenuId::TM_MenuRename, 0, 0, -1);
  pump();
  EXPECT_EQ(Children(f->TREE_ROOT), (std::vector<std::string>{"Центр", "Юг"}));
  // Nobody but the administrator.
  IS_ADMIN = false;
  ui.messages.clear();
  ui.input = "Запад";
  f->DoCommand(MenuId::TM_MenuRename, 0, 0, -1);
  EXPECT_EQ(ui.messages, (std::vector<std::string>{NO_RIGHTS_TEXT}));
  EXPECT_EQ(AREAS[1].Name, "Юг");
}

TEST_F(MainWindowTest, DropMovesTheItemAndTheTreeFollowsTheModel) {
  f->SyncTree();
  // "Другой" (node 8 in "Станция 3") dropped on "[Сервер]" of "Станция 1": before it,
  // and its links are gone.
  DEV_LINKS.pick(8, 1, LK_LINE);
  const wxTreeItemId target = f->ItemOf({TreeRefKind::Node, 3, 0});
  ASSERT_TRUE(target.IsOk());
  ASSERT_TRUE(f->TreeEdit->Drop({TreeRefKind::Node, 8, 0}, target));
  pump();
  const wxTreeItemId g1 = Child(Child(f->TREE_ROOT, 0), 0);
  EXPECT_EQ(Children(g1), (std::vector<std::string>{"[Шасси 3U]", "[Блок 2U]", "[Другой]", "[Сервер]", "[Регенератор]",
                                                   "[Блок 1U]", "[ИБП]", "[ТП]"}));
  EXPECT_EQ(DEV_LINKS.get(8, 1), 0);
  EXPECT_EQ(CUR_DEV, 8);
  EXPECT_EQ(U(f->MainTree->GetItemText(f->MainTree->GetSelection())), "[Другой]");
  EXPECT_TRUE(MAP_MODIFIED);
  // A refused drop (a group on its own area) changes nothing.
  EXPECT_FALSE(f->TreeEdit->Drop({TreeRefKind::Group, 0, 0}, Child(f->TREE_ROOT, 0)));
  // The area "Север" before "Центр".
  ASSERT_TRUE(f->TreeEdit->Drop({TreeRefKind::Area, 1, 0}, Child(f->TREE_ROOT, 0)));
  pump();
  EXPECT_EQ(Children(f->TREE_ROOT), (std::vector<std::string>{"Север", "Центр"}));
  EXPECT_EQ(Children(Child(f->TREE_ROOT, 1)), (std::vector<std::string>{"Станция 1", "Станция 2"}));
  // Saved in the new order and read back the same.
  ui.file = (dir / "moved.ini").string();
  ASSERT_TRUE(f->SaveMapClick());
  MapModelReset();
  f->OpenMapFile(ui.file);
  EXPECT_EQ(AREAS[0].Name, "Север");
  EXPECT_EQ(GROUPS[std::size_t(Find_Group_ByName("Станция 1"))].Nodes.size(), 8u);
}

TEST_F(MainWindowTest, NewMapEmptiesTheAlarmGridAndTheGroupPicture) {
  const std::string pic = (dir / "bg.png").string();
  wxImage img(60, 40);
  img.SetRGB(wxRect(0, 0, 60, 40), 200, 30, 30);
  ASSERT_TRUE(img.SaveFile(W(pic), wxBITMAP_TYPE_PNG));
  GROUPS[0].BG = pic;
  MainTreeClick({TreeRefKind::Group, 0, 0});
  f->ShowMapImage(0);
  ASSERT_TRUE(f->ScrollBox->has_background());
  f->desk().WriteAlarmGrid_raw("10:00:00", "Авария", "Станция 1", false, "Нет связи", "", "-", "Шасси 3U", "127.0.0.2");
  ASSERT_EQ(f->desk().grid().GridRows(), 2u);
  // Deleting the group takes its picture off the group map.
  ui.answer = Answer::Yes;
  f->DoCommand(MenuId::TM_MenuDel, 0, 0, -1);
  for (int i = 0; i < 50 && f->HousekeepingStep(); ++i) pump(10);
  EXPECT_FALSE(f->ScrollBox->has_background());
  // A new map forgets the old map's alarms.
  ui.answer = Answer::No;
  f->CreateNewClick();
  for (int i = 0; i < 100 && f->HousekeepingStep(); ++i) pump(5);
  EXPECT_EQ(f->desk().grid().GridRows(), 1u);
  EXPECT_FALSE(f->ScrollBox->has_background());
}

TEST_F(MainWindowTest, MapLoadingListsItsProgressInTheWaitWindow) {
  f->FormWait = new TFormWait(f);
  MapModelReset();
  f->OpenMapFile((dir / "default.ini").string());
  const std::string memo = U(f->FormWait->Memo->GetValue());
  EXPECT_NE(memo.find("Чтение групп (область)"), std::string::npos);
  EXPECT_NE(memo.find("Станция 3(Север)"), std::string::npos);
  EXPECT_NE(memo.find("[2]127.0.0.3/4-A Блок 2U  off:False"), std::string::npos);
  EXPECT_EQ(U(f->FormWait->Caption->GetLabel()), "Загрузка карты. Подождите...");
  EXPECT_FALSE(f->FormWait->IsShown());  // closed by the loader
  EXPECT_TRUE(f->PanelMainDevs->IsEnabled());
}

// A load quicker than the display's map notice: the wait window is gone once the notice has
// come, and the exit wait shown after it is on the screen, not a modal loop with nothing
// to see.
TEST_F(MainWindowTest, WaitWindowOfAQuickLoadStaysHiddenAndTheExitWaitShows) {
  f->FormWait = new TFormWait(f);
  MapModelReset();
  f->OpenMapFile((dir / "default.ini").string());
  pump(300);
  EXPECT_FALSE(f->FormWait->IsShown());

  WAIT_MODE = 0;
  bool on_screen = false;
  wxString caption;
  f->CallAfter([&] {
    on_screen = OnScreen(*f->FormWait);
    caption = f->FormWait->Caption->GetLabel();
  });
  f->FormWait->Run();  // no node is polled: the first check ends it
  EXPECT_TRUE(on_screen);
  EXPECT_EQ(U(caption), "Завершение работы. Подождите...");
  pump(300);
  EXPECT_FALSE(f->FormWait->IsShown());
}

TEST_F(MainWindowTest, ScanWindowChecksTheRangeAndAddsAFoundChassis) {
  TIPForm* seen = nullptr;
  ui.modal = [&](wxDialog& d) {
    if (auto* form = dynamic_cast<TIPForm*>(&d)) {
      seen = form;
      EXPECT_EQ(U(form->GetTitle()), "Поиск KT71-DSL-3U устройств");
      EXPECT_TRUE(form->AddBtn->IsEnabled());
      EXPECT_EQ(form->GrBox->GetCount(), 3u);
      EXPECT_EQ(form->GrBox->GetSelection(), 0);
      form->IPFrom->ChangeValue("10.0.0.1");
      form->IPTo->ChangeValue("10.0.1.1");
      form->btnStartClick();
      form->IPTo->ChangeValue("10.0.0.0");
      form->btnStartClick();  // backwards: nothing starts
      EXPECT_TRUE(form->btnStart->IsEnabled());
      EXPECT_FALSE(form->scanning());
      // A found address added to "Станция 3" through the node dialog, its address locked.
      form->BlockList->Append("10.0.0.77");
      form->BlockList->SetSelection(0);
      form->GrBox->SetSelection(2);
      form->GrBoxSelect();
      EXPECT_EQ(form->GrDevList->GetCount(), 1u);
      form->AddBtnClick();
      EXPECT_EQ(form->GrDevList->GetCount(), 2u);
      return wxID_CANCEL;
    }
    // The node dialog: its address field shows the found address and cannot be edited.
    auto* add = dynamic_cast<TAddForm*>(&d);
    EXPECT_NE(add, nullptr);
    if (!add) return wxID_CANCEL;
    EXPECT_EQ(U(add->IPEdit->GetValue()), "10.0.0.77");
    EXPECT_FALSE(add->IPEdit->IsEnabled());
    EXPECT_TRUE(add->Store());
    return wxID_OK;
  };
  f->ButFindClick();
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(ui.messages, (std::vector<std::string>{"Недопустимый диапазон"}));
  const int n = 9;  // the first free node number
  ASSERT_TRUE(DEVS[n].Used);
  EXPECT_EQ(MakeIP(DEVS[n]), "10.0.0.77");
  EXPECT_EQ(NODE_CTLS[n].Plate.Left, (30 + 4) * (8 / 8) + 8);
  EXPECT_EQ(NODE_CTLS[n].Plate.Top, 16);
  EXPECT_EQ(Find_Group_DEV(n), 2);
  // "-" deletes the selected node of the group.
  ui.modal = [&](wxDialog& d) {
    auto* form = dynamic_cast<TIPForm*>(&d);
    form->GrBox->SetSelection(2);
    form->GrBoxSelect();
    form->GrDevList->SetSelection(1);
    form->DelBtnClick();
    EXPECT_EQ(form->GrDevList->GetCount(), 1u);
    return wxID_CANCEL;
  };
  f->ButFindClick();
  EXPECT_TRUE(DEVS[n].DelReq);
}

// Closed during a scan while an address still holds its connection, the scan window
// opens again ready: "Сканировать" enabled, no thread counted, the progress at zero; a
// new scan runs, and the old scan's late result never lands in it.
TEST_F(MainWindowTest, ScanWindowClosedDuringAScanOpensReadyForTheNext) {
  std::atomic<int> held{0};
  auto probe = [&](uint32_t addr, const std::atomic<bool>& abort) {
    if ((addr & 0xFF) == 1) {  // holds the connection until the scan ends
      ++held;
      while (!abort) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return kProbeChassis;
  };
  auto* form = new TIPForm(f, {}, TScanSettings{}, probe);
  form->FormShow();
  ShowMapped(*form);
  form->IPFrom->ChangeValue("10.0.0.1");
  form->IPTo->ChangeValue("10.0.0.1");
  form->btnStartClick();
  for (int i = 0; i < 2000 && held == 0; ++i) pump(5);
  ASSERT_EQ(held, 1);
  EXPECT_FALSE(form->btnStart->IsEnabled());
  EXPECT_EQ(U(form->Status->GetStatusText(0)), "Запущено потоков: 1");
  form->Close();  // the close box
  pump(200);      // the held address gives up; its answer arrives too late
  EXPECT_FALSE(form->IsShown());

  form->FormShow();
  ShowMapped(*form);
  EXPECT_TRUE(form->btnStart->IsEnabled());
  EXPECT_EQ(U(form->Status->GetStatusText(0)), "Запущено потоков: 0");
  EXPECT_EQ(form->ProgressBar->GetValue(), 0);
  EXPECT_EQ(form->BlockList->GetCount(), 0u);
  form->IPFrom->ChangeValue("10.0.0.2");
  form->IPTo->ChangeValue("10.0.0.3");
  form->btnStartClick();
  for (int i = 0; i < 2000 && form->scanning(); ++i) pump(5);
  pump(50);
  EXPECT_TRUE(form->btnStart->IsEnabled());
  ASSERT_EQ(form->BlockList->GetCount(), 2u);
  // Each address is listed as its own probe ends, in whatever order they end.
  std::vector<std::string> found{U(form->BlockList->GetString(0)), U(form->BlockList->GetString(1))};
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"10.0.0.2", "10.0.0.3"}));
  EXPECT_EQ(U(form->Status->GetStatusText(1)), "Найдено: 2");
  EXPECT_EQ(U(form->Status->GetStatusText(0)), "Запущено потоков: 0");
  form->Destroy();
  pump();
}
