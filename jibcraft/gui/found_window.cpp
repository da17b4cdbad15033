/*
 * Shows the core's list of found modules in a grid and passes row choices back to the core. The
 * grid's table holds no copy of the data: it reads the core's list on demand, so a change becomes
 * visible only after Sync has told the grid the new row count and redrawn it. A chosen row goes
 * through ChooseRow to the core and then to the main window's Sync, which in turn calls Sync here.
 * The core also decides whether the window is visible.
 */
#include "found_window.h"

#include "main_form.h"
#include "main_window.h"

namespace jibgui {

namespace {

const wxColour kTitleColour(166, 202, 244);  // $F4CAA6
const wxColour kCellColour(194, 220, 245);   // $F5DCC2

// The list of the core as the grid's table: one row per module, the title row as the
// column labels. Cells can be edited (so their text can be selected and copied), but a
// value set is never kept.
class FoundTable final : public wxGridTableBase {
 public:
  explicit FoundTable(jib::TMainForm& core) : core_(core) {}
  int GetNumberRows() override { return core_.found.FoundCount; }
  int GetNumberCols() override { return 4; }
  // Row 0 of the core's list holds the titles, so grid row 0 is the core's row 1.
  wxString GetValue(int row, int col) override { return W(core_.found.CellText(row + 1, col)); }
  void SetValue(int, int, const wxString&) override {}
  wxString GetColLabelValue(int col) override { return W(core_.found.CellText(0, col)); }
  bool CanHaveAttributes() override { return true; }
  wxGridCellAttr* GetAttr(int row, int, wxGridCellAttr::wxAttrKind) override {
    // A new object for each call, because the grid releases the reference it gets.
    auto* attr = new wxGridCellAttr;
    if (row + 1 == core_.found.SelectedRow) {
      attr->SetBackgroundColour(wxColour(0, 0, 128));  // navy
      attr->SetTextColour(*wxWHITE);
    } else {
      attr->SetBackgroundColour(kCellColour);
      attr->SetTextColour(*wxBLACK);
    }
    attr->SetAlignment(wxALIGN_LEFT, wxALIGN_TOP);
    return attr;
  }

 private:
  jib::TMainForm& core_;
};

}  // namespace

FoundWindow::FoundWindow(MainWindow* main)
    : wxDialog(main, wxID_ANY, W("Найденные устройства"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE),
      main_(main),
      core_(main->core()) {
  auto* s = new wxBoxSizer(wxVERTICAL);
  tabDEV = new wxGrid(this, wxID_ANY, wxDefaultPosition, wxSize(26 + 91 + 124 + 47 + 20, 200));
  // True hands the table to the grid, which deletes it.
  tabDEV->SetTable(new FoundTable(core_), true, wxGrid::wxGridSelectRows);
  tabDEV->SetRowLabelSize(0);
  tabDEV->SetColLabelSize(20);
  tabDEV->SetDefaultRowSize(20, true);
  const int widths[4] = {26, 91, 124, 47};
  for (int c = 0; c < 4; ++c) tabDEV->SetColSize(c, widths[c]);
  tabDEV->SetLabelBackgroundColour(kTitleColour);
  tabDEV->SetLabelTextColour(*wxBLACK);
  tabDEV->SetColLabelAlignment(wxALIGN_LEFT, wxALIGN_CENTER);
  tabDEV->SetDefaultCellBackgroundColour(kCellColour);
  tabDEV->EnableGridLines(true);
  tabDEV->DisableDragRowSize();
  tabDEV->DisableDragColSize();
  // Hides the frame around the current cell; the chosen row is marked by the colours from GetAttr
  // instead.
  tabDEV->SetCellHighlightPenWidth(0);
  s->Add(tabDEV, 1, wxEXPAND | wxALL, 4);

  auto* bottom = new wxBoxSizer(wxHORIZONTAL);
  LabFinded = new wxStaticText(this, wxID_ANY, W("Обнаружено:"));
  ButOK = new wxButton(this, wxID_ANY, W("Закрыть"));
  bottom->Add(LabFinded, 1, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
  bottom->Add(ButOK, 0, wxALL, 4);
  s->Add(bottom, 0, wxEXPAND);
  SetSizerAndFit(s);

  tabDEV->Bind(wxEVT_GRID_SELECT_CELL, &FoundWindow::OnSelect, this);
  tabDEV->Bind(wxEVT_GRID_CELL_LEFT_CLICK, &FoundWindow::OnClick, this);
  // Refuses the edited value before it is stored, so a cell goes back to the core's text.
  tabDEV->Bind(wxEVT_GRID_CELL_CHANGING, [](wxGridEvent& e) { e.Veto(); });
  ButOK->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    core_.ButOKClick();
    Sync();
  });
  Bind(wxEVT_CLOSE_WINDOW, &FoundWindow::OnClose, this);
}

void FoundWindow::Sync() {
  // Moving the grid cursor below sends a select event; the flag keeps OnSelect from taking it for
  // a choice by the user and loading the module again.
  updating_ = true;
  const int rows = core_.found.FoundCount;
  if (rows != rows_shown_) {
    // Tell the grid how many rows the table has now.
    if (rows > rows_shown_) {
      wxGridTableMessage msg(tabDEV->GetTable(), wxGRIDTABLE_NOTIFY_ROWS_APPENDED, rows - rows_shown_);
      tabDEV->ProcessTableMessage(msg);
    } else {
      // Which rows are reported as deleted does not matter, since the texts are read anew; only
      // the count must match. Going from 5 rows to 2 reports 3 rows deleted from row 0.
      wxGridTableMessage msg(tabDEV->GetTable(), wxGRIDTABLE_NOTIFY_ROWS_DELETED, 0, rows_shown_ - rows);
      tabDEV->ProcessTableMessage(msg);
    }
    rows_shown_ = rows;
  }
  // SelectedRow counts from 1 and the grid from 0. A value outside the list moves no cursor.
  if (core_.found.SelectedRow >= 1 && core_.found.SelectedRow <= rows &&
      tabDEV->GetGridCursorRow() != core_.found.SelectedRow - 1)
    tabDEV->SetGridCursor(core_.found.SelectedRow - 1, 0);
  tabDEV->ForceRefresh();
  LabFinded->SetLabel(W(core_.found.LabFinded()));

  if (core_.found.Visible && !IsShown()) {
    if (core_.found.PlaceNow) {
      Move(main_->GetPosition() + wxPoint(100, 150));
      // The request to place the window is used up here, so a later show keeps the position the
      // user gave it.
      core_.found.PlaceNow = false;
    }
    Show();
  } else if (!core_.found.Visible && IsShown()) {
    Hide();
  }
  updating_ = false;
}

void FoundWindow::ChooseRow(int row) {
  core_.tabDEVClick(row);
  // Refreshes both windows, because MainWindow::Sync ends with this window's Sync.
  main_->Sync();
}

void FoundWindow::OnSelect(wxGridEvent& e) {
  e.Skip();
  if (updating_) return;
  ChooseRow(e.GetRow() + 1);
}

void FoundWindow::OnClick(wxGridEvent& e) {
  // Lets the grid do its own click handling. A click on another row is left to OnSelect, which
  // follows when the cursor moves.
  e.Skip();
  // a click on the row already chosen loads it again
  if (e.GetRow() + 1 == core_.found.SelectedRow) ChooseRow(e.GetRow() + 1);
}

void FoundWindow::OnClose(wxCloseEvent& e) {
  // A close by the user counts as the close button: the core marks the list as not visible and
  // Sync hides the window, which stays ready for the next search. A close that cannot be refused
  // destroys it.
  if (e.CanVeto()) {
    e.Veto();
    core_.ButOKClick();
    Sync();
    return;
  }
  Destroy();
}

}  // namespace jibgui
