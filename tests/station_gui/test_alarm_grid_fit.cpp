// The alarm grid and the status bar of the main window at its default size and
// maximised: the alarm text column lies inside the grid and holds its text, every
// caption and status field is whole. Widths are compared with text measured in the
// fonts the window really uses, so the test holds whatever fonts are installed.
#include <wx/dcclient.h>

#include "gui_support.h"

namespace gui_test {
namespace {

class AlarmGridFitTest : public MainWindowTest {
 protected:
  int Extent(wxWindow* w, const wxFont& font, const wxString& text) {
    wxClientDC dc(w);
    dc.SetFont(font);
    return dc.GetTextExtent(text).x;
  }
  void CheckFits(const std::string& size) {
    alarmgui::AlarmGridView* g = f->AlarmGrid;
    g->SyncNow();
    pump(200);
    const int visible = g->GetGridWindow()->GetClientSize().x;
    int right = 0;
    for (int c = 0; c < journals::kAlarmColumns; ++c) {
      right += g->GetColSize(c);
      EXPECT_GE(g->GetColSize(c), Extent(g->GetGridColLabelWindow(), g->GetLabelFont(), g->GetColLabelValue(c)) + 4)
          << size << ": caption " << U(g->GetColLabelValue(c));
    }
    EXPECT_LE(right, visible) << size << ": the last column ends beyond the grid";
    const int last = journals::kAlarmColumns - 1;
    EXPECT_GE(g->GetColSize(last), Extent(g->GetGridWindow(), g->GetDefaultCellFont(), W(kText)))
        << size << ": the alarm text is cut";
    EXPECT_GE(g->GetColSize(journals::COL_ADDRESS),
              Extent(g->GetGridWindow(), g->GetDefaultCellFont(), g->GetCellValue(0, journals::COL_ADDRESS)))
        << size;
    EXPECT_GE(g->GetColSize(journals::COL_TIME),
              Extent(g->GetGridWindow(), g->GetDefaultCellFont(), g->GetCellValue(0, journals::COL_TIME)))
        << size;
    // The status fields: the user's name whole, at the window's right edge.
    wxStatusBar* bar = f->GetStatusBar();
    bar->Refresh();
    bar->Update();
    pump(100);
    for (int i = 0; i < bar->GetFieldsCount(); ++i) {
      wxRect r;
      ASSERT_TRUE(bar->GetFieldRect(i, r));
      if (i != 4) {
        EXPECT_GE(r.width, Extent(bar, bar->GetFont(), bar->GetStatusText(i))) << size << ": field " << i;
      }
      EXPECT_FALSE(bar->GetField(i).IsEllipsized()) << size << ": field " << i << " " << U(bar->GetStatusText(i));
      EXPECT_LE(r.GetRight(), bar->GetClientSize().x) << size << ": field " << i;
    }
  }
  static constexpr const char* kText = "Напряжение отсутствует на вводе";
};

TEST_F(AlarmGridFitTest, AlarmTextAndCaptionsWholeAtTheDefaultSizeAndMaximised) {
  f->SplitterBot->SetSashPosition(f->SplitterBot->GetClientSize().y - 130);
  f->desk().WriteAlarmGrid_raw("17.12.2026 21:13:34", "Несрочно", "Линейные блоки", false, kText, "Поток 2",
                               "[22] VQ-220-KRT", "Блок 2U", "127.0.0.210");
  f->TimerRefreshTimer();  // the status bar: "Администратор" and the rest
  ASSERT_EQ(U(f->GetStatusBar()->GetStatusText(5)), "Администратор");
  f->SetSize(997, 735);
  pump(300);
  CheckFits("default size");
  const int last_default = f->AlarmGrid->GetColSize(journals::kAlarmColumns - 1);
  f->SetSize(1280, 1000);  // as maximised (without a window manager Maximize does nothing)
  pump(500);
  CheckFits("maximised");
  EXPECT_GT(f->AlarmGrid->GetColSize(journals::kAlarmColumns - 1), last_default);
  // A column the user widens keeps its width; the alarm text still fits.
  f->SetSize(997, 735);
  pump(300);
  const int node_col = 4;
  f->AlarmGrid->SetColSize(node_col, f->AlarmGrid->GetColSize(node_col) + 40);
  wxGridSizeEvent drag(f->AlarmGrid->GetId(), wxEVT_GRID_COL_SIZE, f->AlarmGrid, node_col);
  f->AlarmGrid->GetEventHandler()->ProcessEvent(drag);
  pump(100);
  CheckFits("after a column was widened");
}

}  // namespace
}  // namespace gui_test
