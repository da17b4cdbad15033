/*
 * Builds two dialogs that show old journal files: the models read and filter the file, and these
 * classes copy the result into wx controls. In the activity dialog a tick goes to the model first,
 * then the model's lists are copied back into the check boxes and its rows into the grid. The
 * alarm dialog narrows by group, then address, then day, and each of these changes ends in
 * RefreshLog. RefreshLog does nothing while the window is hidden, so the caller has to show the
 * window after FormShow and refresh it again.
 */
#include "old_journal_forms.h"

#include <wx/sizer.h>
#include <wx/statbox.h>

#include "ui_dialogs.h"

namespace {

const wxColour kSkyBlue(166, 202, 240);

void SetupGrid(wxGrid* g, int cols) {
  g->CreateGrid(0, cols, wxGrid::wxGridSelectRows);
  g->SetRowLabelSize(0);
  g->SetColLabelSize(20);
  g->SetDefaultRowSize(18);
  g->SetLabelBackgroundColour(kSkyBlue);
  g->EnableEditing(false);
}

// The grid's rows made count long (extra rows cut off).
void SetRowCount(wxGrid* g, int count) {
  // Only the difference is added or cut: going from 10 rows to 7 calls DeleteRows(7, 3), and from
  // 4 to 10 appends 6. Appended rows are blank until the caller fills them.
  const int now = g->GetNumberRows();
  if (count > now) g->AppendRows(count - now);
  else if (count < now) g->DeleteRows(count, now - count);
}

}  // namespace

// ---------------------------------------------------------------------------------
// Activity view
// ---------------------------------------------------------------------------------

TActLogForm::TActLogForm(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, W("Журнал активности пользователей"), wxDefaultPosition, wxSize(760, 520),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMAXIMIZE_BOX) {
  SetMinSize(wxSize(561, 300));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* box = new wxStaticBoxSizer(wxHORIZONTAL, this, W("Фильтрация"));
  // The position in this array is the box number passed to ClickCheck and the model, so it has to
  // match the order of the array in SyncBoxes.
  std::array<wxCheckListBox**, 3> lists = {&ChLBUser, &ChLBDate, &ChLBAction};
  for (int i = 0; i < 3; ++i) {
    auto* list = new wxCheckListBox(box->GetStaticBox(), wxID_ANY, wxDefaultPosition, wxSize(-1, 120));
    list->Bind(wxEVT_CHECKLISTBOX, [this, i, list](wxCommandEvent& e) {
      ClickCheck(i, e.GetInt(), list->IsChecked(unsigned(e.GetInt())));
    });
    box->Add(list, 1, wxEXPAND | wxALL, 2);
    *lists[std::size_t(i)] = list;
  }
  sizer->Add(box, 0, wxEXPAND);
  Status = new wxStaticText(this, wxID_ANY, "");
  sizer->Add(Status, 0, wxEXPAND | wxALL, 2);
  TabLog = new wxGrid(this, wxID_ANY);
  SetupGrid(TabLog, oldlog::ActivityModel::kCols);
  sizer->Add(TabLog, 1, wxEXPAND);
  SetSizer(sizer);
  TabLog->Bind(wxEVT_GRID_LABEL_LEFT_CLICK, [this](wxGridEvent& e) {
    if (e.GetCol() >= 0) HeaderClick(e.GetCol());
  });
  TabLog->Bind(wxEVT_GRID_LABEL_RIGHT_CLICK, [this](wxGridEvent&) { RightClick(); });
  TabLog->Bind(wxEVT_GRID_CELL_RIGHT_CLICK, [this](wxGridEvent&) { RightClick(); });
  TabLog->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    e.Skip();
    ResizeCols();
  });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
    FormClose();
    e.Skip();
  });
  CentreOnParent();
}

// The model opens the file first, since the lists and the grid are copied from it. Layout comes
// last because the status line is hidden when there is no message, which frees its space for the
// grid.
void TActLogForm::FormShow(const std::filesystem::path& file) {
  const oldlog::ReadStatus st = model_.Open(file);
  Status->SetLabel(W(st.message));
  Status->Show(!st.message.empty());
  SyncBoxes(0);
  FillGrid();
  Layout();
}

// Runs from the close event and again from StationViews::ShowActionLog after the modal loop ends,
// so whatever is added here has to bear being repeated.
void TActLogForm::FormClose() {
  model_.Close();
  for (wxCheckListBox* b : {ChLBUser, ChLBDate, ChLBAction}) b->Clear();
  SetRowCount(TabLog, 0);
}

void TActLogForm::ClickCheck(int box, int item, bool ticked) {
  model_.Click(box, item, ticked);
  SyncBoxes(box);
  FillGrid();
}

// Boxes after from are refilled outright; box from itself is refilled only if its item count
// differs from the model's. A click in box 1 thus leaves box 0 alone, normally just corrects the
// ticks of box 1, and refills box 2. Check sends no event, so this does not lead back into
// ClickCheck.
void TActLogForm::SyncBoxes(int from) {
  std::array<wxCheckListBox*, 3> lists = {ChLBUser, ChLBDate, ChLBAction};
  for (int b = from; b < 3; ++b) {
    const stattable::CheckList& l = model_.List(b);
    wxCheckListBox* list = lists[std::size_t(b)];
    if (b != from || int(list->GetCount()) != l.Count()) {
      wxArrayString items;
      for (int i = 0; i < l.Count(); ++i) items.push_back(W(l.Text(i)));
      list->Set(items);
    }
    for (int i = 0; i < l.Count(); ++i)
      if (list->IsChecked(unsigned(i)) != l.Ticked(i)) list->Check(unsigned(i), l.Ticked(i));
  }
}

void TActLogForm::FillGrid() {
  const auto& rows = model_.Rows();
  TabLog->BeginBatch();
  SetRowCount(TabLog, int(rows.size()));
  for (int c = 0; c < oldlog::ActivityModel::kCols; ++c) TabLog->SetColLabelValue(c, W(model_.Header()[std::size_t(c)]));
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (int c = 0; c < oldlog::ActivityModel::kCols; ++c) TabLog->SetCellValue(int(r), c, W(rows[r][std::size_t(c)]));
  TabLog->EndBatch();
}

void TActLogForm::HeaderClick(int col) {
  model_.HeaderClick(col);
  FillGrid();
}

void TActLogForm::RightClick() {
  model_.RightClick();
  FillGrid();
}

void TActLogForm::ResizeCols() {
  const int w = std::max(10, (TabLog->GetClientSize().x - 20) / oldlog::ActivityModel::kCols);
  for (int c = 0; c < oldlog::ActivityModel::kCols; ++c) TabLog->SetColSize(c, w);
}

// ---------------------------------------------------------------------------------
// Alarm view
// ---------------------------------------------------------------------------------

TFAlertLog2::TFAlertLog2(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, W("Журнал аварий"), wxDefaultPosition, wxSize(640, 420),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  SetMinSize(wxSize(505, 200));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* box = new wxStaticBoxSizer(wxHORIZONTAL, this, W("Фильтрация"));
  wxWindow* b = box->GetStaticBox();
  GroupBox = new wxComboBox(b, wxID_ANY, "", wxDefaultPosition, wxSize(180, -1), 0, nullptr, wxCB_READONLY);
  IPBox = new wxComboBox(b, wxID_ANY, "", wxDefaultPosition, wxSize(180, -1), 0, nullptr, wxCB_READONLY);
  DateTimePicker = new plat::DatePicker(b, wxDateTime::Today());
  box->Add(GroupBox, 0, wxALL, 2);
  box->Add(IPBox, 0, wxALL, 2);
  box->Add(DateTimePicker, 0, wxALL, 2);
  sizer->Add(box, 0, wxEXPAND);
  Status = new wxStaticText(this, wxID_ANY, "");
  sizer->Add(Status, 0, wxEXPAND | wxALL, 2);
  AlrLog = new wxGrid(this, wxID_ANY);
  SetupGrid(AlrLog, oldlog::AlarmViewModel::kCols);
  for (int c = 0; c < oldlog::AlarmViewModel::kCols; ++c)
    AlrLog->SetColLabelValue(c, W(oldlog::AlarmViewModel::kHeader[std::size_t(c)]));
  sizer->Add(AlrLog, 1, wxEXPAND);
  SetSizer(sizer);
  GroupBox->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { GroupBoxChange(GroupBox->GetSelection()); });
  IPBox->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) {
    model_.ChooseAddress(IPBox->GetSelection());
    RefreshLog();
  });
  DateTimePicker->Bind(wxEVT_DATE_CHANGED, [this](wxDateEvent&) { RefreshLog(); });
  AlrLog->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    e.Skip();
    ResizeCols();
  });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
    model_.Close();
    e.Skip();
  });
  CentreOnParent();
}

std::string TFAlertLog2::PickerDay() const {
  return plat::DatePicker::DateText(DateTimePicker->GetValue());
}

// The picker is set to today before Open, which takes the picker's text as its day. Selecting a
// combo box item by code raises no event, so GroupBoxChange is called by hand to fill the
// addresses, even when the group is negative.
void TFAlertLog2::FormShow(const std::filesystem::path& file) {
  DateTimePicker->SetValue(wxDateTime::Today());
  const oldlog::ReadStatus st = model_.Open(file, PickerDay());
  GroupBox->Clear();
  for (const std::string& g : model_.Groups()) GroupBox->Append(W(g));
  if (model_.Group() >= 0) GroupBox->SetSelection(model_.Group());
  GroupBoxChange(model_.Group());
  Status->SetLabel(W(st.message));
  Status->Show(!st.message.empty());
  Layout();
}

void TFAlertLog2::GroupBoxChange(int index) {
  model_.ChooseGroup(index);
  IPBox->Clear();
  for (const std::string& a : model_.Addresses()) IPBox->Append(W(a));
  if (model_.Address() >= 0) IPBox->SetSelection(model_.Address());
  RefreshLog();
}

void TFAlertLog2::RefreshLog() {
  if (!IsShown()) return;
  // The day is read from the picker at each refresh, so the date event needs no handling beyond
  // calling this method.
  model_.SetDay(PickerDay());
  const auto rows = model_.Rows();
  AlrLog->BeginBatch();
  SetRowCount(AlrLog, int(rows.size()));
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (int c = 0; c < oldlog::AlarmViewModel::kCols; ++c) AlrLog->SetCellValue(int(r), c, W(rows[r][std::size_t(c)]));
  AlrLog->EndBatch();
}

void TFAlertLog2::ResizeCols() {
  // Column 2 takes what columns 0 and 1 leave: with a client width of 600 and those two at 120 and
  // 100, it gets 600 - 22 - 120 - 100 = 358. It does not go below 40.
  const int w = AlrLog->GetClientSize().x - 22 - AlrLog->GetColSize(0) - AlrLog->GetColSize(1);
  AlrLog->SetColSize(2, std::max(40, w));
}
