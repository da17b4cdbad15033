// The two views of old journal files (old_journal_model.h): the user activity view
// TActLogForm ("Журнал активности пользователей", modal) and the alarm view TFAlertLog2
// ("Журнал аварий", non-modal, refreshed by the 1 s tick while shown). Each reads its
// file from CFG_LOG_FOLDER when shown and says in a line under its filters when the file
// is missing or holds lines it could not read. The alarm view's day is shown and picked
// as dd.mm.yyyy, the form of the journal lines, whatever the locale.
//
// Main thread only. The station's views component owns both windows.
#pragma once

#include <wx/checklst.h>
#include <wx/combobox.h>
#include <wx/dateevt.h>
#include <wx/dialog.h>
#include <wx/grid.h>
#include <wx/stattext.h>

#include <array>
#include <filesystem>

#include "old_journal_model.h"
#include "wxui/date_picker.h"

class TActLogForm : public wxDialog {
 public:
  explicit TActLogForm(wxWindow* parent);
  // FormShow over a file; the caller then shows the dialog modally.
  void FormShow(const std::filesystem::path& file);
  void FormClose();
  void ClickCheck(int box, int item, bool ticked);
  void HeaderClick(int col);
  void RightClick();

  oldlog::ActivityModel& model() { return model_; }
  wxCheckListBox *ChLBUser, *ChLBDate, *ChLBAction;
  wxGrid* TabLog;
  wxStaticText* Status;

 private:
  void SyncBoxes(int from);
  void FillGrid();
  void ResizeCols();
  oldlog::ActivityModel model_;
};

class TFAlertLog2 : public wxDialog {
 public:
  explicit TFAlertLog2(wxWindow* parent);
  void FormShow(const std::filesystem::path& file);
  // The grid for the chosen node and day (the 1 s tick); nothing while hidden.
  void RefreshLog();
  void GroupBoxChange(int index);

  oldlog::AlarmViewModel& model() { return model_; }
  wxComboBox *GroupBox, *IPBox;
  plat::DatePicker* DateTimePicker;  // dd.mm.yyyy whatever the locale
  wxGrid* AlrLog;
  wxStaticText* Status;

 private:
  void ResizeCols();
  std::string PickerDay() const;
  oldlog::AlarmViewModel model_;
};
