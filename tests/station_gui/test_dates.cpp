// The alarm view's day on a display: shown as dd.mm.yyyy under a locale whose own date
// form differs (C: 12/17/26), picked in the drop-down calendar, and the grid following
// the picked day. A screenshot of the open calendar goes into the artefact folder.
#include <wx/calctrl.h>
#include <wx/combo.h>

#include <clocale>
#include <fstream>
#include <string>

#include "debug_panel.h"
#include "gui_support.h"
#include "old_journal_forms.h"
#include "station_views.h"

using namespace gui_test;

namespace {

// The process's date locale set for one test and put back after it.
class DateLocale {
 public:
  explicit DateLocale(const char* name) : was_(std::setlocale(LC_TIME, nullptr)) { std::setlocale(LC_TIME, name); }
  ~DateLocale() { std::setlocale(LC_TIME, was_.c_str()); }

 private:
  std::string was_;
};

wxComboCtrl* ComboOf(wxWindow* picker) {
  for (wxWindow* child : picker->GetChildren())
    if (auto* c = dynamic_cast<wxComboCtrl*>(child)) return c;
  return nullptr;
}

std::string Today() {
  const wxDateTime t = wxDateTime::Today();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", int(t.GetDay()), int(t.GetMonth()) + 1, t.GetYear());
  return buf;
}

}  // namespace

TEST_F(MainWindowTest, AlarmViewShowsAndTakesItsDayAsDayMonthYear) {
  DateLocale c_locale("C");
  CFG_LOG_FOLDER = dir.string();
  {
    std::ofstream out(dir / "Alarms.txt", std::ios::binary);
    out << plat::utf8_to_cp1251("Аварии\r\n" + Today() + " 10:00:00\tx\t127.0.0.2\t3\tLOS\r\n" +
                                "05.03.2024 09:15:00\tx\t127.0.0.2\t1\tстарая\r\n" +
                                "03.05.2024 09:15:00\tx\t127.0.0.2\t1\tмайская\r\n");
  }
  f->SetDebugMode(true);
  auto* panel = dynamic_cast<TDebugPanel*>(f->PanelDebug);
  ASSERT_NE(panel, nullptr);
  wxCommandEvent click(wxEVT_BUTTON, panel->ButAlarmLog->GetId());
  panel->ButAlarmLog->ProcessWindowEvent(click);
  pump(200);
  TFAlertLog2* v = f->views().alarm_log();
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(v->IsShown());

  // Today, in the journals' form rather than the locale's.
  EXPECT_EQ(U(v->DateTimePicker->GetText()), Today());
  ASSERT_EQ(v->AlrLog->GetNumberRows(), 1);
  EXPECT_EQ(U(v->AlrLog->GetCellValue(0, 2)), "LOS");

  // A day picked in the calendar: shown as 05.03.2024 (5 March, not 3 May) and the grid
  // holds that day's line only.
  wxComboCtrl* combo = ComboOf(v->DateTimePicker);
  ASSERT_NE(combo, nullptr);
  combo->Popup();
  pump(200);
  auto* calendar = dynamic_cast<wxCalendarCtrlBase*>(combo->GetPopupControl()->GetControl());
  ASSERT_NE(calendar, nullptr);
  const wxDateTime day(5, wxDateTime::Mar, 2024);
  calendar->SetDate(day);
  wxCalendarEvent picked(calendar, day, wxEVT_CALENDAR_SEL_CHANGED);
  calendar->GetEventHandler()->ProcessEvent(picked);
  pump(100);
  EXPECT_EQ(U(v->DateTimePicker->GetText()), "05.03.2024");
  ASSERT_EQ(v->AlrLog->GetNumberRows(), 1);
  EXPECT_EQ(U(v->AlrLog->GetCellValue(0, 2)), "старая");
  EXPECT_EQ(U(v->AlrLog->GetCellValue(0, 1)), "09:15:00");
  const std::string cmd = "import -window root '" + std::string(OW_TEST_ARTEFACTS) + "/old_alarm_log_date.png' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) std::printf("no screenshot\n");
  combo->Dismiss();
  pump(100);

  // Shown again, the view starts from today once more.
  v->Close();
  pump();
  panel->ButAlarmLog->ProcessWindowEvent(click);
  pump(100);
  EXPECT_EQ(U(v->DateTimePicker->GetText()), Today());
  v->Close();
  pump();
}
