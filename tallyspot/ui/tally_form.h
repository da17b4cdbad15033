// The journal viewer's window.
#pragma once

#include <wx/odcombo.h>
#include <wx/dateevt.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/grid.h>
#include <wx/sizer.h>
#include <wx/timectrl.h>
#include <wx/timer.h>
#include <wx/toolbar.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "core/grid_model.h"
#include "core/journal.h"
#include "wxui/date_picker.h"

extern const char* const kTallyspotTitle;    // application title
extern const char* const kTallyspotCaption;  // window caption

class JournalTable;

class TTallyspotForm : public wxFrame {
 public:
  explicit TTallyspotForm(std::filesystem::path program_dir);
  ~TTallyspotForm() override;

  enum { ID_OPEN = wxID_HIGHEST + 1, ID_SHOW_OLIVE, ID_EXIT };

  // Reads a journal off the main thread; the grid is filled once the reading is done.
  // Ignored while another reading is under way.
  void OpenLog(const std::filesystem::path& path);
  bool reading() const { return job_ != nullptr; }
  // Rebuilds the grid from the records in memory with the current filters.
  void StartTimeChange();
  // Switches "Показывать неважные аварии" as a click on it does.
  void ShowOliveClick();
  bool show_olive() const { return show_olive_; }
  wxString status_text(int field) const;
  // Sizes the status bar's panes to the file name and, after a reading that left damaged
  // lines out, adds the pane that says so.
  void fit_status_panes();
  // "Пропущено строк с ошибкой: ..." while the journal on show lost lines, else empty.
  const wxString& skipped_notice() const { return skipped_notice_; }
  void StringGridDrawCell(wxDC& dc, const wxRect& rect, int row, int col);

  const tally::Journal* journal() const { return journal_.get(); }
  const std::vector<uint32_t>& rows() const { return rows_; }
  std::size_t data_rows() const { return rows_.size(); }
  std::filesystem::path CUR_FILE;

  // Shows a failure to the user; a message box unless replaced (tests record it).
  std::function<void(const wxString&)> show_error;
  // How files are read (tests use one thread to keep a reading under way).
  tally::ReadOptions read_options;

  wxTimePickerCtrl* StartTime = nullptr;
  wxTimePickerCtrl* EndTime = nullptr;
  plat::DatePicker* StartDate = nullptr;
  plat::DatePicker* EndDate = nullptr;
  wxOwnerDrawnComboBox* GroupCB = nullptr;
  wxOwnerDrawnComboBox* NameCB = nullptr;
  wxOwnerDrawnComboBox* PortCB = nullptr;
  wxOwnerDrawnComboBox* UserCB = nullptr;
  wxOwnerDrawnComboBox* ActCB = nullptr;
  wxOwnerDrawnComboBox* GroupCB2 = nullptr;
  wxOwnerDrawnComboBox* NameCb2 = nullptr;
  wxOwnerDrawnComboBox* PortCB2 = nullptr;
  wxOwnerDrawnComboBox* ParamCB = nullptr;
  wxGrid* StringGrid = nullptr;
  wxGauge* ProgressBar = nullptr;
  wxToolBar* Menu = nullptr;
  wxPanel* Body = nullptr;  // everything between the menu and the status bar
  wxPanel* FilterPanel = nullptr;
  wxPanel* NoFilterPanel = nullptr;
  wxPanel* AlarmFilterPanel = nullptr;
  wxPanel* ActionFilterPanel = nullptr;
  wxPanel* ParamFilterPanel = nullptr;
  wxStaticBoxSizer* DateBox = nullptr;

 private:
  struct ReadJob {
    tally::ReadProgress progress;
    tally::ReadResult result;
    tally::JournalKind kind = tally::JournalKind::None;
    std::atomic<bool> done{false};
    std::thread thread;
  };

  void build_controls();
  wxOwnerDrawnComboBox* add_filter_box(wxWindow* parent, wxSizer* sizer, const char* label);
  void OpenClick(wxCommandEvent&);
  void ExitMenuClick(wxCommandEvent&);
  void OnClose(wxCloseEvent& ev);
  void OnReadTimer(wxTimerEvent&);
  void OnFilterChange(wxEvent&);
  void finish_reading();
  void stop_reading();
  void set_busy(bool busy);
  void clear_journal();
  void show_journal();
  void show_filter_panel(wxPanel* panel, bool dates);
  void sync_grid_shape();
  void fit_columns();
  tally::Filters current_filters() const;
  std::vector<std::pair<wxOwnerDrawnComboBox*, int>> filter_boxes() const;
  void set_olive_image();

  std::filesystem::path program_dir_;
  std::unique_ptr<tally::Journal> journal_;
  std::vector<uint32_t> rows_;
  std::optional<tally::Filters> shown_filters_;
  JournalTable* table_ = nullptr;
  int grid_rows_ = 0, grid_cols_ = 0;
  std::unique_ptr<ReadJob> job_;
  wxTimer read_timer_;
  wxString skipped_notice_;
  bool updating_ = false;
  bool show_olive_ = true;
  wxBitmap olive_on_, olive_off_;
};
