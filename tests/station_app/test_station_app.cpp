// Owlwatch as a whole, started the way the program starts it, in a temporary program
// folder: one KV-3U node on a simulated chassis that reports an alarm and one pinged
// node. The administrator logs in through the login form; the chassis' alarm must become
// a row of the alarm grid and a line of the alarm log; a second copy of the program ends
// at once; the user changes; the exit waits for every poll thread and writes its line.
#include <gtest/gtest.h>
#include <wx/wx.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <atomic>

#include <csignal>
#include <sys/stat.h>
#include <map>

#include "alert_dialog.h"
#include "chassis_sim/simulator.h"
#include "journal_files.h"
#include "login_form.h"
#include "mlog.h"
#include "poll_threads.h"
#include "reg_list.h"
#include "proc/spawn.h"
#include "session_state.h"
#include "station_app.h"
#include "station_closer.h"
#include "station_settings.h"
#include "str_utils.h"
#include "text/cp1251.h"
#include "ui_dialogs.h"
#include "wait_form.h"
#include "exit_wait.h"
#include <wx/modalhook.h>
#include "wx_main_queue.h"

namespace {

bool g_display = false;
bool g_private = false;
using Clock = std::chrono::steady_clock;

void pump(int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    wxTheApp->Yield(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool pump_until(const std::function<bool()>& done, int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    if (done()) return true;
    wxTheApp->Yield(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

std::string read_text(const std::filesystem::path& p) {
  std::string b;
  if (!plat::read_file(p, b)) return {};
  return plat::cp1251_to_utf8(b);
}

// Fills the login form with a name and password and presses "Войти", the way a user
// does; records every message box.
struct LoginUi : UiDialogs {
  // Called instead of recording a message whose text begins with its key (a real box
  // may be shown from there).
  std::map<std::string, std::function<void(wxWindow*, const std::string&)>> boxes;
  std::string login, password;
  bool cancel = false;  // press "Отмена" instead
  int logins = 0, shown = 0;
  Answer answer = Answer::No;
  std::string save_file;  // the save dialog's choice ("" = cancelled)
  std::vector<std::string> messages;
  void Message(wxWindow* parent, const std::string& text, const std::string& caption, BoxIcon icon) override {
    messages.push_back(text);
    for (auto& [key, box] : boxes)
      if (text.rfind(key, 0) == 0) return box(parent, text);
    (void)caption;
    (void)icon;
  }
  Answer Ask(wxWindow*, const std::string& text, const std::string&, bool) override {
    messages.push_back(text);
    return answer;
  }
  std::string SaveFile(wxWindow*, const std::string&, const std::string&, const std::string&) override {
    return save_file;
  }
  int ShowModal(wxDialog& d) override {
    auto* form = dynamic_cast<TLoginForm*>(&d);
    if (!form) return wxID_CANCEL;
    ++shown;
    d.Show();
    pump(50);
    if (cancel) {
      wxCommandEvent click(wxEVT_BUTTON, form->CancelBtn->GetId());
      click.SetEventObject(form->CancelBtn);
      form->CancelBtn->GetEventHandler()->ProcessEvent(click);
      return wxID_CANCEL;
    }
    if (login.empty()) return wxID_CANCEL;
    form->LoginEdit->SetValue(W(login));
    form->Password->SetValue(W(password));
    ++logins;
    wxCommandEvent click(wxEVT_BUTTON, form->OKBtn->GetId());
    click.SetEventObject(form->OKBtn);
    form->OKBtn->GetEventHandler()->ProcessEvent(click);
    login.clear();
    return wxID_OK;
  }
};

const char* const kAlarm = "Напряжение отсутствует";

// A station run with SIGTERM watched by its closer, as the program runs it;
// End (or the destructor) stops watching and gives SIGTERM its old handling back.
struct WatchedRun {
  StationRun run;
  StationCloser closer{[this]() -> wxFrame* { return run.frame(); }};
  struct sigaction old_term {};
  WatchedRun() {
    StationCloser::ForgetRequest();
    sigaction(SIGTERM, nullptr, &old_term);
    StationCloser::InstallSignals();
    closer.Start();
  }
  ~WatchedRun() { End(); }
  void End() {
    if (ended_) return;
    ended_ = true;
    closer.Stop();
    sigaction(SIGTERM, &old_term, nullptr);
    StationCloser::ForgetRequest();
  }

 private:
  bool ended_ = false;
};

class StationAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!g_display) GTEST_SKIP() << "no display";
    if (!g_private) GTEST_SKIP() << "needs a network namespace of its own";
    char tmpl[] = "/tmp/owl-app-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    home = tmpl;
    std::filesystem::create_directories(home / "sys");
    for (const char* f : {"alarm.wav", "norma.wav"})
      std::filesystem::copy_file(std::filesystem::path(OW_STAGE_DIR) / "sys" / f, home / "sys" / f);
    ::setenv("OWLWATCH_HOME", home.c_str(), 1);
    ::setenv("OWLWATCH_SOUND_DEVICE", "null", 1);
    ::setenv("OWLWATCH_RUNTIME_DIR", (home / "run").c_str(), 1);

    // Settings: the administrator's password and one user.
    PROG_DIR = home.string() + "/";
    CFG_SET_DEFAULTS();
    set_admin_password("Сова-1");
    USERS = {{"oper", ""}};
    set_password(USERS[0], "дежурный");
    CFG_TRAP_PORT = 10162;
    std::string err;
    ASSERT_TRUE(ConfSave(&err)) << err;
    USERS.clear();
    CFG_ADMIN_PASS.clear();

    // The map: the chassis and this computer.
    const char* map[] = {
        "[AreaNodes]", "Name[1]=Центр", "Survey[1]=0",
        "[GroupNodes]", "Selected=1", "Name[1]=Станция 1", "Top[1]=16", "Left[1]=16", "Parent[1]=Центр",
        "BG[1]=", "Survey[1]=0",
        "[DevNodes]",
        "IP[1]=127.0.0.2", "Name[1]=Шасси", "Login[1]=admin", "Pass[1]=", "Type[1]=1", "Top[1]=40", "Left[1]=40",
        "Parent[1]=Станция 1",
        "IP[2]=127.0.0.1", "Name[2]=Сервер", "Type[2]=2", "Top[2]=40", "Left[2]=150", "Parent[2]=Станция 1",
    };
    std::string text;
    for (const char* l : map) text += std::string(l) + "\r\n";
    ASSERT_TRUE(plat::write_file_atomic(home / "default.ini", plat::utf8_to_cp1251(text), 0600));

    // The chassis with a full set of boards and one alarm.
    chassis_sim::Scenario sc;
    sc.server.port = 80;
    chassis_sim::ChassisState c;
    c.address = "127.0.0.2";
    c.boards = chassis_sim::full_board_set();
    chassis_sim::Alarm a;
    a.slot = 2;
    a.oid = ".4.2.11.0";
    a.name = kAlarm;
    a.prio = 1;
    c.alarms.push_back(a);
    sc.chassis.push_back(c);
    sim = std::make_unique<chassis_sim::Simulator>(std::move(sc));
    ASSERT_TRUE(sim->start(&err)) << err;
    SetUi(&ui);
  }
  void TearDown() override {
    if (sim) sim->stop();
    SetUi(nullptr);
    if (!home.empty()) std::filesystem::remove_all(home);
  }

  std::filesystem::path log_file(const char* prefix, const char* ext) const {
    return home / "log" / (std::string(prefix) + plat::fmt_date(Now()) + ext);
  }

  std::filesystem::path home;
  std::unique_ptr<chassis_sim::Simulator> sim;
  LoginUi ui;
};

TEST_F(StationAppTest, CancellingTheFirstLoginEndsTheProgram) {
  wxIdleEvent::SetMode(wxIDLE_PROCESS_ALL);
  wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_ALL);
  StationRun run;
  ASSERT_TRUE(run.Start());
  // The start stops idle and update-UI events going to every window.
  EXPECT_EQ(wxIdleEvent::GetMode(), wxIDLE_PROCESS_SPECIFIED);
  EXPECT_EQ(wxUpdateUIEvent::GetMode(), wxUPDATE_UI_PROCESS_SPECIFIED);
  ui.cancel = true;
  ASSERT_TRUE(pump_until([&] { return run.frame() == nullptr; }, 10000));
  EXPECT_EQ(ui.shown, 1);
  EXPECT_FALSE(LOGGED_IN);
  run.Stop();
  const std::string actions = read_text(log_file("ActionLog_", ".action"));
  EXPECT_NE(actions.find("\tЗапуск программы\r\n"), std::string::npos) << actions;
  EXPECT_EQ(actions.find("Закрытие программы"), std::string::npos) << actions;
}

// SIGTERM while the device-clock warning (a real, modal message box) and an alarm
// pop-up are open: the box is answered, the main window closes the orderly way within
// the exit wait, and no window of the station is left behind.
TEST_F(StationAppTest, SignalClosesTheStationWithTheClockWarningAndAPopUpOpen) {
  sim->stop();
  chassis_sim::Scenario sc;
  sc.server.port = 80;
  chassis_sim::ChassisState c;
  c.address = "127.0.0.2";
  c.boards = chassis_sim::full_board_set();
  c.clock_skew_s = 600;  // ten minutes ahead
  chassis_sim::Alarm a;
  a.slot = 2;
  a.oid = ".4.2.11.0";
  a.name = kAlarm;
  a.prio = 1;
  c.alarms.push_back(a);
  sc.chassis.push_back(c);
  sim = std::make_unique<chassis_sim::Simulator>(std::move(sc));
  std::string err;
  ASSERT_TRUE(sim->start(&err)) << err;
  {
    // Pop-ups on.
    plat::IniFile ini;
    ASSERT_TRUE(ini.load(home / "config.ini"));
    ini.write_bool("Admin", "ShowMessage", true);
    ASSERT_TRUE(ini.save(home / "config.ini", 0600));
  }

  WatchedRun watched;
  StationRun& run = watched.run;
  ASSERT_TRUE(run.Start());
  ASSERT_NE(run.frame(), nullptr);

  bool warned = false, answered = false, popup_open = false;
  std::thread killer;
  ui.boxes["Время устройства"] = [&](wxWindow* parent, const std::string& text) {
    if (warned) return;
    warned = true;
    // The chassis' alarm pop-up comes too; then the signal, while both are open.
    popup_open = pump_until(
        [] {
          for (wxWindow* w : wxTopLevelWindows)
            if (dynamic_cast<alarmgui::TOKBottomDlg*>(w) && w->IsShown()) return true;
          return false;
        },
        20000);
    killer = std::thread([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      ::kill(::getpid(), SIGTERM);
    });
    ui.UiDialogs::Message(parent, text, "Внимание", BoxIcon::Warning);
    answered = true;
  };
  ui.login = "admin";
  ui.password = "Сова-1";
  const auto t0 = Clock::now();
  const bool closed = pump_until([&] { return run.frame() == nullptr; }, 60000);
  if (killer.joinable()) killer.join();
  pump(300);
  watched.End();
  ASSERT_TRUE(warned) << "no clock warning";
  EXPECT_TRUE(popup_open) << "no alarm pop-up";
  EXPECT_TRUE(answered) << "the warning was not closed";
  ASSERT_TRUE(closed) << "the station did not close";
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(45));
  std::vector<std::string> left;
  for (wxWindow* w : wxTopLevelWindows)
    if (!w->IsBeingDeleted()) left.push_back(U(w->GetLabel()));
  EXPECT_TRUE(left.empty()) << left.front();
  EXPECT_EQ(PollThreadsAlive(), 0);
  run.Stop();
  const std::string actions = read_text(log_file("ActionLog_", ".action"));
  EXPECT_NE(actions.find("\tЗакрытие программы\r\n"), std::string::npos) << actions;
}

// "Выход" while the journals' disk is full: the action log's question names the real
// reason; Cancel on it (here a SIGTERM answers it, as the user would) lets the running
// exit go on rather than start a second one inside it, the window goes within the exit
// wait, and the lines that could not be written are named with their count.
TEST_F(StationAppTest, CloseDuringALogOutageEndsWithinTheExitWait) {
  struct RecordBoxes : wxModalDialogHook {
    std::vector<std::string> texts;
    int Enter(wxDialog* d) override {
      if (auto* m = dynamic_cast<wxMessageDialog*>(d)) texts.push_back(U(m->GetMessage()));
      return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
  } boxes;
  boxes.Register();
  WatchedRun watched;
  StationRun& run = watched.run;
  ASSERT_TRUE(run.Start());
  ui.login = "admin";
  ui.password = "Сова-1";
  ASSERT_TRUE(pump_until([&] { return LOGGED_IN && DEVS[1].Used; }, 10000));
  TFmain* f = run.frame();
  ASSERT_NE(f, nullptr);

  // The journals move to a folder on a full disk (every write answers ENOSPC).
  const std::filesystem::path full = home / "full";
  std::filesystem::create_directories(full / "log");
  std::filesystem::create_symlink("/dev/full", full / "log" / ("ActionLog_" + plat::fmt_date(Now()) + ".action"));
  CFG_LOG_FOLDER = full.string() + "/";
  std::thread killer([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ::kill(::getpid(), SIGTERM);
  });
  testing::internal::CaptureStderr();
  const auto t0 = Clock::now();
  f->Close();  // "Выход"
  const bool gone = pump_until([&] { return run.frame() == nullptr; }, 30000);
  const auto took = Clock::now() - t0;
  killer.join();
  const std::string err = testing::internal::GetCapturedStderr();
  pump(200);
  watched.End();
  boxes.Unregister();
  ASSERT_TRUE(gone) << "the station did not end";
  EXPECT_LT(took, std::chrono::milliseconds(EXIT_DEADLINE_MS));
  EXPECT_EQ(PollThreadsAlive(), 0);
  std::vector<std::string> left;
  for (wxWindow* w : wxTopLevelWindows)
    if (!w->IsBeingDeleted()) left.push_back(U(w->GetLabel()));
  EXPECT_TRUE(left.empty()) << left.front();
  ASSERT_FALSE(boxes.texts.empty()) << "no question";
  EXPECT_EQ(boxes.texts.front().rfind("Программа не может выполнить запись в лог! Нет места на диске!", 0), 0u)
      << boxes.texts.front();
  EXPECT_EQ(boxes.texts.size(), 1u);  // asked once: no second exit asked again
  EXPECT_NE(err.find("Строк журнала не записано: "), std::string::npos) << err;
  EXPECT_NE(err.find("Нет места на диске"), std::string::npos) << err;
  run.Stop();
}

TEST_F(StationAppTest, StartLoginAlarmSecondCopyUserChangeAndExit) {
  StationRun run;
  ASSERT_TRUE(run.Start());
  TFmain* f = run.frame();
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->IsShown());
  EXPECT_FALSE(LOGGED_IN);

  // The tick asks for the login; a wrong password first, then the right one.
  ui.login = "admin";
  ui.password = "wrong";
  ASSERT_TRUE(pump_until([&] { return ui.logins == 1; }, 5000));
  EXPECT_FALSE(LOGGED_IN);
  EXPECT_EQ(U(f->LoginForm->LabMSG->GetLabel()), "Неверно введен логин или пароль!");
  ui.login = "admin";
  ui.password = "Сова-1";
  ASSERT_TRUE(pump_until([&] { return LOGGED_IN; }, 5000));
  EXPECT_TRUE(IS_ADMIN);
  EXPECT_TRUE(f->IsShown());
  EXPECT_TRUE(f->engine_started());
  EXPECT_EQ(AREAS.size(), 1u);
  EXPECT_TRUE(DEVS[1].Used);
  EXPECT_TRUE(DEVS[2].Used);
  EXPECT_NE(U(f->GetTitle()).find("default.ini"), std::string::npos);

  // Within 15 s the chassis' alarm is a grid row and an alarm log line.
  auto grid_has_alarm = [&] {
    const auto& g = f->desk().grid();
    for (std::size_t r = 0; r < g.size(); ++r)
      if (g.Cell(r, 7) == kAlarm && g.Cell(r, 4) == "Шасси") return true;
    return false;
  };
  ASSERT_TRUE(pump_until(grid_has_alarm, 15000)) << "no alarm row";
  const std::string alarms = read_text(log_file("Alarms_", ".alarms"));
  EXPECT_NE(alarms.find("\tСтанция 1\t127.0.0.2\tШасси\t[2] "), std::string::npos) << alarms;
  EXPECT_NE(alarms.find("\tАвария\t" + std::string(kAlarm) + "\r\n"), std::string::npos) << alarms;
  EXPECT_TRUE(pump_until([&] { return DEVS[2].Thr.AnsCount > 0; }, 5000)) << "the pinged node never answered";
  pump(1200);
  EXPECT_NE(U(f->GetStatusBar()->GetStatusText(1)), "Потоки");
  EXPECT_EQ(U(f->GetStatusBar()->GetStatusText(1)), "Потоки: 2 шт.");
  f->Raise();
  pump(300);
  const std::string shot = std::string(OW_TEST_ARTEFACTS) + "/station_running.png";
  if (std::system(("import -window root '" + shot + "' >/dev/null 2>&1").c_str()) != 0)
    std::cerr << "no screenshot (import missing)\n";

  // A second copy on the same program folder ends at once and brings this one forward.
  plat::RunOptions o;
  o.timeout_ms = 10000;
  const auto t0 = Clock::now();
  const plat::ProcessResult second = plat::run_process({std::string(OW_STAGE_DIR) + "/owlwatch"}, o);
  EXPECT_TRUE(second.started) << second.error;
  EXPECT_FALSE(second.timed_out);
  EXPECT_EQ(second.exit_code, 0) << second.output;
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(5));
  EXPECT_TRUE(pump_until([&] { return run.raise_requests() == 1; }, 3000));

  // A modified map: "Yes" to the save question, then the save dialog cancelled, keeps
  // the station running.
  MAP_MODIFIED = true;
  ui.answer = Answer::Yes;
  f->Close();
  pump(100);
  ASSERT_EQ(run.frame(), f);
  EXPECT_TRUE(f->IsShown());
  EXPECT_FALSE(CLOSING);
  ASSERT_FALSE(ui.messages.empty());
  EXPECT_EQ(ui.messages.back(), "Сохранить конфигурацию перед завершением работы программы?");

  // A change of user through the main menu's item.
  ui.login = "oper";
  ui.password = "дежурный";
  f->LoginBtnClick();
  EXPECT_FALSE(IS_ADMIN);
  EXPECT_EQ(CUR_USER, "oper");
  pump(1200);
  EXPECT_EQ(U(f->GetStatusBar()->GetStatusText(5)), "oper");

  // Exit: the wait window until every poll thread has ended, then the window goes.
  MAP_MODIFIED = false;
  const auto t1 = Clock::now();
  f->Close();
  ASSERT_TRUE(pump_until([&] { return run.frame() == nullptr; }, 30000));
  EXPECT_LT(Clock::now() - t1, std::chrono::seconds(20));
  EXPECT_EQ(PollThreadsAlive(), 0);
  EXPECT_FALSE(DEVS[1].Used);
  EXPECT_TRUE(CLOSING);
  run.Stop();

  // The action log of the run, line by line.
  const std::string actions = read_text(log_file("ActionLog_", ".action"));
  std::vector<std::pair<std::string, std::string>> lines;  // user, action
  std::size_t pos = actions.find("\r\n") + 2;               // after the title line
  while (pos < actions.size()) {
    const std::size_t end = actions.find("\r\n", pos);
    const std::string line = actions.substr(pos, end - pos);
    pos = end + 2;
    const std::size_t tab = line.find('\t');
    lines.emplace_back(line.substr(0, tab), line.substr(line.rfind('\t') + 1));
    EXPECT_NE(line.find("\t---\t---\t---\t"), std::string::npos) << line;
  }
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"---", "Запуск программы"},
      {"Администратор", "Авторизация"},
      {"oper", "Смена пользователя"},
      {"oper", "Закрытие программы"},
  };
  EXPECT_EQ(lines, expected) << actions;
}

// A settings file that is there but cannot be read (here a pipe, which must not block
// the start either) stops the start with a message naming it: no login form opens on
// defaults, whose administrator has an empty password.
TEST(StationStart, UnreadableSettingsStopTheStart) {
  if (!g_display) GTEST_SKIP() << "no display";
  char tmpl[] = "/tmp/owl-unreadable-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::filesystem::path home = tmpl;
  ::setenv("OWLWATCH_HOME", home.c_str(), 1);
  ::setenv("OWLWATCH_RUNTIME_DIR", (home / "run").c_str(), 1);
  ASSERT_EQ(::mkfifo((home / "config.ini").c_str(), 0600), 0);
  LoginUi ui;
  SetUi(&ui);
  {
    StationRun run;
    const auto t0 = Clock::now();
    EXPECT_FALSE(run.Start());
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(5));
    EXPECT_TRUE(run.failed());
    EXPECT_EQ(run.frame(), nullptr);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find((home / "config.ini").string()), std::string::npos) << ui.messages[0];
    EXPECT_NE(ui.messages[0].find("именованный канал"), std::string::npos) << ui.messages[0];
    EXPECT_EQ(ui.shown, 0);  // no login form
    // The folder is free again for the next start.
    SingleInstance next;
    EXPECT_TRUE(next.Acquire(PROG_DIR, [] {}));
    next.Release();
  }
  SetUi(nullptr);
  std::filesystem::remove_all(home);
}

// The About window and the wait window of the run, on their own.
TEST(RunForms, AboutAndWaitWindows) {
  if (!g_display) GTEST_SKIP() << "no display";
  auto* parent = new wxFrame(nullptr, wxID_ANY, "parent");
  DEBUG_MODE = false;
  auto* about = new TFAbout(parent);
  about->FormShow();
  about->Show();
  pump(100);
  EXPECT_EQ(U(about->GetTitle()), "О программе");
  EXPECT_EQ(U(about->LabelName->GetLabel()), "3U-OVERWARDEN");
  EXPECT_EQ(U(about->LabelVersion->GetLabel()), VERSION_TEXT + " 011223");
  EXPECT_FALSE(about->PanelDebug->IsShown());
  DEBUG_MODE = true;
  about->FormShow();
  EXPECT_TRUE(about->PanelDebug->IsShown());
  DEBUG_MODE = false;
  // The debug listing: the regenerator list, then every parameter with a value kind.
  REG_LST = {REG_LIST{3, "127.0.0.11", 5}};
  T3UDev& d = DEVS[7];
  DEV_CLEAR_FULL(d);
  d.Used = true;
  d.Slots[2].ParCount = 3;
  d.Slots[2].Params[3].ValKind = 4;
  d.Slots[2].Params[3].Mark = TParMark(1);
  const auto lines = TFAbout::DebugListing("10:00:00");
  EXPECT_EQ(lines, (std::vector<std::string>{"10:00:00 NUM REGS: (from [0])0", "10:00:00 REG_LIST[0] 127.0.0.11/5",
                                             "10:00:00   Not sended ",
                                             "10:00:00    DEV[7] slot:2 param3 color=1 tabind=4"}));
  DEV_CLEAR_FULL(d);
  REG_LST.clear();

  auto* wait = new TFormWait(parent);
  WAIT_MODE = 1;
  wait->FormShow();
  wait->Show();
  pump(100);
  EXPECT_EQ(U(wait->Caption->GetLabel()), "Загрузка карты. Подождите...");
  EXPECT_FALSE(wait->WaitTimer.IsRunning());
  WAIT_MODE = 0;
  wait->FormShow();
  EXPECT_EQ(U(wait->Caption->GetLabel()), "Завершение работы. Подождите...");
  pump(100);  // no node: the first check ends the wait
  EXPECT_FALSE(wait->IsShown());
  parent->Destroy();
  pump(50);
}

// The exit gives up waiting at its deadline when a poll thread never ends.
TEST(RunForms, ExitWaitGivesUpAtItsDeadline) {
  if (!g_display) GTEST_SKIP() << "no display";
  struct StuckPoll : LocalPollControl {
    void DelStart(int n) override { DEVS[n].DelStarted = true; }  // the thread never ends
  } poll;
  SetPollControl(&poll);
  T3UDev& d = DEVS[9];
  DEV_CLEAR_FULL(d);
  d.Used = true;
  d.Name = "Зависший";
  auto* parent = new wxFrame(nullptr, wxID_ANY, "parent");
  auto* wait = new TFormWait(parent);
  wait->deadline_ms = 300;
  WAIT_MODE = 0;
  const auto t0 = Clock::now();
  wait->Run();
  EXPECT_TRUE(wait->timed_out);
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(5));
  EXPECT_NE(U(wait->Memo->GetValue()).find("[9] 127.0.0.1 Зависший"), std::string::npos) << U(wait->Memo->GetValue());
  EXPECT_TRUE(d.DelReq);
  DEV_CLEAR_FULL(d);
  SetPollControl(nullptr);
  parent->Destroy();
  pump(50);
}

// The exit ends as soon as the nodes are gone, not at the deadline, also before any
// login (the tick then does nothing) and with many nodes: each node leaves without the
// map and tree following it.
TEST(RunForms, ExitEndsOnceTheNodesAreGone) {
  if (!g_display) GTEST_SKIP() << "no display";
  MapModelReset();
  LOGGED_IN = false;
  IS_ADMIN = true;
  char tmpl[] = "/tmp/owl-exit-XXXXXX";  // the exit's journal line goes here
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::filesystem::path logs = tmpl;
  CFG_LOG_FOLDER = logs.string() + "/";
  auto* f = new TFmain();
  EXPECT_EQ(f->FDEVpars, nullptr);  // the node window is built when first opened
  Group_Add("Группа", 16, 16, "");
  for (int i = 0; i < 300; ++i) {
    T3UDev rec;
    DEV_CLEAR_FULL(rec);
    rec.Thr.IP = "127.0.1." + std::to_string(i % 250 + 1);
    rec.Name = "Узел " + std::to_string(i);
    rec.DevType = NK_OTHER;
    ASSERT_GT(Thread_Add(rec, false), 0);
  }
  f->Show();
  pump(100);
  bool gone = false;
  f->Bind(wxEVT_DESTROY, [&gone, f](wxWindowDestroyEvent& e) {
    if (e.GetEventObject() == f) gone = true;
    e.Skip();
  });
  MAP_MODIFIED = false;
  const auto t0 = Clock::now();
  f->Close(true);
  ASSERT_TRUE(pump_until([&] { return gone; }, 25000));
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(3));
  for (int n = 1; n <= DEV_MAX; ++n) ASSERT_FALSE(DEVS[n].Used) << n;
  pump(50);
  MapModelReset();
  MapBatch(false);
  CLOSING = false;
  std::filesystem::remove_all(logs);
}

// Work of other threads runs on the window's thread; a caller waiting on a queue that
// shuts down is let go.
TEST(RunForms, MainQueueRunsWorkOnTheWindowThread) {
  if (!g_display) GTEST_SKIP() << "no display";
  WxMainQueue q;
  const auto main_id = std::this_thread::get_id();
  std::atomic<int> ran{0};
  std::thread::id seen;
  std::atomic<bool> call_ok{false};
  std::thread worker([&] {
    EXPECT_FALSE(q.is_main_thread());
    EXPECT_TRUE(q.post([&] {
      seen = std::this_thread::get_id();
      ++ran;
    }));
    call_ok = q.call([&] { ++ran; });  // waits until the window's loop has run it
  });
  ASSERT_TRUE(pump_until([&] { return ran == 2; }, 3000));
  worker.join();
  EXPECT_EQ(seen, main_id);
  EXPECT_TRUE(call_ok);
  bool here = false;
  EXPECT_TRUE(q.call([&] { here = true; }));  // on the window's thread: at once
  EXPECT_TRUE(here);

  std::atomic<bool> returned{false}, result{true};
  std::atomic<bool> never{false};
  std::thread waiter([&] {
    result = q.call([&] { never = true; });
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the loop does not run
  EXPECT_FALSE(returned);
  q.shutdown();
  waiter.join();
  EXPECT_FALSE(result);
  EXPECT_FALSE(q.post([] {}));
  pump(50);
  EXPECT_FALSE(never);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::string err;
  g_private = chassis_sim::enter_private_network(&err);
  if (!g_private) std::fprintf(stderr, "note: no network namespace of our own (%s)\n", err.c_str());
  wxApp::SetInstance(new wxApp());
  g_display = wxEntryStart(argc, argv);
  if (g_display) {
    wxTheApp->CallOnInit();
    wxInitAllImageHandlers();
  }
  const int r = RUN_ALL_TESTS();
  if (g_display) wxEntryCleanup();
  return r;
}
