#include "filter_form.h"

#include <wx/sizer.h>

#include "cfg_globals.h"
#include "ui_dialogs.h"

TFilterForm::TFilterForm(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, W("Фильтрация параметров"), wxDefaultPosition, wxSize(860, 480),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      cascade(source_) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  for (int l = 0; l < FilterCascade::kLevels; ++l) {
    auto* list = new wxCheckListBox(this, wxID_ANY, wxDefaultPosition, wxSize(200, -1));
    lists_[std::size_t(l)] = list;
    row->Add(list, 1, wxEXPAND | wxALL, 3);
    const auto level = FilterCascade::Level(l);
    list->Bind(wxEVT_CHECKLISTBOX, [this, level, list](wxCommandEvent& e) {
      const int line = e.GetSelection();
      list->SetSelection(line);
      ClickCheck(level, line, list->IsChecked(unsigned(line)));
    });
  }
  ChLBGrs = lists_[0];
  ChLBIPs = lists_[1];
  ChLBBrd = lists_[2];
  ChLBPar = lists_[3];
  OkBtn = new wxButton(this, wxID_ANY, W("ОК"));
  CancelBtn = new wxButton(this, wxID_CANCEL, W("Отмена"));
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(OkBtn, 0, wxALL, 4);
  buttons->Add(CancelBtn, 0, wxALL, 4);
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

void TFilterForm::ClickCheck(FilterCascade::Level level, int line, bool checked) {
  cascade.SetCheck(level, line, checked);
  ShowLists();
}

void TFilterForm::ShowLists() {
  for (int l = 0; l < FilterCascade::kLevels; ++l) {
    wxCheckListBox* box = lists_[std::size_t(l)];
    const FilterCheckList& list = cascade.List(FilterCascade::Level(l));
    box->Freeze();
    // Only a list whose lines changed is filled again, so the lists keep their scroll.
    bool same = box->GetCount() == list.Lines.size();
    for (std::size_t i = 0; same && i < list.Lines.size(); ++i) same = U(box->GetString(unsigned(i))) == list.Lines[i];
    if (!same) {
      wxArrayString items;
      for (const std::string& t : list.Lines) items.Add(W(t));
      box->Set(items);
    }
    for (std::size_t i = 0; i < list.Lines.size(); ++i)
      if (box->IsChecked(unsigned(i)) != list.Checked[i]) box->Check(unsigned(i), list.Checked[i]);
    if (list.Selected >= 0 && unsigned(list.Selected) < box->GetCount()) box->SetSelection(list.Selected);
    box->Thaw();
  }
}

void TFilterForm::OkBtnClick() {
  CFG_FILTER_GROUP = cascade.Work(FilterCascade::kGroups);
  CFG_FILTER_IP = cascade.Work(FilterCascade::kNodes);
  CFG_FILTER_BRD = cascade.Work(FilterCascade::kBoards);
  CFG_FILTER_PARAM = cascade.Work(FilterCascade::kParams);
  if (IsModal()) EndModal(wxID_OK);
  else Hide();
}
