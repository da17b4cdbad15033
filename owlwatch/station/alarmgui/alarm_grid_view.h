// The alarm grid of the main window: a wxGrid over the alarm desk's row model. The
// grid holds no rows of its own; it shows the model's rows (newest first, one empty
// row below them) with its eight column captions, no grid lines, whole-row selection
// and user-sizable columns, and colours each row's text by its level: "Авария"
// maroon, "Несрочно" olive, "Норма" green, the empty row black, all on white.
// A double click on a row selects and opens its node.
#pragma once

#include <wx/grid.h>

#include <array>
#include <cstdint>
#include <functional>

#include "alarm_desk.h"

namespace alarmgui {

class AlarmGridTable : public wxGridTableBase {
 public:
  explicit AlarmGridTable(journals::AlarmGridModel& model) : model_(model) {}
  int GetNumberRows() override { return shown_; }
  int GetNumberCols() override { return journals::kAlarmColumns; }
  wxString GetValue(int row, int col) override;
  void SetValue(int, int, const wxString&) override {}
  bool IsEmptyCell(int row, int col) override { return model_.Cell(std::size_t(row), col).empty(); }
  wxString GetColLabelValue(int col) override;

  // Tells the grid about rows the model gained or lost since the last call.
  void Sync();

 private:
  journals::AlarmGridModel& model_;
  int shown_ = 1;                  // rows the grid knows about
  uint64_t generation_ = 0;
};

class AlarmGridView : public wxGrid {
 public:
  AlarmGridView(wxWindow* parent, journals::AlarmDesk& desk, wxWindowID id = wxID_ANY);
  ~AlarmGridView() override;

  // Follows the model now (otherwise it does on the next idle pass).
  void SyncNow();
  // The main font's size: cell font size, row height size + 10. The view starts with
  // the size of the settings (FONTS[3]). No column is narrower than its caption, the
  // level and time columns than their texts.
  void ReSize_AlarmGrid(int main_font_size);
  // The last column ("Авария") takes the width the others leave, and at least a quarter
  // of the grid: the others give way down to their captions when the grid is narrow.
  void FitColumns();
  // 0xRRGGBB of the text of grid row r as drawn.
  uint32_t RowTextColour(int row) const;
  // A double click has selected the node of a row (0: none found): its window opens.
  std::function<void(int node)> on_node_opened;

 private:
  void OnDoubleClick(wxGridEvent& e);
  journals::AlarmDesk& desk_;
  AlarmGridTable* table_;
  bool sync_pending_ = false;
  static constexpr int kCaptionMargin = 14;
  std::array<int, journals::kAlarmColumns> base_{};  // widths when there is room (user's, or default)
  std::array<int, journals::kAlarmColumns> min_{};   // never narrower than this
  std::shared_ptr<bool> alive_;
  std::weak_ptr<const void> model_life_;
};

}  // namespace alarmgui
