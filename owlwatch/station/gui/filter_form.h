// The statistics filter TFilterForm ("Фильтрация параметров"): four cascading check
// lists (groups, nodes, boards, parameters) over filter_cascade.h, opened modally by the
// settings dialog. Its OK copies the four choices into CFG_FILTER_GROUP, CFG_FILTER_IP,
// CFG_FILTER_BRD and CFG_FILTER_PARAM; the settings dialog's OK writes them. Main
// thread only; the dialog owns its cascade, which reads the map through MapFilterSource.
#pragma once

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/dialog.h>

#include <array>

#include "filter_cascade.h"

class TFilterForm : public wxDialog {
  MapFilterSource source_;  // before the cascade, which keeps a reference to it

 public:
  explicit TFilterForm(wxWindow* parent);
  // FormShow: the lists from the map, set from the four stored lists.
  void FormShow();
  // The check of a line set by the user (ChLBGrsClickCheck).
  void ClickCheck(FilterCascade::Level level, int line, bool checked);
  void OkBtnClick();

  wxCheckListBox *ChLBGrs, *ChLBIPs, *ChLBBrd, *ChLBPar;
  wxButton *OkBtn, *CancelBtn;
  FilterCascade cascade;

 private:
  void ShowLists();
  std::array<wxCheckListBox*, FilterCascade::kLevels> lists_;
};
