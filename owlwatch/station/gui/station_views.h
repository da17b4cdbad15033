// The station's table and journal views beside the main window: the current-parameter
// table (main menu "Просмотр параметров устройств") and the two old journal views
// (opened from the debug panel). The main window owns one StationViews, opens the views
// through it and calls Refresh from the 1 s tick. Main thread only; the windows are
// children of the main window, created on first use and hidden when closed.
#pragma once

#include <wx/window.h>

#include <filesystem>

#include "old_journal_forms.h"
#include "stat_form.h"

class StationViews {
 public:
  explicit StationViews(wxWindow* main) : main_(main) {}

  // The table, shown non-modally (or raised when already shown).
  void ShowStat();
  // The activity view over "ActionLog.txt" of the log folder, modally.
  void ShowActionLog();
  // The alarm view over "Alarms.txt" of the log folder, non-modally.
  void ShowAlarmLog();
  // The 1 s tick: the table and the alarm view, each only while shown.
  void Refresh();

  TFStat* stat() const { return stat_; }
  TFAlertLog2* alarm_log() const { return alarm_log_; }
  // The folder the old journal files are read from (CFG_LOG_FOLDER itself).
  static std::filesystem::path OldLogFolder();

 private:
  wxWindow* main_;
  TFStat* stat_ = nullptr;           // owned by main_ (child window)
  TFAlertLog2* alarm_log_ = nullptr;  // owned by main_
};
