/*
 * Lets the user pick parameters to poll, with a board list for jumping to a section of the long
 * check list. The model owns the lines and their checks; line i of the control is line i of the
 * model. User actions go to the model first, then ShowChecks brings the boxes into line with it.
 * FormShow fills the dialog and must precede use, and OK hands the choice over through model.Ok().
 */
#include "filter_poll_form.h"

#include <wx/sizer.h>

#include "ui_dialogs.h"

TFFilterPoll::TFFilterPoll(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, W("Выбор параметров для опроса"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  ListBrds = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(130, -1));
  wxFont bold(wxFontInfo(9).FaceName("Courier New").Bold());
  ListBrds->SetFont(bold);
  for (const std::string& b : FilterPollModel::Boards()) ListBrds->Append(W(b));
  ChFilter = new wxCheckListBox(this, wxID_ANY);
  LabHint = new wxStaticText(this, wxID_ANY, "---");
  ButAllCheck = new wxButton(this, wxID_ANY, W("Все вкл."));
  ButAllUnCheck = new wxButton(this, wxID_ANY, W("Все откл."));
  ChPollAll_onOpen = new wxCheckBox(this, wxID_ANY, W("Опрос всех открытии параметров"));
  ChPollAll_onOpen->SetToolTip(W("Опрашивать все переменные при просмотре параметров узла"));
  OkBtn = new wxButton(this, wxID_ANY, W("ОК"));
  // With the id wxID_CANCEL, the Escape key acts as this button too.
  CancelBtn = new wxButton(this, wxID_CANCEL, W("Отмена"));

  auto* lists = new wxBoxSizer(wxHORIZONTAL);
  lists->Add(ListBrds, 0, wxEXPAND | wxALL, 3);
  lists->Add(ChFilter, 1, wxEXPAND | wxALL, 3);
  auto* bottom = new wxBoxSizer(wxHORIZONTAL);
  bottom->Add(ButAllCheck, 0, wxALL, 3);
  bottom->Add(ButAllUnCheck, 0, wxALL, 3);
  bottom->Add(ChPollAll_onOpen, 0, wxALL | wxALIGN_CENTER_VERTICAL, 3);
  bottom->AddStretchSpacer();
  bottom->Add(OkBtn, 0, wxALL, 3);
  bottom->Add(CancelBtn, 0, wxALL, 3);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(lists, 1, wxEXPAND);
  top->Add(LabHint, 0, wxALL, 4);
  top->Add(bottom, 0, wxEXPAND);
  SetSizer(top);
  FitToContent(*this, wxSize(640, 560));

  ListBrds->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& e) { ListBrdsClick(e.GetSelection()); });
  ChFilter->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& e) { ChFilterClick(e.GetSelection()); });
  // The box has already flipped when this event arrives, so IsChecked gives the wanted state. The
  // model decides what becomes of it, and its answer goes to the hint.
  ChFilter->Bind(wxEVT_CHECKLISTBOX, [this](wxCommandEvent& e) {
    const int line = e.GetSelection();
    LabHint->SetLabel(W(model.SetCheck(line, ChFilter->IsChecked(unsigned(line)))));
    ShowChecks();
  });
  ButAllCheck->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ButAllCheckClick(true); });
  ButAllUnCheck->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ButAllCheckClick(false); });
  OkBtn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OkBtnClick(); });
  CancelBtn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (IsModal()) EndModal(wxID_CANCEL);
    else Hide();
  });
}

void TFFilterPoll::FormShow() {
  // The model prepares its lines here, so this comes before they are read.
  model.Show();
  ChFilter->Freeze();
  ChFilter->Clear();
  wxArrayString items;
  for (const TPollLine& l : model.Lines()) items.Add(W(l.Text));
  ChFilter->Append(items);
  // Headers cannot be checked: a click on their box is undone by ShowChecks.
  ShowChecks();
  ChFilter->Thaw();
  ChPollAll_onOpen->SetValue(model.PollAll);
  LabHint->SetLabel("---");
}

void TFFilterPoll::ShowChecks() {
  const auto& lines = model.Lines();
  // Only boxes that differ are touched, and the double bound keeps the index valid in both the
  // model and the control.
  for (std::size_t i = 0; i < lines.size() && i < ChFilter->GetCount(); ++i)
    if (ChFilter->IsChecked(unsigned(i)) != lines[i].Checked) ChFilter->Check(unsigned(i), lines[i].Checked);
}

void TFFilterPoll::ListBrdsClick(int i) {
  // List rows count from 0 and the model's boards from 1, so row 0 asks for HeaderLine(1). A
  // negative answer means there is no header to jump to.
  const int header = model.HeaderLine(i + 1);
  if (header < 0 || ChFilter->GetCount() == 0) return;
  // The last line first, then the header, so that the header comes to the top.
  ChFilter->SetSelection(int(ChFilter->GetCount()) - 1);
  ChFilter->EnsureVisible(int(ChFilter->GetCount()) - 1);
  ChFilter->SetSelection(header);
  ChFilter->SetFirstItem(header);
  // Selecting a line from code raises no wxEVT_LISTBOX, so the click is passed on by hand to
  // update the hint and the checks.
  ChFilterClick(header);
}

void TFFilterPoll::ChFilterClick(int line) {
  LabHint->SetLabel(W(model.Click(line)));
  ShowChecks();
}

void TFFilterPoll::ButAllCheckClick(bool checked) {
  model.CheckAll(checked);
  ShowChecks();
}

void TFFilterPoll::OkBtnClick() {
  // PollAll is the one value the model does not learn at the click, so it is copied before Ok()
  // runs.
  model.PollAll = ChPollAll_onOpen->GetValue();
  model.Ok();
  // EndModal is valid only for a dialog run modally; otherwise the window is just hidden.
  if (IsModal()) EndModal(wxID_OK);
  else Hide();
}
