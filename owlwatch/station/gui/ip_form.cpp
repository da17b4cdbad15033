/*
 * Runs an address scan from a dialog and turns its results into map nodes. The start button checks
 * the range and gives the scanner two callbacks, which update the thread count, the progress bar
 * and the list of found addresses. Adding and deleting work on the group chosen in GrBox: adding
 * fills global variables that the node dialog takes over, deleting passes a request to the poll
 * control. Each scan start clears the earlier results, and a running scan is cancelled on close
 * and on destruction.
 */
#include "ip_form.h"

#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "map_model.h"
#include "mlog.h"
#include "ui_dialogs.h"

// The scanner is built on queue_, so queue_ has to stay declared before scanner_: members are
// built in that order and destroyed in reverse, which lets the queue outlive the scanner.
TIPForm::TIPForm(wxWindow* parent, std::function<void()> show_node_dialog, TScanSettings settings,
                 TIpScanner::Probe probe)
    : wxDialog(parent, wxID_ANY, W("Поиск KT71-DSL-3U устройств"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU),
      show_node_dialog_(std::move(show_node_dialog)),
      queue_(this),
      scanner_(std::make_unique<TIpScanner>(queue_, std::move(settings), std::move(probe))) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(BuildRangeBox(), 0, wxEXPAND | wxALL, 6);
  ProgressBar = new wxGauge(this, wxID_ANY, 1, wxDefaultPosition, wxSize(-1, 16));
  top->Add(ProgressBar, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);
  top->Add(BuildResultBox(), 1, wxEXPAND | wxALL, 6);
  Status = new wxStatusBar(this, wxID_ANY, 0);
  const int widths[] = {170, 110};  // wide enough for the texts in this toolkit's font
  Status->SetFieldsCount(2, widths);
  top->Add(Status, 0, wxEXPAND);
  SetSizerAndFit(top);
  // Skip passes the event on to wxDialog, which does the actual closing; without it the window
  // would stay open.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
    CancelScan();
    e.Skip();
  });
  // These two write the first status texts and touch ProgressBar, btnStart and Status, so they
  // must come after all controls are built.
  SetRunning(0);
  SetFound(0);
}

// Covers destruction without a close event. The scan callbacks capture this, so the scan has to be
// cancelled before the controls go.
TIPForm::~TIPForm() { CancelScan(); }

wxSizer* TIPForm::BuildRangeBox() {
  auto* box = new wxStaticBoxSizer(wxHORIZONTAL, this, W("Диапазон адресов:"));
  wxWindow* b = box->GetStaticBox();
  IPFrom = new wxTextCtrl(b, wxID_ANY, "", wxDefaultPosition, wxSize(120, -1));
  IPTo = new wxTextCtrl(b, wxID_ANY, "", wxDefaultPosition, wxSize(120, -1));
  btnStart = new wxButton(b, wxID_ANY, W("Сканировать"));
  box->Add(new wxStaticText(b, wxID_ANY, W("От:")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
  box->Add(IPFrom, 0, wxALL, 4);
  box->Add(new wxStaticText(b, wxID_ANY, W("До:")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
  box->Add(IPTo, 0, wxALL, 4);
  box->Add(btnStart, 0, wxALL, 4);
  btnStart->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { btnStartClick(); });
  return box;
}

wxSizer* TIPForm::BuildResultBox() {
  auto* box = new wxStaticBoxSizer(wxHORIZONTAL, this, W("Результат:"));
  wxWindow* b = box->GetStaticBox();
  BlockList = new wxListBox(b, wxID_ANY, wxDefaultPosition, wxSize(140, 220));
  GrBox = new wxChoice(b, wxID_ANY, wxDefaultPosition, wxSize(220, -1));
  GrDevList = new wxListBox(b, wxID_ANY, wxDefaultPosition, wxSize(220, 184));
  AddBtn = new wxButton(b, wxID_ANY, "+", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  DelBtn = new wxButton(b, wxID_ANY, "-", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  auto* buttons = new wxBoxSizer(wxVERTICAL);
  buttons->Add(AddBtn, 0, wxBOTTOM, 4);
  buttons->Add(DelBtn, 0);
  auto* group = new wxBoxSizer(wxVERTICAL);
  group->Add(GrBox, 0, wxEXPAND | wxBOTTOM, 4);
  group->Add(GrDevList, 1, wxEXPAND);
  box->Add(BlockList, 0, wxEXPAND | wxALL, 4);
  box->Add(buttons, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
  box->Add(group, 1, wxEXPAND | wxALL, 4);
  GrBox->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { GrBoxSelect(); });
  AddBtn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AddBtnClick(); });
  DelBtn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DelBtnClick(); });
  return box;
}

void TIPForm::FormShow() {
  IPFrom->ChangeValue("192.168.1.1");
  IPTo->ChangeValue("192.168.1.254");
  GrBox->Clear();
  // Unused groups are listed too, so that line k of GrBox is GROUPS[k]; ChosenGroup relies on this
  // and filters out the unused ones.
  for (const TStructGr& g : GROUPS) GrBox->Append(W(g.Name));
  const bool any = !GROUPS.empty();
  GrBox->Enable(any);
  AddBtn->Enable(any);
  DelBtn->Enable(any);
  if (GROUPS.size() >= 2) GrBox->SetSelection(0);
  GrDevList->Clear();
  // A scan never outlives the window (closing cancels it and drops its late results):
  // the window opens ready for the next one, the addresses found before still listed.
  if (!scanner_->busy()) SetRunning(0);
  CentreOnParent();
}

// The bar moves only when the count falls, that is, while the scan runs out: with a range of 253,
// a drop from 60 to 59 threads sets it to 194. If more threads run than the range is long, the
// difference is negative and is held at 0. Reaching 0 ends the scan for the window: the bar is
// emptied and the start button works again.
void TIPForm::SetRunning(int n) {
  if (n < running_) ProgressBar->SetValue(std::max(0, ProgressBar->GetRange() - n));
  running_ = n;
  Status->SetStatusText(W("Запущено потоков: " + std::to_string(n)), 0);
  if (n == 0) {
    ProgressBar->SetValue(0);
    btnStart->Enable(true);
  }
}

void TIPForm::SetFound(int n) {
  found_ = n;
  Status->SetStatusText(W("Найдено: " + std::to_string(n)), 1);
}

void TIPForm::CancelScan() {
  if (scanner_) scanner_->Cancel();
}

void TIPForm::btnStartClick() {
  // The old results go before the range is checked, so a rejected range also leaves an empty list
  // and a count of 0.
  SetFound(0);
  SetRunning(0);
  BlockList->Clear();
  TScanRange range;
  switch (ParseScanRange(U(IPFrom->GetValue()), U(IPTo->GetValue()), range)) {
    case TRangeCheck::Invalid:
      Ui().Message(this, "Недопустимый диапазон", "Ошибка", BoxIcon::Error);
      return;
    case TRangeCheck::Empty:
      return;
    case TRangeCheck::Ok:
      break;
  }
  // A range of a single address has a difference of 0; the gauge gets at least 1.
  ProgressBar->SetRange(std::max(1, range.last - range.first));
  ProgressBar->SetValue(0);
  // Disabled before Start, as SetRunning(0) is what enables it again.
  btnStart->Enable(false);
  TIpScanner::Events ev;
  ev.running = [this](int n) { SetRunning(n); };
  ev.found = [this](const std::string& ip) {
    BlockList->Append(W(ip));
    SetFound(found_ + 1);
  };
  scanner_->Start(range, std::move(ev));
}

namespace {
// The text both fills GrDevList and finds the node again in DelBtnClick, so both must use this one
// function.
std::string NodeListing(int n) { return std::string(DEVS[n].Name.str()) + " [" + MakeIP(DEVS[n]) + "]"; }
}  // namespace

// Gives -1 when nothing is selected, when the line lies past the end of GROUPS, or when the group
// is not in use. Callers need only test for a negative value.
int TIPForm::ChosenGroup() const {
  const int sel = GrBox->GetSelection();
  return sel >= 0 && sel < int(GROUPS.size()) && GROUPS[std::size_t(sel)].Used ? sel : -1;
}

void TIPForm::GrBoxSelect() {
  GrDevList->Clear();
  const int g = ChosenGroup();
  if (g < 0) return;
  CUR_GROUP = g;
  for (int n : GROUPS[std::size_t(g)].Nodes)
    if (DEVS[n].Used) GrDevList->Append(W(NodeListing(n)));
}

void TIPForm::AddBtnClick() {
  if (!CheckAdmin()) return;
  const int g = ChosenGroup();
  const int line = BlockList->GetSelection();
  if (g < 0 || line == wxNOT_FOUND) return;
  CUR_GROUP = g;
  CUR_AREA = GROUPS[std::size_t(g)].Area;
  CUR_DEV = 0;
  const int n = Thread_FindNew();
  if (n == 0) {
    mLog("Нет свободных потоков", true);
    return;
  }
  ADD_DEV_NUM = n;
  EDIT_INDEX = 0;
  ADD_PRESET_IP = U(BlockList->GetString(unsigned(line)));
  // New plates are laid out in columns of eight by node number: node 10 gives k = 9, so column 1,
  // row 1, which is one plate size plus 4 from the first plate in both directions.
  const int k = n - 1;
  ADD_DEV_LEFT = (T_PlateThread.Width + 4) * (k / 8) + 8;
  ADD_DEV_TOP = (T_PlateThread.Height + 4) * (k % 8) + 16;
  if (show_node_dialog_) show_node_dialog_();
  // The preset address holds only while the hook runs; left set, it would still be there at the
  // next opening of the node dialog. The list is then refilled to show a node just added.
  ADD_PRESET_IP.clear();
  GrBoxSelect();
}

void TIPForm::DelBtnClick() {
  if (!CheckAdmin()) return;
  const int g = ChosenGroup();
  const int line = GrDevList->GetSelection();
  if (g < 0 || line == wxNOT_FOUND) return;
  const std::string text = U(GrDevList->GetString(unsigned(line)));
  // The list lines carry no node number, so the node is looked up by its text. Nodes already
  // marked for deletion are passed over; if no text matches, nothing is deleted.
  for (int n : GROUPS[std::size_t(g)].Nodes) {
    if (DEVS[n].Used && !DEVS[n].DelReq && NodeListing(n) == text) {
      PollControl().NeedDest(n);
      GrDevList->Delete(unsigned(line));
      MapView().StructureChanged();
      break;
    }
  }
}
