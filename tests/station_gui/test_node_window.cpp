// The node parameter window on a display: opened by a double click on a plate, on a
// tree item and on an alarm row; a tab per present slot, the alarm list, and the
// refresh by the main tick. Its picture is kept in the build folder.
#include <wx/dcscreen.h>

#include "board_catalogue.h"
#include "board_config_window.h"
#include "session_cycle.h"
#include "cfg_globals.h"
#include "gui_support.h"
#include "mib_dict.h"

using namespace gui_test;

namespace {

class NodeWindowTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    if (!f) return;
    MIBs_INIT();
    RegisterBoardDecoders();
    CFG_NO_PARAMS = false;
  }
  void TearDown() override {
    CFG_NO_PARAMS = false;
    MainWindowTest::TearDown();
  }
  // The group "Станция 1" on the map, then a double click on node n's plate.
  void DoubleClickPlate(int n) {
    f->MainTree->SelectItem(Child(Child(f->TREE_ROOT, 0), 0));
    pump(100);
    const TMapCtl& plate = NODE_CTLS[n].Shape;
    const wxPoint p(plate.Left + plate.Width / 2, plate.Top + plate.Height / 2);
    f->ScrollBox->PressAt(p, true);
    f->ScrollBox->ReleaseAt(p, true);
    f->ScrollBox->DoubleClickAt(p);
    pump(200);
  }
  int SelectedSlot() {
    TFDEVpars* w = &f->NodeWindow();
    const int sel = w->PageControl()->GetSelection();
    for (int s = 1; s <= SLOT_MAX; ++s)
      if (sel != wxNOT_FOUND && w->PageControl()->GetPage(std::size_t(sel)) == w->SlotGrid(s)->GetParent()) return s;
    return 0;
  }
  void KeepPicture(wxWindow& w, const std::string& name) {
    w.Raise();
    w.Update();
    pump(150);
    const wxRect r = w.GetScreenRect();
    wxBitmap shot(r.width, r.height);
    wxMemoryDC mem(shot);
    wxScreenDC screen;
    mem.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
    mem.SelectObject(wxNullBitmap);
    shot.SaveFile(wxString(OW_TEST_ARTEFACTS) + "/" + name, wxBITMAP_TYPE_PNG);
  }
};

TEST_F(NodeWindowTest, PlateDoubleClickOpensTheChassisAndTheTickFollowsIt) {
  T3UDev& d = ChassisWithTwoBoards();
  f->TimerRefreshTimer();

  int shown = 0;
  ui.modal = [&](wxDialog& dlg) {
    ++shown;
    TFDEVpars* w = &f->NodeWindow();
    EXPECT_EQ(&dlg, w);
    EXPECT_TRUE(NODE_WINDOW_VISIBLE);
    EXPECT_EQ(U(w->GetTitle()), "Параметры устройства Шасси 3U : 127.0.0.2");
    EXPECT_EQ(w->PageControl()->GetPageCount(), 2u);
    EXPECT_EQ(U(w->PageControl()->GetPageText(0)), "VQ-48[3] ");
    EXPECT_EQ(SelectedSlot(), 3) << w->PageControl()->GetSelection() << " active " << w->model().ACTIVE_TAB;
    EXPECT_EQ(U(w->SlotGrid(3)->GetCellValue(1, 1)), "Исполнение");
    EXPECT_EQ(U(w->SlotGrid(3)->GetCellValue(3, 2)), "48.2 В");
    EXPECT_EQ(U(w->SlotGrid(7)->GetCellValue(2, 2)), "LINK UP");
    EXPECT_EQ(U(w->AlarmLabel()->GetLabel()), "Число текущих аварий 1");
    EXPECT_EQ(w->AlarmList()->GetNumberRows(), 2);
    EXPECT_EQ(U(w->AlarmList()->GetCellValue(1, 1)), "[3] VQ-48");
    KeepPicture(*w, "node_window.png");

    // The node changes; the next ticks show it, and only through the window's copy.
    Feed(d, 3, ".6.0", "501");
    d.Alarms.clear();
    EXPECT_EQ(U(w->SlotGrid(3)->GetCellValue(3, 2)), "48.2 В");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end && U(w->AlarmLabel()->GetLabel()) != "Аварий в блоке нет.") {
      f->TimerRefreshTimer();
      pump(100);
    }
    EXPECT_EQ(U(w->AlarmLabel()->GetLabel()), "Аварий в блоке нет.");
    EXPECT_EQ(U(w->SlotGrid(3)->GetCellValue(3, 2)), "50.1 В");
    EXPECT_FALSE(w->AlarmList()->IsShown());
    return wxID_CANCEL;
  };
  DoubleClickPlate(1);
  EXPECT_EQ(shown, 1);
  EXPECT_FALSE(NODE_WINDOW_VISIBLE);

  // A node that is only pinged opens nothing.
  DoubleClickPlate(3);
  EXPECT_EQ(shown, 1);
}

TEST_F(NodeWindowTest, TreeDoubleClickOnAUnitShowsItsUnitSlot) {
  T3UDev& d = DEVS[2];
  for (int s : {1, 22}) {
    d.Slots[s].Present = true;
    d.Slots[s].Name = s == 22 ? "KV-2U" : "E1";
  }
  d.Slots[1].Params[1].SetName("Состояние");
  d.Slots[1].Params[1].Value = "Норма";
  d.Slots[1].ParCount = 1;
  f->SyncTree();
  f->MainTree->SelectItem(Child(Child(Child(f->TREE_ROOT, 0), 0), 1));  // [Блок 2U]
  pump(100);
  ASSERT_EQ(CUR_DEV, 2);

  int shown = 0;
  ui.modal = [&](wxDialog&) {
    ++shown;
    EXPECT_EQ(SelectedSlot(), 22);
    EXPECT_EQ(U(f->NodeWindow().PageControl()->GetPageText(1)), "KV-2U");
    EXPECT_EQ(U(f->NodeWindow().SlotGrid(1)->GetCellValue(0, 1)), "Норма");
    EXPECT_EQ(U(f->NodeWindow().AlarmLabel()->GetLabel()), "Аварий в блоке нет.");
    return wxID_CANCEL;
  };
  wxTreeEvent ev(wxEVT_TREE_ITEM_ACTIVATED, f->MainTree, f->MainTree->GetSelection());
  f->MainTree->GetEventHandler()->ProcessEvent(ev);
  pump(200);
  EXPECT_EQ(shown, 1);
}

// A node without alarms, then one with alarms: the alarm list takes its place in the box
// (it was hidden for the first node and must be laid out again for the second).
TEST_F(NodeWindowTest, AlarmListShowsAfterANodeWithoutAlarms) {
  Board(DEVS[1], 1, 3, BRD_VQ48);
  T3UDev& d = DEVS[8];
  Board(d, 8, 3, BRD_VQ48);
  d.Alarms.push_back({45000.5, 3, "Перезагрузка", 1, ".4.3.10.0"});
  d.Alarms.push_back({45000.6, 0, "Нет связи", 1, ".4.3.11.0"});
  TFDEVpars* w = &f->NodeWindow();
  int shown = 0;
  ui.modal = [&](wxDialog&) {
    ++shown;
    pump(100);
    if (shown == 1) {
      EXPECT_FALSE(w->AlarmList()->IsShown());
      return wxID_CANCEL;
    }
    for (int tick = 0; tick < 2; ++tick) {
      EXPECT_EQ(U(w->AlarmLabel()->GetLabel()), "Число текущих аварий 2");
      EXPECT_TRUE(w->AlarmList()->IsShown());
      const wxRect list = w->AlarmList()->GetRect();
      const wxRect box = w->AlarmList()->GetParent()->GetClientRect();
      const wxRect label = w->AlarmLabel()->GetRect();
      EXPECT_GE(list.height, 2 * w->AlarmList()->GetDefaultRowSize()) << "tick " << tick;
      EXPECT_TRUE(box.Contains(list)) << "tick " << tick;
      EXPECT_GE(list.y, label.GetBottom()) << "tick " << tick;
      f->TimerRefreshTimer();
      pump(100);
    }
    return wxID_CANCEL;
  };
  w->Open(1, 0);
  CUR_DEV = 8;
  w->Open(8, 0);
  EXPECT_EQ(shown, 2);
}

TEST_F(NodeWindowTest, AlarmsOnlyWindowAndTheAlarmRow) {
  CFG_NO_PARAMS = true;
  T3UDev& d = DEVS[1];
  Board(d, 1, 3, BRD_VQ48);
  // The alarm grid's row of the node, double-clicked.
  f->notify().WriteErrorLog_ALR(d, 3, AL_AVARIA, 45000.5, "Перезагрузка", false);
  f->AlarmGrid->SyncNow();
  int shown = 0;
  ui.modal = [&](wxDialog& dlg) {
    ++shown;
    EXPECT_FALSE(f->NodeWindow().PageControl()->IsShown());
    EXPECT_EQ(dlg.GetSize(), wxSize(520, 300));
    return wxID_CANCEL;
  };
  wxGridEvent ev(f->AlarmGrid->GetId(), wxEVT_GRID_CELL_LEFT_DCLICK, f->AlarmGrid, 0, 0);
  f->AlarmGrid->GetEventHandler()->ProcessEvent(ev);
  pump(200);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(CUR_DEV, 1);
  f->NodeWindow().ResetSize();
  EXPECT_EQ(f->NodeWindow().GetSize(), wxSize(800, 500));
}

}  // namespace

namespace {

TEST_F(NodeWindowTest, BoardConfigurationWindowWithTheShippedEmptyTable) {
  T3UDev& d = DEVS[1];
  Board(d, 1, 5, BRD_FW12);
  d.Thr.LoggedIn = true;
  int shown = 0;
  TFZU zu(f);
  ui.modal = [&](wxDialog& dlg) {
    ++shown;
    EXPECT_EQ(U(dlg.GetTitle()), "Плата FW-12");
    EXPECT_TRUE(d.CfgReadActive);
    EXPECT_EQ(U(zu.StateLabel(1)->GetLabel()), "не прочитано");
    // The session's next step asks the window for a path: there is none.
    std::string path;
    EXPECT_NE(ZU_SET_NEXT_OID, nullptr);
    if (ZU_SET_NEXT_OID) {
      EXPECT_FALSE(ZU_SET_NEXT_OID(1, d, path));
    }
    EXPECT_FALSE(d.CfgReadActive);
    EXPECT_EQ(U(zu.Status()->GetLabel()), "Нет операций");
    const std::string memo = U(zu.Memo()->GetValue());
    EXPECT_NE(memo.find("Error: Все ОИД уже получены"), std::string::npos);
    EXPECT_NE(memo.find("длина строки меньше 14 "), std::string::npos);
    return wxID_CLOSE;
  };
  zu.Open(1, 5);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(ZU_SET_NEXT_OID, nullptr);
}

}  // namespace
