/*
 * Shows one journal at a time in a grid below a row of filters, and reads it on a worker thread so
 * that the window keeps answering. OpenLog starts a ReadJob and a timer; the timer handler polls
 * the job and, once it is done, finish_reading takes the journal over and show_journal fills the
 * filter boxes. After that a filter change leads to StartTimeChange, which lists the passing
 * records in rows_. The grid draws straight from journal_ and rows_, so sync_grid_shape has to
 * tell it whenever their size changes.
 */
#include "tally_form.h"

#include <wx/artprov.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/display.h>
#include <wx/statusbr.h>

#include <algorithm>

#include "core/log_folder.h"
#include "text/cp1251.h"

const char* const kTallyspotTitle = "Tallyspot for KT71DSL-3U-OVERWARDEN";
const char* const kTallyspotCaption = "Tallyspot for KT71DSL-3U-OVERWARDEN v.1.5";

namespace {

// The length is passed along because a string_view need not end in a zero byte. Bytes that are not
// valid UTF-8 come out as an empty string.
wxString U(std::string_view s) { return wxString::FromUTF8(s.data(), s.size()); }

constexpr int kRowHeight = 19;
constexpr int kDefaultColWidth = 108;
constexpr int kFilterPanelHeight = 121;

const wxColour kOlive(128, 128, 0);
const wxColour kGreen(0, 128, 0);
const wxColour kMaroon(128, 0, 0);

wxColour text_colour(tally::TextColour c) {
  switch (c) {
    case tally::TextColour::Olive: return kOlive;
    case tally::TextColour::Green: return kGreen;
    case tally::TextColour::Maroon: return kMaroon;
    case tally::TextColour::Black: break;
  }
  return *wxBLACK;
}

// The check mark images of "Показывать неважные аварии".
wxBitmap check_image(bool checked) {
  wxBitmap bmp(16, 16);
  wxMemoryDC dc(bmp);
  dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
  dc.Clear();
  dc.SetPen(wxPen(wxColour(64, 64, 64)));
  dc.SetBrush(*wxWHITE_BRUSH);
  dc.DrawRectangle(2, 2, 12, 12);
  if (checked) {
    dc.SetPen(wxPen(*wxBLACK, 2));
    dc.DrawLine(4, 8, 7, 11);
    dc.DrawLine(7, 11, 12, 4);
  }
  // The bitmap is released from the DC before it is returned, since a bitmap still selected into a
  // DC must not be used elsewhere.
  dc.SelectObject(wxNullBitmap);
  return bmp;
}

wxBitmap art(const wxArtID& id) {
  wxBitmap bmp = wxArtProvider::GetBitmap(id, wxART_TOOLBAR, wxSize(16, 16));
  // The art provider may have no image for the id; a blank one in the button colour then keeps the
  // tool's place.
  if (!bmp.IsOk()) {
    bmp = wxBitmap(16, 16);
    wxMemoryDC dc(bmp);
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
  }
  return bmp;
}

}  // namespace

// The grid's rows are the records that pass the filters; nothing is copied.
class JournalTable : public wxGridTableBase {
 public:
  explicit JournalTable(TTallyspotForm* form) : form_(form) {}
  // Both counts are read live from the form, so they can change before the grid hears of it. The
  // grid keeps its own counts until sync_grid_shape sends it messages.
  int GetNumberRows() override { return int(form_->rows().size()); }
  int GetNumberCols() override { return form_->journal() ? form_->journal()->columns() : 0; }
  wxString GetValue(int row, int col) override {
    const tally::Journal* j = form_->journal();
    // The grid may still ask for a cell of its former shape after rows_ or the journal has
    // changed, so row and column are checked here and an outdated cell reads as empty.
    if (!j || row < 0 || std::size_t(row) >= form_->rows().size() || col < 0 || col >= j->columns()) return {};
    return U(tally::cell_text(*j, form_->rows()[std::size_t(row)], col));
  }
  void SetValue(int, int, const wxString&) override {}
  bool IsEmptyCell(int, int) override { return false; }
  wxString GetColLabelValue(int col) override {
    const tally::Journal* j = form_->journal();
    if (!j || col < 0 || col >= j->columns()) return {};
    return U(j->titles[std::size_t(col)]);
  }
  wxString GetRowLabelValue(int) override { return {}; }

 private:
  TTallyspotForm* form_;
};

// Hands the drawing of a cell back to the form, which knows the journal and its colours. The
// selection flag is not passed on, so a selected row is painted like the others.
class JournalCellRenderer : public wxGridCellRenderer {
 public:
  explicit JournalCellRenderer(TTallyspotForm* form) : form_(form) {}
  void Draw(wxGrid&, wxGridCellAttr&, wxDC& dc, const wxRect& rect, int row, int col, bool) override {
    form_->StringGridDrawCell(dc, rect, row, col);
  }
  wxSize GetBestSize(wxGrid& grid, wxGridCellAttr&, wxDC& dc, int row, int col) override {
    dc.SetFont(grid.GetDefaultCellFont());
    return dc.GetTextExtent(grid.GetCellValue(row, col));
  }
  // The grid owns the copy through its reference counting; only the form pointer is shared, so the
  // form has to outlive the grid, as it does being its ancestor window.
  wxGridCellRenderer* Clone() const override { return new JournalCellRenderer(form_); }

 private:
  TTallyspotForm* form_;
};

TTallyspotForm::TTallyspotForm(std::filesystem::path program_dir)
    : wxFrame(nullptr, wxID_ANY, kTallyspotCaption, wxDefaultPosition, wxSize(735, 510)),
      program_dir_(std::move(program_dir)),
      read_timer_(this) {
  // Set before the controls are built, so a handler is in place from the start; a caller may
  // assign another function to it later.
  show_error = [this](const wxString& text) {
    wxMessageBox(text, kTallyspotTitle, wxOK | wxICON_ERROR, this);
  };
  build_controls();
  SetMinSize(wxSize(680, 510));
  SetSize(wxSize(735, 510));
  Centre(wxBOTH);
  Bind(wxEVT_CLOSE_WINDOW, &TTallyspotForm::OnClose, this);
  // The timer sends its events to this frame, and binding by its id keeps events of other timers
  // out of OnReadTimer.
  Bind(wxEVT_TIMER, &TTallyspotForm::OnReadTimer, this, read_timer_.GetId());
  // The item is checked as designed; one click at start leaves it unchecked.
  ShowOliveClick();
}

// Covers a frame destroyed without a close event. The worker has to be joined before job_ goes,
// because destroying a std::thread that is still joinable ends the program. After OnClose this
// call finds no job and does nothing.
TTallyspotForm::~TTallyspotForm() { stop_reading(); }

// The generic combo box: its list is virtual, so a column with many thousands of distinct
// values fills it at once (the native one slows down with the square of the count).
wxOwnerDrawnComboBox* TTallyspotForm::add_filter_box(wxWindow* parent, wxSizer* sizer, const char* label) {
  sizer->Add(new wxStaticText(parent, wxID_ANY, U(label)), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
  auto* box = new wxOwnerDrawnComboBox(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(70, -1), 0, nullptr,
                             wxCB_DROPDOWN);
  box->SetPopupMinWidth(220);
  sizer->Add(box, 1, wxEXPAND | wxRIGHT, 6);
  // Both events are bound so that a pick from the list and typed text refilter alike. One action
  // may raise both; StartTimeChange then sees equal filters the second time and returns early.
  box->Bind(wxEVT_COMBOBOX, &TTallyspotForm::OnFilterChange, this);
  box->Bind(wxEVT_TEXT, &TTallyspotForm::OnFilterChange, this);
  return box;
}

// Builds the toolbar, the filter row, the grid, the gauge and the status bar, in that order from
// top to bottom. It runs once from the constructor, before a journal exists, and the other methods
// rely on the pointers set here being valid.
void TTallyspotForm::build_controls() {
  Menu = CreateToolBar(wxTB_HORIZONTAL | wxTB_TEXT | wxTB_HORZ_LAYOUT | wxTB_FLAT);
  // Both images have to exist before the tool is added; set_olive_image later only swaps between
  // them.
  olive_on_ = check_image(true);
  olive_off_ = check_image(false);
  Menu->AddTool(ID_OPEN, U("Открыть журнал"), art(wxART_FILE_OPEN));
  Menu->AddTool(ID_SHOW_OLIVE, U("Показывать неважные аварии"), olive_on_);
  Menu->AddTool(ID_EXIT, U("Выход"), art(wxART_QUIT));
  Menu->Realize();
  Bind(wxEVT_TOOL, &TTallyspotForm::OpenClick, this, ID_OPEN);
  Bind(wxEVT_TOOL, [this](wxCommandEvent&) { ShowOliveClick(); }, ID_SHOW_OLIVE);
  Bind(wxEVT_TOOL, &TTallyspotForm::ExitMenuClick, this, ID_EXIT);

  auto* top = new wxPanel(this);
  Body = top;
  auto* main = new wxBoxSizer(wxVERTICAL);

  // Filters across the top.
  FilterPanel = new wxPanel(top);
  FilterPanel->SetMinSize(wxSize(-1, kFilterPanelHeight));
  auto* filters = new wxBoxSizer(wxHORIZONTAL);

  auto* time_box = new wxStaticBoxSizer(wxVERTICAL, FilterPanel, U("Фильтр по времени"));
  auto* time_grid = new wxFlexGridSizer(2, 2, 4, 4);
  // The default range runs from 00:00:00 to 23:59:59, so at first the time filter spans the whole
  // day. The date part of these values is not used, as current_filters reads hours, minutes and
  // seconds only.
  wxDateTime midnight = wxDateTime::Today();
  StartTime = new wxTimePickerCtrl(time_box->GetStaticBox(), wxID_ANY, midnight);
  wxDateTime last = midnight;
  last.SetHour(23).SetMinute(59).SetSecond(59);
  EndTime = new wxTimePickerCtrl(time_box->GetStaticBox(), wxID_ANY, last);
  time_grid->Add(new wxStaticText(time_box->GetStaticBox(), wxID_ANY, U("ОТ:")), 0, wxALIGN_CENTER_VERTICAL);
  time_grid->Add(StartTime);
  time_grid->Add(new wxStaticText(time_box->GetStaticBox(), wxID_ANY, U("ДО:")), 0, wxALIGN_CENTER_VERTICAL);
  time_grid->Add(EndTime);
  time_box->Add(time_grid, 0, wxALL, 2);
  filters->Add(time_box, 0, wxEXPAND | wxALL, 2);
  StartTime->Bind(wxEVT_TIME_CHANGED, &TTallyspotForm::OnFilterChange, this);
  EndTime->Bind(wxEVT_TIME_CHANGED, &TTallyspotForm::OnFilterChange, this);

  // Kept as a member because show_filter_panel shows or hides the whole box; it is visible just
  // for parameter journals.
  DateBox = new wxStaticBoxSizer(wxVERTICAL, FilterPanel, U("Фильтр по дате"));
  auto* date_grid = new wxFlexGridSizer(2, 2, 4, 4);
  StartDate = new plat::DatePicker(DateBox->GetStaticBox(), wxDateTime::Today());
  EndDate = new plat::DatePicker(DateBox->GetStaticBox(), wxDateTime::Today());
  date_grid->Add(new wxStaticText(DateBox->GetStaticBox(), wxID_ANY, U("ОТ:")), 0, wxALIGN_CENTER_VERTICAL);
  date_grid->Add(StartDate);
  date_grid->Add(new wxStaticText(DateBox->GetStaticBox(), wxID_ANY, U("ДО:")), 0, wxALIGN_CENTER_VERTICAL);
  date_grid->Add(EndDate);
  DateBox->Add(date_grid, 0, wxALL, 2);
  filters->Add(DateBox, 0, wxEXPAND | wxALL, 2);
  StartDate->Bind(wxEVT_DATE_CHANGED, &TTallyspotForm::OnFilterChange, this);
  EndDate->Bind(wxEVT_DATE_CHANGED, &TTallyspotForm::OnFilterChange, this);

  auto* other_box = new wxStaticBoxSizer(wxVERTICAL, FilterPanel, U("Прочие фильтры"));
  wxWindow* other = other_box->GetStaticBox();

  // The four panels share one place in this box. show_filter_panel leaves one of them visible, and
  // the sizer gives hidden ones no room.
  NoFilterPanel = new wxPanel(other);
  {
    auto* s = new wxBoxSizer(wxVERTICAL);
    auto* text = new wxStaticText(NoFilterPanel, wxID_ANY, U("Фильтры отсутствуют"));
    text->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    s->AddStretchSpacer();
    s->Add(text, 0, wxALIGN_CENTER_HORIZONTAL);
    s->AddStretchSpacer();
    NoFilterPanel->SetSizer(s);
  }
  AlarmFilterPanel = new wxPanel(other);
  {
    // Zero rows lets the sizer add rows as needed. The four columns alternate label and box, and
    // only 1 and 3, the boxes, grow. Three boxes thus make one full row and a half-filled second
    // one.
    auto* s = new wxFlexGridSizer(0, 4, 4, 0);
    s->AddGrowableCol(1);
    s->AddGrowableCol(3);
    GroupCB = add_filter_box(AlarmFilterPanel, s, "Имя группы:");
    NameCB = add_filter_box(AlarmFilterPanel, s, "Имя узла:");
    PortCB = add_filter_box(AlarmFilterPanel, s, "Плата/Порт:");
    AlarmFilterPanel->SetSizer(s);
  }
  ActionFilterPanel = new wxPanel(other);
  {
    auto* s = new wxFlexGridSizer(0, 2, 4, 0);
    s->AddGrowableCol(1);
    UserCB = add_filter_box(ActionFilterPanel, s, "Пользователь:");
    ActCB = add_filter_box(ActionFilterPanel, s, "Действие:");
    ActionFilterPanel->SetSizer(s);
  }
  ParamFilterPanel = new wxPanel(other);
  {
    auto* s = new wxFlexGridSizer(0, 4, 4, 0);
    s->AddGrowableCol(1);
    s->AddGrowableCol(3);
    GroupCB2 = add_filter_box(ParamFilterPanel, s, "Имя группы:");
    NameCb2 = add_filter_box(ParamFilterPanel, s, "Имя узла:");
    PortCB2 = add_filter_box(ParamFilterPanel, s, "Плата/Порт:");
    ParamCB = add_filter_box(ParamFilterPanel, s, "Параметр:");
    ParamFilterPanel->SetSizer(s);
  }
  for (wxPanel* p : {NoFilterPanel, AlarmFilterPanel, ActionFilterPanel, ParamFilterPanel})
    other_box->Add(p, 1, wxEXPAND | wxALL, 2);
  filters->Add(other_box, 1, wxEXPAND | wxALL, 2);
  FilterPanel->SetSizer(filters);
  main->Add(FilterPanel, 0, wxEXPAND);

  // The grid.
  StringGrid = new wxGrid(top, wxID_ANY);
  table_ = new JournalTable(this);
  // The true hands ownership of the table to the grid, so table_ is a borrowed pointer and must
  // not be deleted here. With no journal the table reports 0 rows and 0 columns, which matches the
  // initial grid_rows_ and grid_cols_.
  StringGrid->SetTable(table_, true, wxGrid::wxGridSelectRows);
  StringGrid->SetRowLabelSize(0);
  StringGrid->SetColLabelSize(kRowHeight + 2);
  StringGrid->SetColLabelAlignment(wxALIGN_LEFT, wxALIGN_TOP);
  StringGrid->SetDefaultRowSize(kRowHeight, true);
  StringGrid->SetDefaultColSize(kDefaultColWidth, true);
  StringGrid->EnableEditing(false);
  StringGrid->EnableDragRowSize(false);
  StringGrid->EnableDragColSize(true);
  // A pen width of 0 hides the frame around the current cell, both for editable and for read-only
  // cells.
  StringGrid->SetCellHighlightPenWidth(0);
  StringGrid->SetCellHighlightROPenWidth(0);
  StringGrid->SetDefaultRenderer(new JournalCellRenderer(this));
  main->Add(StringGrid, 1, wxEXPAND);

  // The range of 1000 means the gauge counts in thousandths; OnReadTimer scales its value to the
  // same figure.
  ProgressBar = new wxGauge(top, wxID_ANY, 1000, wxDefaultPosition, wxSize(-1, 16), wxGA_HORIZONTAL | wxGA_SMOOTH);
  main->Add(ProgressBar, 0, wxEXPAND);
  ProgressBar->Hide();
  top->SetSizer(main);

  // Without wx's own tips of cut panes: the bar's tip tells why lines were skipped.
  CreateStatusBar(2, wxSTB_SIZEGRIP | wxSTB_ELLIPSIZE_END | wxFULL_REPAINT_ON_RESIZE);
  fit_status_panes();
  SetStatusBarPane(-1);  // tool help texts would overwrite the name of the open file

  show_filter_panel(NoFilterPanel, false);
}

wxString TTallyspotForm::status_text(int field) const { return GetStatusBar()->GetStatusText(field); }

void TTallyspotForm::fit_status_panes() {
  // The first pane takes a whole standard journal name, and a longer one as far as
  // two thirds of the window. A notice of skipped lines gets a third pane as wide as
  // its text, once the shown-rows pane has room for its own.
  wxStatusBar* bar = GetStatusBar();
  const int margin = 32;
  const wxString name = bar->GetStatusText(0);
  // A sample name of the usual length is measured in the bar's own font, so the minimum follows
  // the font and not a fixed pixel count.
  const int standard = bar->GetTextExtent(U(tally::opened_status("Alarms_01.12.2026.alarms"))).x + margin;
  int width = std::max(250, standard);
  if (!name.empty()) {
    // With a client width of 750 the limit is 500. If the minimum is 300, a name that needs 420
    // gets 420, while one that needs 640 is cut to 500.
    const int limit = std::max(width, GetClientSize().x * 2 / 3);
    width = std::min(limit, std::max(width, bar->GetTextExtent(name).x + margin));
  }
  if (skipped_notice_.empty()) {
    // A width of -1 gives that pane whatever the fixed ones leave over.
    const int widths[2] = {width, -1};
    bar->SetFieldsCount(2, widths);
    return;
  }
  // The three panes take their texts' widths; the window widens when they would not fit
  // (never beyond the screen).
  const int small = margin / 2;
  const int file = bar->GetTextExtent(name).x + small;
  const int shown = std::max(150, bar->GetTextExtent(bar->GetStatusText(1)).x + small);
  const int notice = bar->GetTextExtent(skipped_notice_).x + 2 * margin;  // and the size grip
  // Panes of 260, 150 and 330 need 740; in a client area 700 wide, need is 40 and the window grows
  // by that much. A negative value means there is room already, and a maximized window keeps its
  // size.
  const int need = file + shown + notice - GetClientSize().x;
  if (need > 0 && !IsMaximized()) {
    const int screen = wxDisplay(this).GetClientArea().width;
    SetSize(std::min(screen, GetSize().x + need), GetSize().y);
  }
  const int widths[3] = {file, shown, -1};
  // The texts are collected before the field count changes and written back afterwards, since the
  // third pane does not exist until SetFieldsCount has run.
  const wxString texts[3] = {name, bar->GetStatusText(1), skipped_notice_};
  bar->SetFieldsCount(3, widths);
  for (int i = 0; i < 3; ++i) bar->SetStatusText(texts[i], i);
}

void TTallyspotForm::set_olive_image() {
  Menu->SetToolNormalBitmap(ID_SHOW_OLIVE, show_olive_ ? olive_on_ : olive_off_);
}

void TTallyspotForm::ShowOliveClick() {
  // The tool is disabled during a reading, but the method is public and can be called directly, so
  // it checks for itself. Without a journal the flag and the image still change and
  // StartTimeChange returns at once.
  if (reading()) return;
  show_olive_ = !show_olive_;
  set_olive_image();
  StartTimeChange();
}

void TTallyspotForm::OpenClick(wxCommandEvent&) {
  if (reading()) return;
  // The name is taken off the status bar while the dialog is open, so it is remembered here for
  // the case that the user cancels.
  const wxString shown = status_text(0);
  SetStatusText(wxEmptyString, 0);
  // Looked up anew at each opening, so a log folder created while the program runs is found as
  // well.
  const std::filesystem::path folder = tally::initial_log_folder(program_dir_);
  wxFileDialog dlg(this, U("Открыть журнал"), U(folder.string()), wxEmptyString,
                   U("Журнал аварий (*.alarms)|*.alarms|Журнал действий (*.action)|*.action|"
                     "Журнал изменений параметров (*.param)|*.param|Журнал статистики (*.stat)|*.stat"),
                   wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (dlg.ShowModal() != wxID_OK) {
    SetStatusText(shown, 0);  // the file on show stays, and so does its name
    return;
  }
  OpenLog(std::filesystem::path(dlg.GetPath().utf8_string()));
}

void TTallyspotForm::ExitMenuClick(wxCommandEvent&) { Close(); }

void TTallyspotForm::OnClose(wxCloseEvent& ev) {
  stop_reading();
  ev.Skip();  // the frame is destroyed; with it the program ends
}

// Cancels the reading and waits for the worker, then drops the job with its result. The order
// matters: the worker holds a bare pointer to the job, so the job may be freed only after join.
// The calling thread blocks until the reader returns. Calling it with no job is harmless.
void TTallyspotForm::stop_reading() {
  read_timer_.Stop();
  if (!job_) return;
  job_->progress.cancel.store(true);
  if (job_->thread.joinable()) job_->thread.join();
  job_.reset();
}

// The exit tool stays enabled, so a long reading can be given up by closing the window; OnClose
// then cancels it.
void TTallyspotForm::set_busy(bool busy) {
  Menu->EnableTool(ID_OPEN, !busy);
  Menu->EnableTool(ID_SHOW_OLIVE, !busy);
  FilterPanel->Enable(!busy);
}

void TTallyspotForm::clear_journal() {
  // The journal and the rows go first, so that sync_grid_shape at the end finds a table of 0 by 0
  // and empties the grid.
  journal_.reset();
  skipped_notice_.clear();
  if (GetStatusBar()->GetToolTip()) GetStatusBar()->UnsetToolTip();
  rows_ = {};
  // Forgetting the last filters makes the next StartTimeChange fill the rows even when the new
  // journal starts with the very same filter values.
  shown_filters_.reset();
  sync_grid_shape();
}

void TTallyspotForm::OpenLog(const std::filesystem::path& path) {
  if (reading()) return;
  // The name is written before fit_status_panes below, which measures it to size the first pane.
  SetStatusText(U(tally::opened_status(path.filename().string())), 0);
  SetStatusText(wxEmptyString, 1);
  CUR_FILE = path;
  // The old journal is dropped before the new one is read, so the two are not held in memory
  // together, and a failed reading leaves an empty grid.
  clear_journal();
  fit_status_panes();
  const tally::JournalKind kind = tally::kind_from_path(path);
  if (kind == tally::JournalKind::None) {
    // Not a journal the viewer reads: nothing of an earlier file stays on show.
    show_filter_panel(NoFilterPanel, false);
    SetStatusText(U("Журнал этого типа не открывается"), 1);
    return;
  }
  job_ = std::make_unique<ReadJob>();
  job_->kind = kind;
  ReadJob* job = job_.get();
  // A copy taken on the main thread; later changes to read_options do not reach a reading that has
  // begun.
  const tally::ReadOptions opt = read_options;
  set_busy(true);
  ProgressBar->SetValue(0);
  ProgressBar->Show();
  Body->Layout();
  job->thread = std::thread([job, path, opt] {
    // An exception that leaves a thread function ends the program, so each kind is turned into an
    // error text here. The result is replaced first, which discards anything half-filled.
    try {
      job->result = tally::OpenLog(path, &job->progress, opt);
    } catch (const std::bad_alloc&) {
      job->result = tally::ReadResult{};
      job->result.error = "Недостаточно памяти для чтения журнала «" + path.filename().string() + "»";
    } catch (const std::exception& e) {
      job->result = tally::ReadResult{};
      job->result.error = "Ошибка чтения журнала «" + path.filename().string() + "»: " + e.what();
    } catch (...) {
      job->result = tally::ReadResult{};
      job->result.error = "Ошибка чтения журнала «" + path.filename().string() + "»";
    }
    // Set last, after the result is complete. The release store pairs with the acquire load in
    // OnReadTimer, so a main thread that sees true also sees the whole result.
    job->done.store(true, std::memory_order_release);
  });
  // The job is polled every 50 ms, and the worker touches no widget, since wx controls belong to
  // the main thread.
  read_timer_.Start(50);
}

void TTallyspotForm::OnReadTimer(wxTimerEvent&) {
  if (!job_) {
    read_timer_.Stop();
    return;
  }
  const uint64_t total = job_->progress.lines_total.load(std::memory_order_relaxed);
  // The two counters are loaded separately and without ordering, so done may run ahead of the
  // total just read; the minimum keeps the gauge within its range.
  const uint64_t done = std::min(job_->progress.lines_done.load(std::memory_order_relaxed), total);
  // While the total is still 0 there is nothing to divide by, and the bar stays where it is. With
  // 500 of 2000 lines done the gauge gets 250.
  if (total > 0) {
    ProgressBar->SetValue(int(done * 1000 / total));
    SetStatusText(U(tally::reading_status(job_->kind, done, total)), 1);
  }
  if (job_->done.load(std::memory_order_acquire)) finish_reading();
}

void TTallyspotForm::finish_reading() {
  read_timer_.Stop();
  job_->thread.join();
  // The result is moved out before the job is freed. job_ also has to be empty before show_journal
  // runs, because StartTimeChange returns at once while reading() is true and the grid would stay
  // empty.
  tally::ReadResult res = std::move(job_->result);
  job_.reset();
  set_busy(false);
  ProgressBar->Hide();
  Body->Layout();
  if (res.ok()) {
    journal_ = std::move(res.journal);
    if (res.skipped_lines > 0) {
      // The good records are shown; the status bar says what was left out and why.
      skipped_notice_ = U(tally::skipped_status(res.skipped_lines, res.first_skipped_line));
      GetStatusBar()->SetToolTip(skipped_notice_ + "\n" + U(res.skipped_message));
    }
    show_journal();
    return;
  }
  // No half-read journal is kept: the grid stays empty and the message says why.
  show_filter_panel(NoFilterPanel, false);
  SetStatusText(wxEmptyString, 1);
  if (res.cancelled) return;
  const wxString text = U(res.error);
  // CallAfter puts the message off until this timer event has been handled, so a modal box does
  // not run inside it. The text is captured by value because res is gone by then.
  CallAfter([this, text] { show_error(text); });
}

void TTallyspotForm::show_filter_panel(wxPanel* panel, bool dates) {
  for (wxPanel* p : {NoFilterPanel, AlarmFilterPanel, ActionFilterPanel, ParamFilterPanel}) p->Show(p == panel);
  // DateBox is a sizer and not a window, so it is shown or hidden through the sizer that contains
  // it; the Layout call then shares out the room again.
  FilterPanel->GetSizer()->Show(DateBox, dates);
  FilterPanel->Layout();
}

// Pairs each filter box in use with the journal column it filters. show_journal fills the boxes
// from this list and current_filters reads them back from it, so the two cannot disagree about
// columns. Parameter and statistics journals share one panel. Without a journal the list is empty.
std::vector<std::pair<wxOwnerDrawnComboBox*, int>> TTallyspotForm::filter_boxes() const {
  if (!journal_) return {};
  switch (journal_->kind) {
    case tally::JournalKind::Alarms: return {{GroupCB, 1}, {NameCB, 3}, {PortCB, 4}};
    case tally::JournalKind::Action: return {{UserCB, 0}, {ActCB, 5}};
    case tally::JournalKind::Param:
    case tally::JournalKind::Stat: return {{GroupCB2, 1}, {NameCb2, 3}, {PortCB2, 4}, {ParamCB, 5}};
    case tally::JournalKind::None: break;
  }
  return {};
}

void TTallyspotForm::show_journal() {
  // Filling the boxes and dates can raise the same events as the user's input. The flag makes
  // OnFilterChange ignore them, so the rows are filled once, by the StartTimeChange at the end,
  // and not from half-set filters.
  updating_ = true;
  for (auto [box, col] : filter_boxes()) {
    wxArrayString items;
    const auto values = tally::filter_items(*journal_, col);
    items.reserve(values.size());
    for (const auto& v : values) items.Add(U(v));
    box->Set(items);
    // Item 0 stands for all values, so a new journal starts with no column filtered;
    // current_filters relies on that position.
    box->SetSelection(0);
  }
  switch (journal_->kind) {
    case tally::JournalKind::Alarms: show_filter_panel(AlarmFilterPanel, false); break;
    case tally::JournalKind::Action: show_filter_panel(ActionFilterPanel, false); break;
    case tally::JournalKind::Param: {
      const auto set_date = [](plat::DatePicker* picker, int32_t day) {
        const plat::CivilTime c = plat::civil_from_tdt(double(day));
        // wxDateTime counts months from 0 and CivilTime from 1, so January goes in as 0.
        picker->SetValue(wxDateTime(wxDateTime::wxDateTime_t(c.day), wxDateTime::Month(c.month - 1), c.year));
      };
      // An empty journal has no first or last day to offer, so both pickers show today.
      if (journal_->size() > 0) {
        set_date(StartDate, journal_->first_day());
        set_date(EndDate, journal_->last_day());
      } else {
        StartDate->SetValue(wxDateTime::Today());
        EndDate->SetValue(wxDateTime::Today());
      }
      show_filter_panel(ParamFilterPanel, true);
      break;
    }
    case tally::JournalKind::Stat: show_filter_panel(ParamFilterPanel, false); break;
    case tally::JournalKind::None: break;
  }
  updating_ = false;
  StartTimeChange();
}

tally::Filters TTallyspotForm::current_filters() const {
  tally::Filters f;
  int h = 0, m = 0, s = 0;
  StartTime->GetTime(&h, &m, &s);
  // Milliseconds since midnight: 23:59:59 gives 86399 seconds and so 86399000, well within 32
  // bits.
  f.start_time = uint32_t(((h * 60 + m) * 60 + s) * 1000);
  EndTime->GetTime(&h, &m, &s);
  f.end_time = uint32_t(((h * 60 + m) * 60 + s) * 1000);
  // Dates are read for parameter journals only; for other kinds the date fields keep their
  // defaults, as their pickers are hidden.
  if (journal_ && journal_->kind == tally::JournalKind::Param) {
    const auto day_of = [](const plat::DatePicker* picker) {
      const wxDateTime d = picker->GetValue();
      if (!d.IsValid()) return int32_t(0);
      return int32_t(plat::tdt_from_civil(plat::CivilTime{d.GetYear(), int(d.GetMonth()) + 1, d.GetDay()}));
    };
    f.start_date = day_of(StartDate);
    f.end_date = day_of(EndDate);
  }
  f.show_unimportant = show_olive_;
  for (auto [box, col] : filter_boxes()) {
    const wxString text = box->GetValue();
    // The true asks for a case-sensitive match. The answer is 0 for all values, above 0 for a
    // value of the column, and negative when the text is not in the list.
    const int item = box->FindString(text, true);
    if (item == 0) continue;  // all values
    // A typed text that names no item lets only records with an empty field through.
    f.set_column(col, item > 0 ? std::string(text.utf8_string()) : std::string());
  }
  return f;
}

void TTallyspotForm::OnFilterChange(wxEvent&) {
  if (!updating_) StartTimeChange();
}

void TTallyspotForm::StartTimeChange() {
  if (!journal_ || reading()) return;
  tally::Filters f = current_filters();
  // Refilling is skipped when nothing changed in effect. While a name is typed, for instance, two
  // partial texts that match no item yield equal filters, and the second one costs no pass over
  // the records.
  if (shown_filters_ && *shown_filters_ == f) return;
  tally::fill_rows(*journal_, f, rows_);
  shown_filters_ = std::move(f);
  // The grid must know its new shape before fit_columns sets widths, as a column has to exist to
  // be sized. The refresh comes last because a new selection of rows changes cells even where the
  // row count stays equal.
  sync_grid_shape();
  fit_columns();
  StringGrid->ForceRefresh();
  SetStatusText(U(tally::shown_status(rows_.size(), journal_->size())), 1);
  // With a notice on show the second pane is as wide as its text, so a new count means measuring
  // again.
  if (!skipped_notice_.empty()) fit_status_panes();
}

// Brings the grid's own counts in line with the table by messages. grid_rows_ and grid_cols_ hold
// what the grid was last told, because the table already answers with the new numbers. Going from
// 500 rows to 30 deletes 500 and appends 30, while columns change by the difference only: from 8
// to 6, two are deleted at position 6. The batch holds back repainting until the end.
void TTallyspotForm::sync_grid_shape() {
  const int rows = table_->GetNumberRows();
  const int cols = table_->GetNumberCols();
  StringGrid->BeginBatch();
  if (grid_rows_ > 0) {
    wxGridTableMessage msg(table_, wxGRIDTABLE_NOTIFY_ROWS_DELETED, 0, grid_rows_);
    StringGrid->ProcessTableMessage(msg);
  }
  if (cols < grid_cols_) {
    wxGridTableMessage msg(table_, wxGRIDTABLE_NOTIFY_COLS_DELETED, cols, grid_cols_ - cols);
    StringGrid->ProcessTableMessage(msg);
  } else if (cols > grid_cols_) {
    wxGridTableMessage msg(table_, wxGRIDTABLE_NOTIFY_COLS_APPENDED, cols - grid_cols_);
    StringGrid->ProcessTableMessage(msg);
  }
  if (rows > 0) {
    wxGridTableMessage msg(table_, wxGRIDTABLE_NOTIFY_ROWS_APPENDED, rows);
    StringGrid->ProcessTableMessage(msg);
  }
  grid_rows_ = rows;
  grid_cols_ = cols;
  StringGrid->EndBatch();
}

void TTallyspotForm::fit_columns() {
  if (!journal_) return;
  wxClientDC dc(StringGrid->GetGridWindow());
  // Measured in the font that StringGridDrawCell uses; another font here would give widths that do
  // not fit the drawn text.
  dc.SetFont(StringGrid->GetDefaultCellFont());
  StringGrid->BeginBatch();
  for (int col = 0; col < journal_->columns(); ++col) {
    int widest = 0;
    // Only the candidate texts returned by widest_texts are measured, not each cell. With no
    // candidates widest stays 0, and fit_width decides the column's width.
    for (const auto& text : tally::widest_texts(*journal_, rows_, col)) widest = std::max(widest, dc.GetTextExtent(U(text)).x);
    StringGrid->SetColSize(col, tally::fit_width(widest));
  }
  StringGrid->EndBatch();
}

void TTallyspotForm::StringGridDrawCell(wxDC& dc, const wxRect& rect, int row, int col) {
  // Rows count from the title row (0): the first data row is row 1.
  const int grid_row = row + 1;
  const wxColour back =
      tally::row_is_white(grid_row) ? *wxWHITE : wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
  wxColour fore = *wxBLACK;
  wxString text;
  // The background is painted in either case; a cell outside the current rows or columns just gets
  // no text.
  if (journal_ && row >= 0 && std::size_t(row) < rows_.size() && col >= 0 && col < journal_->columns()) {
    const uint32_t r = rows_[std::size_t(row)];
    // Only alarm journals colour their text, by the level column of the record, so the cells of a
    // row share one colour. Other kinds stay black.
    if (journal_->kind == tally::JournalKind::Alarms)
      fore = text_colour(tally::row_text_colour(journal_->kind, journal_->text(r, tally::kAlarmLevelColumn)));
    text = U(tally::cell_text(*journal_, r, col));
  }
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(back));
  dc.DrawRectangle(rect);
  dc.SetFont(StringGrid->GetDefaultCellFont());
  dc.SetTextForeground(fore);
  dc.SetTextBackground(back);
  // Keeps a text wider than its column from running into the neighbouring cell.
  wxDCClipper clip(dc, rect);
  dc.DrawText(text, rect.x, rect.y);
}
