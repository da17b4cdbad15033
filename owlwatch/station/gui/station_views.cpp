/*
 * Opens the table and journal windows and passes the tick on to those already created. The
 * activity dialog lives on the stack for one modal run, while the other two are created once and
 * reused.
 */
#include "station_views.h"

#include "cfg_globals.h"
#include "str_utils.h"
#include "ui_dialogs.h"

std::filesystem::path StationViews::OldLogFolder() {
  return std::filesystem::path(CFG_LOG_FOLDER.empty() ? PROG_DIR : CFG_LOG_FOLDER);
}

void StationViews::ShowStat() {
  if (!stat_) stat_ = new TFStat(main_);
  if (stat_->IsShown()) {
    stat_->Raise();
    return;
  }
  stat_->FormShow();
}

void StationViews::ShowActionLog() {
  TActLogForm form(main_);
  form.FormShow(OldLogFolder() / "ActionLog.txt");
  Ui().ShowModal(form);
  form.FormClose();
}

void StationViews::ShowAlarmLog() {
  if (!alarm_log_) alarm_log_ = new TFAlertLog2(main_);
  if (alarm_log_->IsShown()) {
    alarm_log_->Raise();
    return;
  }
  alarm_log_->FormShow(OldLogFolder() / "Alarms.txt");
  alarm_log_->Show();
  // FormShow's own refresh had no effect because the window was still hidden.
  alarm_log_->RefreshLog();
}

void StationViews::Refresh() {
  if (stat_) stat_->StatTab_Refresh();
  if (alarm_log_) alarm_log_->RefreshLog();
}
