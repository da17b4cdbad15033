#include "alarm_grid_view.h"

#include <wx/dc.h>
#include <wx/dcclient.h>

#include <algorithm>
#include <cmath>

#include "station_settings.h"
#include "wx_text.h"

namespace alarmgui {

namespace {

wxColour to_wx(uint32_t rgb) { return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// White cell, text in the row's colour at the cell's top left corner without margin.
class AlarmCellRenderer : public wxGridCellStringRenderer {
 public:
  explicit AlarmCellRenderer(const journals::AlarmGridModel& model) : model_(model) {}
  void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
            bool /*isSelected*/) override {
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(rect);
    const std::string_view text = model_.Cell(std::size_t(row), col);
    if (text.empty()) return;
    dc.SetFont(attr.GetFont());
    dc.SetTextForeground(to_wx(journals::RowColourRGB(model_.Colour(std::size_t(row)))));
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    wxDCClipper clip(dc, rect);
    dc.DrawText(ToWx(text), rect.x, rect.y);
    (void)grid;
  }
  wxGridCellRenderer* Clone() const override { return new AlarmCellRenderer(model_); }

 private:
  const journals::AlarmGridModel& model_;
};

}  // namespace

wxString AlarmGridTable::GetValue(int row, int col) {
  return ToWx(model_.Cell(std::size_t(row), col));
}

wxString AlarmGridTable::GetColLabelValue(int col) {
  if (col < 0 || col >= journals::kAlarmColumns) return {};
  return wxString::FromUTF8(journals::ALARM_GRID_CAPTIONS[std::size_t(col)]);
}

void AlarmGridTable::Sync() {
  wxGrid* grid = GetView();
  const int want = int(model_.GridRows());
  if (!grid) {
    shown_ = want;
    generation_ = model_.generation();
    return;
  }
  if (generation_ != model_.generation()) {
    // Cleared (and maybe refilled): the grid starts again from the model.
    generation_ = model_.generation();
    const int old = shown_;
    shown_ = 0;
    if (old > 0) {
      wxGridTableMessage del(this, wxGRIDTABLE_NOTIFY_ROWS_DELETED, 0, old);
      grid->ProcessTableMessage(del);
    }
    shown_ = want;
    wxGridTableMessage add(this, wxGRIDTABLE_NOTIFY_ROWS_APPENDED, want);
    grid->ProcessTableMessage(add);
    return;
  }
  if (want > shown_) {
    // New events are always at the top.
    const int added = want - shown_;
    shown_ = want;
    wxGridTableMessage ins(this, wxGRIDTABLE_NOTIFY_ROWS_INSERTED, 0, added);
    grid->ProcessTableMessage(ins);
  }
}

AlarmGridView::AlarmGridView(wxWindow* parent, journals::AlarmDesk& desk, wxWindowID id)
    : wxGrid(parent, id, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxVSCROLL),
      desk_(desk),
      table_(new AlarmGridTable(desk.grid())),
      alive_(std::make_shared<bool>(true)),
      model_life_(desk.grid().lifetime()) {
  table_->Sync();
  SetTable(table_, true, wxGridSelectRows);
  SetRowLabelSize(0);
  EnableEditing(false);
  EnableGridLines(false);
  EnableDragColSize(true);
  EnableDragRowSize(false);
  SetDefaultRowSize(journals::kAlarmGridRowHeight, true);
  SetColLabelAlignment(wxALIGN_LEFT, wxALIGN_CENTRE);
  SetDefaultRenderer(new AlarmCellRenderer(desk.grid()));
  SetCellHighlightPenWidth(0);
  SetCellHighlightROPenWidth(0);
  for (int c = 0; c < journals::kAlarmColumns; ++c) {
    base_[std::size_t(c)] = journals::ALARM_GRID_WIDTHS[std::size_t(c)];
    SetColSize(c, base_[std::size_t(c)]);
  }
  ReSize_AlarmGrid(FONTS[3].Size);
  GetGridWindow()->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    e.Skip();
    FitColumns();
  });
  // A column the user sizes keeps that width; the last one goes on taking the rest.
  Bind(wxEVT_GRID_COL_SIZE, [this](wxGridSizeEvent& e) {
    e.Skip();
    const int c = e.GetRowOrCol();
    if (c >= 0 && c < journals::kAlarmColumns - 1) base_[std::size_t(c)] = std::max(GetColSize(c), min_[std::size_t(c)]);
    FitColumns();
  });

  std::weak_ptr<bool> alive = alive_;
  desk.grid().SetListener([this, alive](std::size_t, bool) {
    if (sync_pending_) return;
    sync_pending_ = true;
    CallAfter([this, alive] {
      if (alive.expired()) return;
      SyncNow();
    });
  });
  Bind(wxEVT_GRID_CELL_LEFT_DCLICK, &AlarmGridView::OnDoubleClick, this);
}

AlarmGridView::~AlarmGridView() {
  alive_.reset();
  // The main window may have destroyed the desk (a member) before its child windows.
  if (!model_life_.expired()) desk_.grid().SetListener(nullptr);
}

void AlarmGridView::SyncNow() {
  sync_pending_ = false;
  table_->Sync();
}

void AlarmGridView::ReSize_AlarmGrid(int main_font_size) {
  wxFont f = GetDefaultCellFont();
  f.SetPointSize(main_font_size);
  SetDefaultCellFont(f);
  SetDefaultRowSize(main_font_size + 10, true);
  // The level and time columns are never narrower than their texts in this font (the
  // platform's fonts are wider than the ones the default widths were made for).
  // Every column is at least as wide as its caption; the level and time columns as their
  // texts (the platform's fonts are wider than the ones the default widths were made for).
  wxClientDC dc(GetGridWindow());
  wxClientDC label_dc(GetGridColLabelWindow());
  dc.SetFont(f);
  label_dc.SetFont(GetLabelFont());
  for (int c = 0; c < journals::kAlarmColumns; ++c)
    min_[std::size_t(c)] = label_dc.GetTextExtent(GetColLabelValue(c)).x + kCaptionMargin;
  min_[journals::COL_LEVEL] =
      std::max(min_[journals::COL_LEVEL], dc.GetTextExtent(wxString::FromUTF8("Несрочно")).x + 6);
  min_[journals::COL_TIME] = std::max(min_[journals::COL_TIME], dc.GetTextExtent("00.00.0000 00:00:00").x + 6);
  min_[journals::COL_ADDRESS] = std::max(min_[journals::COL_ADDRESS], dc.GetTextExtent("000.000.000.000").x + 6);
  for (int c = 0; c < journals::kAlarmColumns; ++c)
    base_[std::size_t(c)] = std::max(base_[std::size_t(c)], min_[std::size_t(c)]);
  FitColumns();
  ForceRefresh();
}

void AlarmGridView::FitColumns() {
  constexpr int last = journals::kAlarmColumns - 1;
  const int avail = GetGridWindow()->GetClientSize().x;
  if (avail <= 0) return;
  // The alarm text wants a quarter of the width at least; the other columns give way down
  // to their captions (the address column to an address) when the grid is narrower than
  // their usual widths leave for it.
  const int want_last = std::max(min_[last], avail / 4);
  int others = 0, slack = 0;
  for (int c = 0; c < last; ++c) {
    others += base_[std::size_t(c)];
    slack += base_[std::size_t(c)] - min_[std::size_t(c)];
  }
  const int need = std::max(0, others + want_last - avail);
  const double give = slack > 0 ? std::min(1.0, double(need) / slack) : 0.0;
  int used = 0;
  BeginBatch();
  for (int c = 0; c < last; ++c) {
    const int b = base_[std::size_t(c)];
    const int w = b - int(std::ceil((b - min_[std::size_t(c)]) * give));
    if (GetColSize(c) != w) SetColSize(c, w);
    used += w;
  }
  const int w_last = std::max(min_[last], avail - used);
  if (GetColSize(last) != w_last) SetColSize(last, w_last);
  EndBatch();
}

uint32_t AlarmGridView::RowTextColour(int row) const {
  return journals::RowColourRGB(desk_.grid().Colour(std::size_t(row)));
}

void AlarmGridView::OnDoubleClick(wxGridEvent& e) {
  SyncNow();
  const int row = e.GetRow() >= 0 ? e.GetRow() : GetGridCursorRow();
  if (row < 0) return;
  const int node = desk_.AlarmGridDblClick(std::size_t(row));
  if (on_node_opened) on_node_opened(node);
}

}  // namespace alarmgui
