/*
 * Shows the four lists of a check cascade and passes the user's ticks back to it. The cascade
 * holds the state and the controls only mirror it: a tick goes through ClickCheck to the cascade,
 * and ShowLists then copies the result to every list. FormShow loads the stored choices and must
 * run before the dialog is shown. Only OK writes them back, so Cancel leaves the CFG_FILTER_
 * values as they were.
 */
#include "filter_form.h"

#include <wx/sizer.h>

#include "cfg_globals.h"
#include "ui_dialogs.h"

TFilterForm::TFilterForm(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, W("Фильтрация параметров"), wxDefaultPosition, wxSize(860, 480),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  for (int l = 0; l < stattable::CheckCascade::kLevels; ++l) {
    auto* list = new wxCheckListBox(this, wxID_ANY, wxDefaultPosition, wxSize(200, -1));
    lists_[std::size_t(l)] = list;
    row->Add(list, 1, wxEXPAND | wxALL, 3);
    // The level is captured by copy, since l changes as the loop goes on.
    list->Bind(wxEVT_CHECKLISTBOX, [this, level = l, list](wxCommandEvent& e) {
      const int line = e.GetSelection();
      list->SetSelection(line);
      ClickCheck(level, line, list->IsChecked(unsigned(line)));
    });
  }
  ChLBGrs = lists_[0];
  ChLBIPs = lists_[1];
  ChLBBrd = lists_[2];
  ChLBPar = lists_[3];
  wxSizer* buttons = OkCancelRow(this, OkBtn, CancelBtn);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(row, 1, wxEXPAND);
  top->Add(buttons, 0, wxALIGN_RIGHT);
  SetSizer(top);
  OkBtn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OkBtnClick(); });
  CancelBtn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (IsModal()) EndModal(wxID_CANCEL);
    else Hide();
  });
}

void TFilterForm::FormShow() {
  cascade.Preset({CFG_FILTER_GROUP, CFG_FILTER_IP, CFG_FILTER_BRD, CFG_FILTER_PARAM});
  ShowLists();
}

void TFilterForm::ClickCheck(int level, int line, bool checked) {
  cascade.Click(level, line, checked);
  ShowLists();
}

void TFilterForm::ShowLists() {
  for (int l = 0; l < stattable::CheckCascade::kLevels; ++l) {
    wxCheckListBox* box = lists_[std::size_t(l)];
    const stattable::CheckList& list = cascade.List(l);
    box->Freeze();
    // Only a list whose lines changed is filled again, so the lists keep their scroll.
    bool same = int(box->GetCount()) == list.Count();
    for (int i = 0; same && i < list.Count(); ++i) same = U(box->GetString(unsigned(i))) == list.Text(i);
    if (!same) {
      wxArrayString items;
      for (const std::string& t : list.Texts()) items.Add(W(t));
      box->Set(items);
    }
    // Ticks are set after any refill, because Set leaves the new lines unticked. Check raises no
    // wxEVT_CHECKLISTBOX, so this does not lead back into ClickCheck.
    for (int i = 0; i < list.Count(); ++i)
      if (box->IsChecked(unsigned(i)) != list.Ticked(i)) box->Check(unsigned(i), list.Ticked(i));
    if (list.Selected() >= 0 && list.Selected() < int(box->GetCount())) box->SetSelection(list.Selected());
    box->Thaw();
  }
}

void TFilterForm::OkBtnClick() {
  CFG_FILTER_GROUP = cascade.Filter(stattable::CheckCascade::kGroups);
  CFG_FILTER_IP = cascade.Filter(stattable::CheckCascade::kNodes);
  CFG_FILTER_BRD = cascade.Filter(stattable::CheckCascade::kBoards);
  CFG_FILTER_PARAM = cascade.Filter(stattable::CheckCascade::kParams);
  if (IsModal()) EndModal(wxID_OK);
  else Hide();
}
