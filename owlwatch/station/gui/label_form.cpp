/*
 * Shows a label model in two lists and an edit field and writes the user's choice back to it.
 * Picking a board makes the model supply new parameters, and the add button ends the dialog only
 * if the model accepts the input. The model is held by reference, so it must outlive the dialog.
 */
#include "label_form.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "ui_dialogs.h"

TLabelForm::TLabelForm(wxWindow* parent, TLabelFormModel& model)
    : wxDialog(parent, wxID_ANY, W(model.Caption())), m_(model) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* lists = new wxBoxSizer(wxHORIZONTAL);
  BoardBox = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(170, 200));
  ParamBox = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(230, 200));
  lists->Add(BoardBox, 0, wxALL | wxEXPAND, 4);
  lists->Add(ParamBox, 1, wxALL | wxEXPAND, 4);
  top->Add(lists, 1, wxEXPAND);
  top->Add(new wxStaticText(this, wxID_ANY, W("Нижний порог параметра:")), 0, wxLEFT | wxRIGHT | wxTOP, 6);
  measure = new wxTextCtrl(this, wxID_ANY);
  top->Add(measure, 0, wxALL | wxEXPAND, 4);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  AddBtn = new wxButton(this, wxID_ANY, W(model.Button()));
  CancelBtn = new wxButton(this, wxID_CANCEL, W("Отмена"));
  buttons->Add(AddBtn, 0, wxALL, 4);
  buttons->Add(CancelBtn, 0, wxALL, 4);
  top->Add(buttons, 0, wxALIGN_RIGHT);
  SetSizerAndFit(top);
  BoardBox->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { BoardBoxClick(); });
  ParamBox->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { m_.param = ParamBox->GetSelection(); });
  AddBtn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AddBtnClick(); });
  // Comes last, since FormShow fills controls that must already exist.
  FormShow();
  CentreOnParent();
}

void TLabelForm::FormShow() {
  SetTitle(W(m_.Caption()));
  AddBtn->SetLabel(W(m_.Button()));
  measure->ChangeValue(W(m_.measure));
  BoardBox->Clear();
  for (const auto& b : m_.boards) BoardBox->Append(W(b));
  // A negative index means no selection, matching the wxNOT_FOUND (-1) that GetSelection returns.
  if (m_.board >= 0) BoardBox->SetSelection(m_.board);
  FillParams();
}

void TLabelForm::FillParams() {
  ParamBox->Clear();
  for (const auto& p : m_.params) ParamBox->Append(W(p));
  if (m_.param >= 0) ParamBox->SetSelection(m_.param);
}

void TLabelForm::BoardBoxClick() {
  // The board is stored first because BoardClick takes no argument and works from the model.
  m_.board = BoardBox->GetSelection();
  m_.BoardClick();
  FillParams();
}

void TLabelForm::AddBtnClick() {
  m_.board = BoardBox->GetSelection();
  m_.param = ParamBox->GetSelection();
  m_.measure = U(measure->GetValue());
  // When the model refuses, the dialog stays open with the input untouched. EndModal is allowed
  // only during ShowModal, hence the other branch.
  if (!m_.Apply()) return;
  if (IsModal()) {
    EndModal(wxID_OK);
  } else {
    SetReturnCode(wxID_OK);
    Hide();
  }
}
