// The polled-parameter dialog TFFilterPoll ("Выбор параметров для опроса"): a window
// over filter_poll_model.h, opened modally by the settings dialog. Its OK changes the
// dictionaries' polled flags and CFG_POLL_ALL in memory. Main thread only.
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/stattext.h>

#include "filter_poll_model.h"

class TFFilterPoll : public wxDialog {
 public:
  explicit TFFilterPoll(wxWindow* parent);
  void FormShow();
  void ListBrdsClick(int i);
  void ChFilterClick(int line);
  void ButAllCheckClick(bool checked);
  void OkBtnClick();

  wxListBox* ListBrds;
  wxCheckListBox* ChFilter;
  wxStaticText* LabHint;
  wxButton *ButAllCheck, *ButAllUnCheck, *OkBtn, *CancelBtn;
  wxCheckBox* ChPollAll_onOpen;
  FilterPollModel model;

 private:
  void ShowChecks();
};
