// The alarm grid and the alarm pop-up on a display (Xvfb under the test script): the
// grid shows the desk's rows newest first with their captions and colours and follows
// insertions and clearing; the pop-up opens, collects texts, acknowledges with OK and
// not with the close box; the blink timer hands its nodes to the map.
//
// ALARMGUI_PAUSE_MS=<ms> keeps each window on screen that long (for screenshots).
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/wx.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "alarm_grid_view.h"
#include "alert_dialog.h"
#include "alert_timer.h"
#include "fixture.h"

using namespace journals;
using namespace alarmgui;

namespace {

bool g_display = false;

void pump(int ms = 50) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    wxTheApp->Yield(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void pause_for_screenshot() {
  if (const char* ms = std::getenv("ALARMGUI_PAUSE_MS")) pump(std::atoi(ms));
}

std::string U(const wxString& s) { return std::string(s.utf8_str()); }

const TDateTime kT = plat::tdt_from_civil({2026, 3, 14, 8, 5, 9, 0});

class AlarmGui : public jtest::JournalFixture {
 protected:
  void SetUp() override {
    if (!g_display) GTEST_SKIP() << "no display";
    JournalFixture::SetUp();
    frame = new wxFrame(nullptr, wxID_ANY, "3U-OVERWARDEN", wxPoint(20, 20), wxSize(1100, 360));
    grid = new AlarmGridView(frame, desk);
    auto* s = new wxBoxSizer(wxVERTICAL);
    s->Add(grid, 1, wxEXPAND);
    frame->SetSizer(s);
    frame->Show();
    popups = std::make_unique<WxAlertPopups>(frame, desk);
    desk.SetPopups(popups.get());
    pump();
  }
  void TearDown() override {
    if (!g_display) return;
    popups.reset();
    if (frame) frame->Destroy();
    pump();
    JournalFixture::TearDown();
  }

  // The colour of the darkest pixel the renderer draws for a cell (the text), and
  // whether the rest is white.
  wxColour drawn_text_colour(int row, int col, bool* background_white) {
    wxBitmap bmp(grid->GetColSize(col), grid->GetDefaultRowSize());
    wxMemoryDC dc(bmp);
    dc.SetBackground(*wxBLUE_BRUSH);
    dc.Clear();
    wxGridCellAttr* attr = grid->GetOrCreateCellAttr(row, col);
    wxGridCellRenderer* r = attr->GetRenderer(grid, row, col);
    r->Draw(*grid, *attr, dc, wxRect(0, 0, bmp.GetWidth(), bmp.GetHeight()), row, col, true);
    r->DecRef();
    attr->DecRef();
    dc.SelectObject(wxNullBitmap);
    const wxImage img = bmp.ConvertToImage();
    int best = 1000;
    wxColour c = *wxWHITE;
    bool white_corner = true;
    for (int y = 0; y < img.GetHeight(); ++y)
      for (int x = 0; x < img.GetWidth(); ++x) {
        const int sum = img.GetRed(x, y) + img.GetGreen(x, y) + img.GetBlue(x, y);
        if (sum < best) {
          best = sum;
          c = wxColour(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y));
        }
      }
    const int x = img.GetWidth() - 1, y = img.GetHeight() - 1;
    white_corner = img.GetRed(x, y) == 255 && img.GetGreen(x, y) == 255 && img.GetBlue(x, y) == 255;
    if (background_white) *background_white = white_corner;
    return c;
  }

  Journals journals{host};
  jtest::FakePlayer player;
  AlarmDesk desk{host, journals, &player};
  wxFrame* frame = nullptr;
  AlarmGridView* grid = nullptr;
  std::unique_ptr<WxAlertPopups> popups;
};

}  // namespace

TEST_F(AlarmGui, GridShowsRowsNewestFirstInTheirColours) {
  T3UDev& a = node(5, "КВ-3У Центр", NK_3U, "10.0.0.5", "Группа 1");
  board(a, 4, "E1-4");
  a.Slots[4].Comment = "Поток 2";
  T3UDev& b = node(6, "КВ-2У Склад", NK_2U, "10.0.0.6", "Группа 2");
  desk.WriteErrorLog_ALR(a, 4, 1, kT, "LOS", false);
  desk.WriteErrorLog_ALR(b, 0, 2, kT + 1.0 / 86400, "Нет связи с устройством", false);
  desk.WriteErrorLog_ALR(a, 4, 0, kT + 2.0 / 86400, "LOS", false);
  desk.WriteAlarmGrid_raw("14.03.2026 08:05:12", "Несрочно", "-", false, "Потеря сетевого соединения", "", "-", "-", "-");
  pump(100);  // the grid follows on its own

  EXPECT_EQ(grid->GetNumberRows(), 5);  // four events and the empty row
  EXPECT_EQ(grid->GetNumberCols(), 8);
  const char* captions[] = {"Критичность", "Время", "Область", "    IP", "Узел", "Комментарий", "Плата", "Авария"};
  for (int c = 0; c < 8; ++c) EXPECT_EQ(U(grid->GetColLabelValue(c)), captions[c]);
  // With room to spare the columns have their usual widths (level and time at least their
  // texts' width) and the alarm text takes the rest; in a narrower grid the others give
  // way to it.
  const int widths[] = {82, 111, 91, 119, 155, 112, 164, 126};
  int wide[8] = {};
  for (const int frame_width : {1900, 1100}) {
    frame->SetSize(frame_width, 360);
    pump(100);
    int others = 0;
    for (int c = 0; c < 7; ++c) {
      others += grid->GetColSize(c);
      if (frame_width == 1900) {
        // At least the usual width; wider only for a caption or text that needs it.
        EXPECT_GE(grid->GetColSize(c), widths[c]);
        if (c != COL_LEVEL && c != COL_TIME && c != COL_ADDRESS && grid->GetColSize(c) > widths[c]) {
          wxClientDC dc(grid->GetGridColLabelWindow());
          dc.SetFont(grid->GetLabelFont());
          EXPECT_LE(grid->GetColSize(c), dc.GetTextExtent(grid->GetColLabelValue(c)).x + 20) << c;
        }
        wide[c] = grid->GetColSize(c);
      } else {
        EXPECT_LE(grid->GetColSize(c), wide[c]);
      }
    }
    EXPECT_EQ(grid->GetColSize(7), grid->GetGridWindow()->GetClientSize().x - others) << frame_width;
    EXPECT_GE(grid->GetColSize(7), grid->GetGridWindow()->GetClientSize().x / 4) << frame_width;
  }
  EXPECT_EQ(U(grid->GetCellValue(0, 7)), "Потеря сетевого соединения");
  EXPECT_EQ(U(grid->GetCellValue(1, 0)), "Норма");
  EXPECT_EQ(U(grid->GetCellValue(3, 5)), "Поток 2");
  EXPECT_EQ(U(grid->GetCellValue(3, 6)), "[4] E1-4");
  EXPECT_EQ(U(grid->GetCellValue(4, 0)), "");
  EXPECT_FALSE(grid->GridLinesEnabled());
  EXPECT_EQ(grid->GetDefaultRowSize(), 18);  // main font 8 + 10
  EXPECT_EQ(grid->GetSelectionMode(), wxGrid::wxGridSelectRows);
  EXPECT_TRUE(grid->CanDragColSize(0));

  // Text drawn in the row's colour on white: maroon, olive, green.
  const std::vector<std::pair<int, wxColour>> rows = {
      {0, wxColour(128, 128, 0)}, {1, wxColour(0, 128, 0)}, {2, wxColour(128, 128, 0)}, {3, wxColour(128, 0, 0)}};
  for (const auto& [row, want] : rows) {
    bool white = false;
    const wxColour c = drawn_text_colour(row, 0, &white);
    EXPECT_TRUE(white) << "row " << row;
    // Anti-aliased text: the darkest pixel has the hue of the row colour.
    EXPECT_EQ(c.Red() > 60, want.Red() > 0) << "row " << row << " " << U(c.GetAsString());
    EXPECT_EQ(c.Green() > 60, want.Green() > 0) << "row " << row << " " << U(c.GetAsString());
    EXPECT_LT(c.Blue(), 60) << "row " << row;
    EXPECT_EQ(grid->RowTextColour(row), (uint32_t(want.Red()) << 16) | (uint32_t(want.Green()) << 8)) << row;
  }
  bool white = false;
  drawn_text_colour(4, 0, &white);
  EXPECT_TRUE(white);
  {
    // Times are shown whole.
    wxClientDC dc(grid->GetGridWindow());
    dc.SetFont(grid->GetDefaultCellFont());
    EXPECT_LE(dc.GetTextExtent(grid->GetCellValue(3, COL_TIME)).x, grid->GetColSize(COL_TIME));
  }
  pause_for_screenshot();

  // A new event appears on top at once; clearing leaves header + one empty row.
  desk.WriteErrorLog_ALR(a, 0, 1, kT + 3.0 / 86400, "Нет связи с устройством", false);
  grid->SyncNow();
  EXPECT_EQ(grid->GetNumberRows(), 6);
  EXPECT_EQ(U(grid->GetCellValue(0, 7)), "Нет связи с устройством");
  desk.ButClrLOGClick();
  pump(100);
  EXPECT_EQ(grid->GetNumberRows(), 1);
  EXPECT_EQ(U(grid->GetCellValue(0, 0)), "");
  desk.WriteErrorLog_ALR(b, 0, 0, kT, "Связь с устройством восстановлена", false);
  pump(100);
  EXPECT_EQ(grid->GetNumberRows(), 2);

  grid->ReSize_AlarmGrid(12);
  EXPECT_EQ(grid->GetDefaultRowSize(), 22);
}

TEST_F(AlarmGui, DoubleClickOpensTheNodeAndManyRowsStayVirtual) {
  T3UDev& a = node(9, "Узел", NK_3U, "10.0.0.9", "Г");
  for (int i = 0; i < 50000; ++i) desk.WriteErrorLog_ALR(a, 0, i % 3, kT, "e" + std::to_string(i), false);
  grid->SyncNow();
  EXPECT_EQ(grid->GetNumberRows(), 50001);
  EXPECT_EQ(U(grid->GetCellValue(0, 7)), "e49999");
  EXPECT_EQ(U(grid->GetCellValue(49999, 7)), "e0");
  grid->MakeCellVisible(49999, 0);
  pump(50);

  wxGridEvent e(grid->GetId(), wxEVT_GRID_CELL_LEFT_DCLICK, grid, 123, 2);
  grid->GetEventHandler()->ProcessEvent(e);
  wxGridEvent empty(grid->GetId(), wxEVT_GRID_CELL_LEFT_DCLICK, grid, 50000, 2);
  grid->GetEventHandler()->ProcessEvent(empty);
  EXPECT_EQ(host.selected, (std::vector<int>{9}));
}

TEST_F(AlarmGui, PopupAcknowledgesWithOkOnly) {
  CFG_SHOWMESSAGE = true;
  T3UDev& d = node(11, "КВ-3У Центр", NK_3U, "10.0.0.11", "Группа 1", "Область 1");
  desk.AlertMsg(11, " • 14.03.2026 08:05:09  [4]E1-4 LOS");
  desk.AlertMsg(11, " • 14.03.2026 08:05:10  [4]E1-4 AIS");
  pump(100);
  ASSERT_EQ(popups->open().size(), 1u);
  TOKBottomDlg* dlg = *popups->open().begin();
  EXPECT_EQ(static_cast<GuiHandle>(dlg), d.AlertDlg);
  EXPECT_EQ(U(dlg->GetTitle()), "Авария на устройстве 10.0.0.11");
  EXPECT_EQ(U(dlg->Msg->GetValue()),
            "Область 1-> Группа 1-> КВ-3У Центр\n • 14.03.2026 08:05:09  [4]E1-4 LOS\n"
            " • 14.03.2026 08:05:10  [4]E1-4 AIS");
  desk.AlertMsg(11, "broken \xFF byte");
  EXPECT_NE(U(dlg->Msg->GetValue()).find("broken \xEF\xBF\xBD byte"), std::string::npos);
  EXPECT_EQ(U(dlg->Label1->GetLabel()), "Нажимая 'ОК', Вы тем самым подтверждаете факт принятия аварии.");
  EXPECT_EQ(U(dlg->Label2->GetLabel()).find("Факт принятия аварии будет отмечен в Журнале"), 0u);
  EXPECT_EQ(U(dlg->OKBtn->GetLabel()), "OK");
  EXPECT_TRUE(dlg->OKBtn->IsThisEnabled());
  EXPECT_TRUE(dlg->HasFlag(wxSTAY_ON_TOP));
  EXPECT_EQ(dlg->GetClientSize(), wxSize(528, 196));
  EXPECT_FALSE(dlg->IsModal());
  EXPECT_TRUE(dlg->IsShown());
  pause_for_screenshot();

  // The close box: gone, not acknowledged.
  dlg->Close();
  pump(100);
  EXPECT_TRUE(popups->open().empty());
  EXPECT_FALSE(d.AlertOpen);
  EXPECT_EQ(d.AlertDlg, nullptr);
  EXPECT_FALSE(d.AlrMasked);

  // The next alarm opens a fresh pop-up; OK acknowledges and closes it.
  desk.AlertMsg(11, "next");
  pump(50);
  ASSERT_EQ(popups->open().size(), 1u);
  dlg = *popups->open().begin();
  wxCommandEvent ok(wxEVT_BUTTON, dlg->OKBtn->GetId());
  ok.SetEventObject(dlg->OKBtn);
  dlg->OKBtn->GetEventHandler()->ProcessEvent(ok);
  pump(100);
  EXPECT_TRUE(popups->open().empty());
  EXPECT_TRUE(d.AlrMasked);
  EXPECT_FALSE(d.AlertOpen);
  EXPECT_EQ(d.AlertDlg, nullptr);
  const std::string action = plat::cp1251_to_utf8(jtest::file_bytes(log_dir() / ("ActionLog_" + today() + ".action")));
  EXPECT_NE(action.find("\tКВ-3У Центр\tПодтверждена авария на блоке\r\n"), std::string::npos) << action;

  // A pop-up still open when its owner goes away does not report to it any more.
  d.AlrMasked = false;
  desk.AlertMsg(11, "left open");
  pump(50);
  EXPECT_EQ(popups->open().size(), 1u);
  popups.reset();
  desk.SetPopups(nullptr);
  pump(50);
}

TEST_F(AlarmGui, BlinkTimerHandsItsNodesToTheMap) {
  node(3, "A", NK_3U, "10.0.0.3", "G").State = DS_ALARM;
  node(4, "B", NK_3U, "10.0.0.4", "G").State = DS_NORMA;
  std::vector<int> repainted;
  AlertTimer timer(desk, [&](const std::vector<int>& nodes) { repainted = nodes; });
  timer.Enable();
  timer.Enable();  // the tick enables it every second; it keeps its interval
  EXPECT_TRUE(timer.IsRunning());
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (repainted.empty() && std::chrono::steady_clock::now() < end) pump(20);
  EXPECT_EQ(repainted, (std::vector<int>{3}));
  EXPECT_FALSE(timer.IsRunning());  // switches itself off
  EXPECT_TRUE(desk.PlateWhite(3));
  EXPECT_EQ(DEVS[3].State, DS_INIT);
}

TEST(AlarmGuiLifetime, ViewOutlivingItsDeskIsDestroyedSafely) {
  if (!g_display) GTEST_SKIP() << "no display";
  // As in a main window: the desk is a member, the grid view a child destroyed later.
  jtest::FakeHost host;
  auto* frame = new wxFrame(nullptr, wxID_ANY, "t");
  auto journals = std::make_unique<Journals>(host);
  auto desk = std::make_unique<AlarmDesk>(host, *journals);
  auto* view = new AlarmGridView(frame, *desk);
  desk->WriteAlarmGrid_raw("t", "Норма", "-", false, "e", "", "-", "-", "-");
  view->SyncNow();
  EXPECT_EQ(view->GetNumberRows(), 2);
  desk.reset();
  journals.reset();
  delete frame;  // destroys the view
  SUCCEED();
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  wxApp::SetInstance(new wxApp());
  g_display = wxEntryStart(argc, argv);
  if (g_display) wxTheApp->CallOnInit();
  const int rc = RUN_ALL_TESTS();
  if (g_display) wxEntryCleanup();
  return rc;
}
