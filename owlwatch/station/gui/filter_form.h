// The statistics filter TFilterForm ("Фильтрация параметров"): four cascading check
// lists (groups, nodes, boards, parameters) over the cascade of check_cascade.h, opened
// modally by the settings dialog. Its OK copies the four choices into CFG_FILTER_GROUP, CFG_FILTER_IP,
// CFG_FILTER_BRD and CFG_FILTER_PARAM; the settings dialog's OK writes them. Main
// thread only; the dialog owns its cascade, which reads the map through MapSource().
#pragma once

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/dialog.h>

#include <array>

#include "check_cascade.h"

class TFilterForm : public wxDialog {
 public:
  explicit TFilterForm(wxWindow* parent);
  // FormShow: the lists from the map, set from the four stored lists.
  void FormShow();
  // The check of a line set by the user (ChLBGrsClickCheck).
  void ClickCheck(int level, int line, bool checked);
  void OkBtnClick();

  wxCheckListBox *ChLBGrs, *ChLBIPs, *ChLBBrd, *ChLBPar;
  wxButton *OkBtn, *CancelBtn;
  stattable::CheckCascade cascade{stattable::CascadePolicy::StatisticsFilter()};

 private:
  void ShowLists();
  std::array<wxCheckListBox*, stattable::CheckCascade::kLevels> lists_;
};
