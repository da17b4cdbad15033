/*
 * Shows a filtered table of device parameters in a virtual grid, with four check lists choosing
 * the rows. A click goes to the model's cascade, SyncBoxes copies the resulting lists back,
 * Rebuild makes the rows, and RowsChanged tells the grid how their number has changed. Cell texts
 * are not stored in the grid: Table asks the model when a cell is painted, so the tick has to
 * force a repaint to show new values. Column widths are fitted to the rows in view.
 */
#include "stat_form.h"

#include <wx/sizer.h>
#include <wx/utils.h>
#include <wx/statbox.h>

#include "ui_dialogs.h"
#include "wx_text_measure.h"

using stattable::CheckCascade;
using stattable::StatTableModel;

// The grid's view of the model: cells are read when painted.
class TFStat::Table : public wxGridTableBase {
 public:
  explicit Table(const StatTableModel& m) : m_(m) {}
  int GetNumberRows() override { return int(m_.Rows()); }
  int GetNumberCols() override { return StatTableModel::kCols; }
  wxString GetValue(int row, int col) override { return W(m_.Cell(row, col)); }
  void SetValue(int, int, const wxString&) override {}
  wxString GetColLabelValue(int col) override {
    return col >= 0 && col < StatTableModel::kCols ? W(StatTableModel::kHeader[std::size_t(col)]) : wxString();
  }
  bool IsEmptyCell(int row, int col) override { return m_.Cell(row, col).empty(); }

 private:
  const StatTableModel& m_;
};

TFStat::TFStat(wxWindow* parent)
    : wxFrame(parent, wxID_ANY, W("Текущие параметры устройств"), wxDefaultPosition, wxSize(900, 600),
              wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT) {
  SetMinSize(wxSize(640, 275));
  auto* panel = new wxPanel(this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  BuildParamsPanel(panel, sizer);

  TabPar = new wxGrid(panel, wxID_ANY);
  table_ = new Table(model_);
  // The grid owns and deletes the table because of the true argument; table_ is kept just to
  // address the row messages in RowsChanged.
  TabPar->SetTable(table_, true, wxGrid::wxGridSelectRows);
  TabPar->SetRowLabelSize(0);
  TabPar->SetDefaultRowSize(18);
  TabPar->SetColLabelSize(20);
  TabPar->SetLabelBackgroundColour(wxColour(166, 202, 240));  // sky blue
  TabPar->EnableEditing(false);
  TabPar->EnableDragRowSize(false);
  TabPar->DisableCellEditControl();
  sizer->Add(TabPar, 1, wxEXPAND);
  panel->SetSizer(sizer);
  CentreOnParent();
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
    // An ordinary close is vetoed and turned into hiding, so the window can be shown again. A
    // close that cannot be vetoed is passed on and destroys the frame.
    if (e.CanVeto()) {
      e.Veto();
      FormClose();
    } else {
      e.Skip();
    }
  });
  // Scrolling brings other rows into view: their values decide the fitted columns.
  TabPar->GetGridWindow()->Bind(wxEVT_SCROLLWIN_THUMBRELEASE, [this](wxScrollWinEvent& e) {
    // The fit is put off until the grid has handled the scroll; run at once, it would measure the
    // rows of the old position.
    e.Skip();
    CallAfter([this] { FitColumns(); });
  });
}

TFStat::~TFStat() = default;

void TFStat::BuildParamsPanel(wxWindow* parent, wxSizer* sizer) {
  auto* box = new wxStaticBoxSizer(wxHORIZONTAL, parent, W("Параметры"));
  wxWindow* b = box->GetStaticBox();
  for (int i = 0; i < 4; ++i) {
    auto* list = new wxCheckListBox(b, wxID_ANY, wxDefaultPosition, wxSize(-1, 150));
    list->Bind(wxEVT_CHECKLISTBOX, [this, i, list](wxCommandEvent& e) {
      const int item = e.GetInt();
      ClickCheck(i, item, list->IsChecked(unsigned(item)));
    });
    box->Add(list, 1, wxEXPAND | wxALL, 2);
    (i == 0 ? ChLBGrs : i == 1 ? ChLBIPs : i == 2 ? ChLBBrd : ChLBPar) = list;
  }
  LabFil = new wxStaticText(b, wxID_ANY, "");
  LabFil->Hide();
  sizer->Add(box, 0, wxEXPAND);
}

// The cascade opens before the boxes and rows are built from it, and the window is shown before
// StatTab_Refresh, which returns at once while hidden.
void TFStat::FormShow() {
  wxBusyCursor busy;  // a full map takes a moment to list
  model_.cascade().Open();
  SyncBoxes(0);
  model_.Rebuild();
  RowsChanged();
  if (!IsShown()) Show();
  Raise();
  StatTab_Refresh();
}

// The rows are rebuilt after the cascade is closed and the grid is told of it, so its row count
// keeps matching the model while the window is hidden.
void TFStat::FormClose() {
  model_.cascade().Close();
  model_.Rebuild();
  RowsChanged();
  for (wxCheckListBox* b : boxes()) b->Clear();
  Hide();
}

void TFStat::ClickCheck(int box, int item, bool ticked) {
  wxBusyCursor busy;
  model_.cascade().Click(box, item, ticked);
  // The clicked box keeps its items (and its scroll place); the ones after it are new.
  SyncBoxes(box);
  model_.Rebuild();
  RowsChanged();
  StatTab_Refresh();
}

void TFStat::SyncBoxes(int from) {
  const CheckCascade& c = model_.cascade();
  for (int b = std::max(from, 0); b < 4; ++b) {
    wxCheckListBox* list = boxes()[std::size_t(b)];
    const stattable::CheckList& l = c.List(b);
    if (b != from || int(list->GetCount()) != l.Count()) {
      wxArrayString items;
      items.reserve(std::size_t(l.Count()));
      for (int i = 0; i < l.Count(); ++i) items.push_back(W(l.Text(i)));
      list->Freeze();
      list->Set(items);
      list->Thaw();
    }
    for (int i = 0; i < l.Count(); ++i)
      if (list->IsChecked(unsigned(i)) != l.Ticked(i)) list->Check(unsigned(i), l.Ticked(i));
  }
  LabFil->SetLabel(W(c.FilterText()));
}

// The grid keeps its own row count and learns of changes only by messages. From 50 rows to 30 it
// is told that 20 rows were deleted at position 30; from 30 to 50, that 20 were appended. An equal
// count needs no message, as the contents are read again on repaint. shown_rows_ must be updated
// after each message, or the next difference would be wrong.
void TFStat::RowsChanged() {
  const long now = model_.Rows();
  if (now == shown_rows_) return;
  TabPar->BeginBatch();
  if (now > shown_rows_) {
    wxGridTableMessage msg(table_, wxGRIDTABLE_NOTIFY_ROWS_APPENDED, int(now - shown_rows_));
    TabPar->ProcessTableMessage(msg);
  } else {
    wxGridTableMessage msg(table_, wxGRIDTABLE_NOTIFY_ROWS_DELETED, int(now), int(shown_rows_ - now));
    TabPar->ProcessTableMessage(msg);
  }
  TabPar->EndBatch();
  shown_rows_ = now;
}

void TFStat::FitColumns() {
  if (!IsShown()) return;
  const wxWindow* gw = TabPar->GetGridWindow();
  int top = 0;
  TabPar->CalcUnscrolledPosition(0, 0, nullptr, &top);
  const long first = std::max(0, TabPar->YToRow(top, true));
  // The range reaches one row beyond the full rows in view, to take in a partly visible one: a
  // height of 360 with rows of 18 gives first + 21. The inner max prevents division by zero.
  const long last = first + gw->GetClientSize().y / std::max(1, TabPar->GetDefaultRowSize()) + 1;
  const WxTextMeasure measure(TabPar, TabPar->GetDefaultCellFont());
  const WxTextMeasure header(TabPar, TabPar->GetLabelFont());
  const auto widths = model_.Widths(measure, header, first, last);
  bool changed = false;
  for (int c = 0; c < StatTableModel::kCols; ++c)
    if (TabPar->GetColSize(c) != widths[std::size_t(c)]) {
      if (!changed) TabPar->BeginBatch();
      changed = true;
      TabPar->SetColSize(c, widths[std::size_t(c)]);
    }
  if (changed) TabPar->EndBatch();
}

void TFStat::StatTab_Refresh() {
  if (!IsShown()) return;
  if (model_.Tick()) RowsChanged();
  FitColumns();
  TabPar->ForceRefresh();
}
