// The viewer's window on a display: opening journals, filters and the status bar.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/calctrl.h>
#include <wx/generic/calctrlg.h>
#include <wx/combo.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "fixtures.h"
#include "ui/tally_form.h"

using fixtures::TempDir;
using fixtures::write_journal;

namespace {

// Set once in main after wx has started. While it is false SetUp skips each test and TearDown
// returns early, so nothing touches wx on a machine without a display.
bool g_display = false;

// The literals here are UTF-8, so they are decoded explicitly. The implicit conversion from char*
// goes through the current locale and could garble the Cyrillic text the checks compare.
wxString U(const char* s) { return wxString::FromUTF8(s); }

// Stands in for the main loop, which never runs in these tests: events are handled about every 5
// ms until done() holds or the time is up. A timeout is not reported, so the caller has to check
// the condition again. With a done() that stays false the call is a plain wait during which the
// window keeps painting.
void pump_until(const std::function<bool()>& done, int timeout_ms = 20000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done() && std::chrono::steady_clock::now() < until) {
    wxTheApp->Yield(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One last pass takes the events still queued when done() turned true, and gives at least one
  // pass when it was true from the start.
  wxTheApp->Yield(true);
}

// Screenshots for a person to look at, when TALLYSPOT_SHOT_DIR names a folder.
void screenshot(const char* name, int settle_ms = 300) {
  const char* dir = std::getenv("TALLYSPOT_SHOT_DIR");
  if (!dir || !*dir) return;
  pump_until([] { return false; }, settle_ms);
  // ImageMagick's import captures the whole root window, so an open popup such as the calendar is
  // in the picture too.
  const std::string cmd = std::string("import -window root '") + dir + "/" + name + ".png'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

// Picks an item the way a user would. SetSelection changes the box without sending an event, so
// the event is built and sent by hand; without it the form would not filter again.
void choose(wxOwnerDrawnComboBox* box, const char* text) {
  const int item = box->FindString(U(text), true);
  // A failed ASSERT leaves this helper only, not the test that called it, so the test goes on with
  // the old selection.
  ASSERT_NE(item, wxNOT_FOUND) << text;
  box->SetSelection(item);
  wxCommandEvent ev(wxEVT_COMBOBOX, box->GetId());
  ev.SetEventObject(box);
  ev.SetInt(item);
  box->GetEventHandler()->ProcessEvent(ev);
}

void type_text(wxOwnerDrawnComboBox* box, const char* text) {
  box->SetValue(U(text));  // sends the text event
}

// SetTime is silent as well, so the change event is sent by hand. It is built after SetTime
// because it carries the picker's value at that moment.
void set_time(wxTimePickerCtrl* picker, int h, int m, int s) {
  picker->SetTime(h, m, s);
  wxDateEvent ev(picker, picker->GetValue(), wxEVT_TIME_CHANGED);
  picker->GetEventHandler()->ProcessEvent(ev);
}

// Gives each test a temporary folder and a form of its own. Messages the form passes to show_error
// are gathered in errors, so a test can count them and read their text.
class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!g_display) GTEST_SKIP() << "no display";
    form = new TTallyspotForm(dir.path());
    form->show_error = [this](const wxString& text) { errors.push_back(text); };
    form->Show();
    pump_until([] { return false; }, 100);
  }
  void TearDown() override {
    if (!g_display) return;  // skipped: there is no application to pump
    // Destroy on a top-level window only queues it for deletion, and the pumping below lets wx
    // carry that out. This has to happen while the fixture is alive, since show_error holds a
    // pointer to it. A test that closes the form itself must set form to null.
    if (form) form->Destroy();
    pump_until([] { return false; }, 50);
  }
  // OpenLog returns while the file is still being read, so this waits for the reading to end and
  // then 50 ms more for events that are still queued. After that the grid, the filters and the
  // status bar can be checked.
  void open(const std::filesystem::path& path) {
    form->OpenLog(path);
    pump_until([this] { return !form->reading(); });
    ASSERT_FALSE(form->reading());
    pump_until([] { return false; }, 50);
  }
  wxString status(int n) { return form->status_text(n); }

  TempDir dir;
  TTallyspotForm* form = nullptr;
  std::vector<wxString> errors;
};

// The title and five records, which the expected counts rest on: two in the first group and three
// in "Кольцо", of which two belong to "Узел-2". Index 0 is the title, so an index plus one is the
// line number in the file.
std::vector<std::string> alarm_lines() {
  return {fixtures::kAlarmTitle,
          "15.12.2024 08:00:01\tМагистраль\t10.0.0.5\tУзел-1\t[3] DK-01\tАвария\tНет сигнала",
          "15.12.2024 08:10:00\tМагистраль\t10.0.0.5\tУзел-1\t[3] DK-01\tНорма\tНет сигнала",
          "15.12.2024 09:30:00\tКольцо\t10.0.1.7/3-A\tУзел-2\t-\tНесрочно\tВскрытие шкафа",
          "15.12.2024 10:00:00\tКольцо\t10.0.1.7/3-A\tУзел-2\t-\tНорма\tВскрытие шкафа",
          "15.12.2024 11:00:00\tКольцо\t10.0.1.9\tУзел-3\t-\tПереход на резерв\tПитание от АКБ"};
}

}  // namespace

TEST_F(Window, StartsEmptyWithTheItemUnchecked) {
  EXPECT_EQ(form->GetTitle(), U("Tallyspot for KT71DSL-3U-OVERWARDEN v.1.5"));
  EXPECT_FALSE(form->show_olive());
  EXPECT_TRUE(form->NoFilterPanel->IsShown());
  EXPECT_FALSE(form->AlarmFilterPanel->IsShown());
  EXPECT_FALSE(form->ProgressBar->IsShown());
  EXPECT_EQ(form->StringGrid->GetNumberRows(), 0);
  EXPECT_GE(form->GetSize().x, 680);
  screenshot("start");
}

TEST_F(Window, AlarmJournalWithFilters) {
  open(write_journal(dir / "Alarms_15.12.2024.alarms", alarm_lines()));
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(status(0), U("Открыт файл: Alarms_15.12.2024.alarms"));
  // "Переход на резерв" is hidden while the item is unchecked.
  EXPECT_EQ(status(1), U("Показано строк: 4 из 5"));
  EXPECT_EQ(form->StringGrid->GetNumberRows(), 4);
  EXPECT_EQ(form->StringGrid->GetNumberCols(), 7);
  EXPECT_EQ(form->StringGrid->GetColLabelValue(6), U("Имя аварии/Комментарий"));
  // An alarm journal shows only the time in its first column, while the parameter log keeps the
  // date in front of it.
  EXPECT_EQ(form->StringGrid->GetCellValue(2, 0), U("09:30:00"));
  EXPECT_EQ(form->StringGrid->GetCellValue(2, 2), U("10.0.1.7/3-A"));
  EXPECT_TRUE(form->AlarmFilterPanel->IsShown());
  // Two distinct groups and the leading entry that stands for all of them.
  EXPECT_EQ(form->GroupCB->GetCount(), 3u);
  EXPECT_EQ(form->GroupCB->GetString(0), U("Все группы"));
  EXPECT_EQ(form->GroupCB->GetValue(), U("Все группы"));
  EXPECT_EQ(form->NameCB->GetString(0), U("Все устройства"));
  EXPECT_EQ(form->PortCB->GetString(2), U("-"));
  EXPECT_GE(form->StringGrid->GetColSize(6), 100);

  // The filter runs again on the journal already open, so the fifth record appears without another
  // reading.
  form->ShowOliveClick();
  EXPECT_TRUE(form->show_olive());
  EXPECT_EQ(status(1), U("Показано строк: 5 из 5"));
  screenshot("alarms");

  // The filters add up. The group keeps the records of 09:30, 10:00 and 11:00, the device drops
  // the last of these, and a start time of 09:45 leaves only the one of 10:00.
  choose(form->GroupCB, "Кольцо");
  EXPECT_EQ(status(1), U("Показано строк: 3 из 5"));
  choose(form->NameCB, "Узел-2");
  EXPECT_EQ(status(1), U("Показано строк: 2 из 5"));
  set_time(form->StartTime, 9, 45, 0);
  EXPECT_EQ(status(1), U("Показано строк: 1 из 5"));
  EXPECT_EQ(form->StringGrid->GetCellValue(0, 5), U("Норма"));
  // Back to midnight, so that the zero expected next is not owed to the time limit.
  set_time(form->StartTime, 0, 0, 0);
  // A typed name that is no item shows only records with an empty field: none here.
  type_text(form->NameCB, "Узел");
  EXPECT_EQ(status(1), U("Показано строк: 0 из 5"));
  choose(form->NameCB, "Все устройства");
  choose(form->GroupCB, "Все группы");
  EXPECT_EQ(status(1), U("Показано строк: 5 из 5"));
}

TEST_F(Window, TheStatusBarShowsTheWholeFileName) {
  open(write_journal(dir / "Alarms_01.12.2026.alarms", alarm_lines()));
  ASSERT_EQ(status(0), U("Открыт файл: Alarms_01.12.2026.alarms"));
  wxRect pane;
  ASSERT_TRUE(form->GetStatusBar()->GetFieldRect(0, pane));
  // The pane has to be more than 8 pixels wider than the text, since a pane of just the text's
  // width could lose the last letters to its borders.
  EXPECT_GT(pane.width, form->GetStatusBar()->GetTextExtent(status(0)).x + 8);
  screenshot("status");
}

TEST_F(Window, ParameterLogShowsTheDateFilter) {
  open(write_journal(dir / "Parameters.param",
                     {fixtures::kParamTitle, "10.12.2024 18:30:00\tГ\t10.0.0.5\tУ\tDK-01[3]\tUAS\t5\tс",
                      "11.12.2024 01:00:00\tГ\t10.0.0.5\tУ\tPW-02[1]\tU\t-48\tВ",
                      "12.12.2024 09:00:00\tГ\t10.0.0.5\tУ\tPW-02[1]\tI\t2\tА"}));
  EXPECT_TRUE(form->ParamFilterPanel->IsShown());
  EXPECT_TRUE(form->StartDate->IsShown());
  // The pickers take the days of the first and the last record, so a freshly opened log is shown
  // whole.
  EXPECT_EQ(form->StartDate->GetValue().GetDay(), 10);
  EXPECT_EQ(form->EndDate->GetValue().GetDay(), 12);
  // The journal's own date form, whatever the locale.
  EXPECT_EQ(form->StartDate->GetText(), U("10.12.2024"));
  EXPECT_EQ(form->EndDate->GetText(), U("12.12.2024"));
  EXPECT_EQ(status(1), U("Показано строк: 3 из 3"));
  EXPECT_EQ(form->StringGrid->GetCellValue(0, 0), U("10.12.2024 18:30:00"));
  // The value has to match in full: "UAS" in the first record begins with the same letter and is
  // still left out.
  choose(form->ParamCB, "U");
  EXPECT_EQ(status(1), U("Показано строк: 1 из 3"));
  choose(form->ParamCB, "Все параметры");
  // The start time goes with the start date and is not applied to each day. From 10.12.2024 19:00
  // on only the 18:30 record falls out; the one of 11 December stays although 01:00 is an earlier
  // hour.
  set_time(form->StartTime, 19, 0, 0);
  EXPECT_EQ(status(1), U("Показано строк: 2 из 3"));
  screenshot("param");

  // A day picked in the drop-down calendar filters at once.
  wxComboCtrl* combo = nullptr;
  // The drop-down part of the date picker is a child window, found here by its type.
  for (wxWindow* child : form->EndDate->GetChildren())
    if (auto* c = dynamic_cast<wxComboCtrl*>(child)) combo = c;
  ASSERT_NE(combo, nullptr);
  combo->Popup();
  pump_until([] { return false; }, 200);
  auto* calendar = dynamic_cast<wxCalendarCtrlBase*>(combo->GetPopupControl()->GetControl());
  ASSERT_NE(calendar, nullptr);
  // Weeks start on Monday whatever the system locale: wx's own calendar, told so.
  EXPECT_TRUE(calendar->HasFlag(wxCAL_MONDAY_FIRST));
  EXPECT_NE(dynamic_cast<wxGenericCalendarCtrl*>(calendar), nullptr);
  screenshot("calendar");
  const wxDateTime day(11, wxDateTime::Dec, 2024);
  // SetDate moves the selection without an event, so the double click that ends a user's choice is
  // sent by hand.
  calendar->SetDate(day);
  wxCalendarEvent picked(calendar, day, wxEVT_CALENDAR_DOUBLECLICKED);
  calendar->GetEventHandler()->ProcessEvent(picked);
  pump_until([] { return false; }, 100);
  EXPECT_EQ(form->EndDate->GetText(), U("11.12.2024"));
  // The start is still 10.12.2024 19:00, which keeps the first record out, and the new end date
  // removes the one of 12 December. The record of 11 December is left.
  EXPECT_EQ(status(1), U("Показано строк: 1 из 3"));
  EXPECT_FALSE(combo->IsPopupShown());

  // Another kind hides the date filter again.
  open(write_journal(dir / "ActionLog_15.12.2024.action",
                     {fixtures::kActionTitle, "Администратор\t15.12.2024 07:59:00\t---\t---\t---\tЗапуск программы"}));
  EXPECT_TRUE(form->ActionFilterPanel->IsShown());
  EXPECT_FALSE(form->ParamFilterPanel->IsShown());
  EXPECT_FALSE(form->StartDate->IsShown());
  EXPECT_EQ(form->UserCB->GetString(1), U("Администратор"));
}

TEST_F(Window, TitleOnlyFileAndFailures) {
  // A title with no records makes a valid, empty journal: the columns and their headings are set
  // up, and the check of errors further down covers this file too.
  open(write_journal(dir / "t.alarms", {fixtures::kAlarmTitle}));
  EXPECT_EQ(status(1), U("Показано строк: 0 из 0"));
  EXPECT_EQ(form->StringGrid->GetNumberCols(), 7);
  EXPECT_EQ(form->StringGrid->GetColLabelValue(0), U("Время"));

  // Damaged lines are left out, the rest is shown, and the status bar says so; the
  // first one's message is at hand over the status bar.
  auto lines = alarm_lines();
  lines[3] = "вчера\tКольцо";
  lines.push_back("мусор строка");
  open(write_journal(dir / "bad.alarms", lines));
  EXPECT_TRUE(errors.empty());
  ASSERT_NE(form->journal(), nullptr);
  EXPECT_EQ(form->journal()->size(), 4u);
  EXPECT_EQ(status(1), U("Показано строк: 3 из 4"));
  ASSERT_EQ(form->GetStatusBar()->GetFieldsCount(), 3);
  EXPECT_EQ(status(2), U("Пропущено строк с ошибкой: 2, первая — строка 4"));
  ASSERT_NE(form->GetStatusBar()->GetToolTip(), nullptr);
  EXPECT_NE(form->GetStatusBar()->GetToolTipText().find(
                U("Ошибка в строке 4 журнала «bad.alarms»: «вчера» не является датой и временем.")),
            wxString::npos)
      << form->GetStatusBar()->GetToolTipText();
  EXPECT_TRUE(form->AlarmFilterPanel->IsShown());
  // The status bar has just gained a field, so wx gets time to lay it out before the widths are
  // measured.
  pump_until([] { return false; }, 100);
  for (int i = 0; i < 3; ++i) {
    wxRect pane;
    ASSERT_TRUE(form->GetStatusBar()->GetFieldRect(i, pane));
    EXPECT_GE(pane.width, form->GetStatusBar()->GetTextExtent(status(i)).x) << i;
  }
  screenshot("skipped");

  // The next journal has no damage: the notice goes.
  open(write_journal(dir / "Alarms.alarms", alarm_lines()));
  EXPECT_EQ(status(1), U("Показано строк: 4 из 5"));
  EXPECT_EQ(form->GetStatusBar()->GetFieldsCount(), 2);
  EXPECT_TRUE(form->skipped_notice().empty());
  EXPECT_EQ(form->GetStatusBar()->GetToolTip(), nullptr);

  // A file that cannot be read shows nothing and says why.
  open(dir / "missing.alarms");
  // The message may arrive after reading() has turned false, so it gets up to two seconds more.
  pump_until([this] { return !errors.empty(); }, 2000);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(U("файл не найден")), wxString::npos) << errors[0];
  EXPECT_EQ(form->StringGrid->GetNumberRows(), 0);
  EXPECT_EQ(form->journal(), nullptr);
  EXPECT_FALSE(form->ProgressBar->IsShown());
  EXPECT_TRUE(form->NoFilterPanel->IsShown());

  // A good journal is opened first so that the grid has rows and columns to lose when the next
  // file is not read.
  open(write_journal(dir / "Alarms.alarms", alarm_lines()));
  EXPECT_EQ(status(1), U("Показано строк: 4 из 5"));
  // A capitalised extension is not read and leaves nothing of the last file on show.
  open(write_journal(dir / "Alarms.ALARMS", alarm_lines()));
  EXPECT_EQ(status(0), U("Открыт файл: Alarms.ALARMS"));
  EXPECT_EQ(form->StringGrid->GetNumberRows(), 0);
  EXPECT_EQ(form->StringGrid->GetNumberCols(), 0);
  // Still the one message from the missing file: the unread extension puts its name in the status
  // bar but raises no error.
  EXPECT_EQ(errors.size(), 1u);
}

// A filter box takes every distinct value of its column, however many there are.
TEST_F(Window, FilterBoxWithManyValues) {
  std::vector<std::string> lines = {fixtures::kActionTitle};
  for (int i = 0; i < 20000; ++i)
    lines.push_back("Иванов\t15.12.2024 08:00:00\t---\t---\t---\tДействие " + std::to_string(i));
  open(write_journal(dir / "many.action", lines));
  // The 20000 distinct actions and the entry for all of them.
  ASSERT_EQ(form->ActCB->GetCount(), 20001u);
  // The last value is chosen because a shortened list would lack it. It matches one record only,
  // since each action has a number of its own.
  choose(form->ActCB, "Действие 19999");
  EXPECT_EQ(status(1), U("Показано строк: 1 из 20000"));
}

TEST_F(Window, ControlsAreLockedWhileReadingAndClosingMidReadIsSafe) {
  std::string bytes = plat::utf8_to_cp1251(fixtures::kAlarmTitle) + "\r\n";
  // One line is converted and then repeated as bytes, which spares 400000 conversions.
  const std::string line = plat::utf8_to_cp1251(
      "15.12.2024 08:00:01\tМагистраль\t10.0.0.5\tУзел-1\t[3] DK-01\tАвария\tНет синхронизации потока\r\n");
  bytes.reserve(bytes.size() + line.size() * 400000);
  for (int i = 0; i < 400000; ++i) bytes += line;
  fixtures::write_bytes(dir / "big.alarms", bytes);
  form->read_options = tally::ReadOptions{1, 1};

  form->OpenLog(dir / "big.alarms");
  // No events are pumped before these checks, so they see the state OpenLog itself leaves:
  // controls locked and the progress bar already shown.
  ASSERT_TRUE(form->reading());
  EXPECT_FALSE(form->FilterPanel->IsEnabled());
  EXPECT_FALSE(form->Menu->GetToolEnabled(TTallyspotForm::ID_OPEN));
  EXPECT_FALSE(form->Menu->GetToolEnabled(TTallyspotForm::ID_SHOW_OLIVE));
  EXPECT_TRUE(form->ProgressBar->IsShown());
  // Laid out below the grid, across the window.
  EXPECT_GT(form->ProgressBar->GetPosition().y, form->StringGrid->GetPosition().y);
  EXPECT_GT(form->ProgressBar->GetSize().x, form->Body->GetClientSize().x / 2);
  screenshot("reading", 120);
  // This file does not exist. CUR_FILE must keep its value, and the empty errors at the end show
  // that the file was never tried.
  form->OpenLog(dir / "other.alarms");  // a second reading does not start
  EXPECT_EQ(form->CUR_FILE.filename(), "big.alarms");
  pump_until([this] { return !form->reading(); });
  EXPECT_EQ(status(1), U("Показано строк: 400000 из 400000"));
  EXPECT_TRUE(form->FilterPanel->IsEnabled());
  EXPECT_TRUE(form->Menu->GetToolEnabled(TTallyspotForm::ID_OPEN));
  // Goes to the last row, so the grid has to draw the far end of the journal as well.
  form->StringGrid->MakeCellVisible(399999, 0);
  pump_until([] { return false; }, 50);

  // Started only to be interrupted by the close below.
  form->OpenLog(dir / "big.alarms");
  ASSERT_TRUE(form->reading());
  form->Close(true);  // cancels and waits for the reading thread
  // The closed form is going to be deleted, so the pointer is dropped at once; TearDown would
  // otherwise call Destroy on it again.
  form = nullptr;
  pump_until([] { return false; }, 50);
  // A reading cancelled by closing the window is not reported as an error.
  EXPECT_TRUE(errors.empty());
}

// The tests need a main of their own because wx has to be started before the first of them and
// shut down after the last.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // GoogleTest has taken its own flags out of argv by now, so wx does not see them.
  const char* d = std::getenv("DISPLAY");
  if (d != nullptr && *d != '\0') {
    // The application object has to be in place before wxEntryStart, as no macro here provides
    // one.
    wxApp::SetInstance(new wxApp());
    // CallOnInit runs only if wxEntryStart succeeded. If either fails, the tests are skipped and
    // do not fail.
    g_display = wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
  }
  const int rc = RUN_ALL_TESTS();
  if (g_display) {
    // wxEntryCleanup deletes the application object, so OnExit has to be called before it.
    wxTheApp->OnExit();
    wxEntryCleanup();
  }
  return rc;
}
