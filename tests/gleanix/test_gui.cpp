// The main window and the comments window on a real display (Xvfb in the test run),
// with scripted answers to the window's questions.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/menu.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <regex>
#include <thread>
#include <sstream>

#include "core/archive.h"
#include "core/settings.h"
#include "core/task.h"
#include "core/task_run.h"
#include "temp_dir.h"
#include "text/cp1251.h"
#include "ui/comment_frame.h"
#include "ui/main_frame.h"
#include "ui/run_progress.h"
#include "ui/timed_message.h"
#include "core/result_box.h"
#include "proc/spawn.h"

using namespace gleanix;
using gleanix_test::ReadBytes;
using gleanix_test::TempDir;
using gleanix_test::WriteBytes;
namespace fs = std::filesystem;

namespace {

// True only after wxEntryStart has succeeded. The fixture skips its tests without it, and main
// uses it to decide whether there is anything to clean up.
bool g_wx = false;

// Converts to UTF-8, so that labels can be compared with the literals whatever the locale is.
std::string U(const wxString& s) { return std::string(s.utf8_str()); }

// Takes output that a test does not look at. The stream is static, so the returned reference stays
// valid after the call.
std::ostream& NullOut() {
  static std::ostringstream sink;
  return sink;
}

// Answers the window's questions from a script and records what was asked.
class ScriptedDialogs : public Dialogs {
 public:
  // Held by the test while the window owns the dialogs, so answers can be refilled and questions
  // read between clicks. Answers are taken from the front of each queue. An empty queue also has a
  // meaning: OK for a message, Cancel for a file, folder, text or number.
  struct State {
    std::deque<int> messages;           // wxOK / wxCANCEL answers
    std::deque<std::string> files;      // "" = Cancel
    std::deque<std::string> texts;      // "\x18" = Cancel
    std::deque<long> numbers;
    bool notifications = false;         // whether a notification service takes notices
    bool detached = false;              // whether a box in a unit of its own can be started
    std::vector<std::string> asked;     // captions and texts, in order
  };
  explicit ScriptedDialogs(State& s) : s_(s) {}

  // The buttons the window asks for are ignored. A test that scripts no messages agrees to
  // everything.
  int Message(wxWindow*, const wxString& text, const wxString& caption, long) override {
    s_.asked.push_back(U(caption) + ": " + U(text));
    if (s_.messages.empty()) return wxOK;
    int r = s_.messages.front();
    s_.messages.pop_front();
    return r;
  }
  bool OpenFile(wxWindow*, const wxString& message, const wxString&, const wxString& filter, wxString& path) override {
    s_.asked.push_back("file: " + U(message) + " [" + U(filter) + "]");
    if (s_.files.empty() || s_.files.front().empty()) {
      // The empty entry that stands for Cancel is used up, so the next question gets the next
      // answer; an empty queue has nothing to remove.
      if (!s_.files.empty()) s_.files.pop_front();
      return false;
    }
    path = wxString::FromUTF8(s_.files.front());
    s_.files.pop_front();
    return true;
  }
  // Draws on the same queue as OpenFile, so a test that needs both lists its paths in the order
  // the window asks.
  bool ChooseFolder(wxWindow*, const wxString& message, const wxString&, wxString& path) override {
    s_.asked.push_back("folder: " + U(message));
    if (s_.files.empty()) return false;
    path = wxString::FromUTF8(s_.files.front());
    s_.files.pop_front();
    return true;
  }
  bool AskText(wxWindow*, const wxString& message, const wxString& caption, wxString& text) override {
    s_.asked.push_back(U(caption) + ": " + U(message));
    // A control character stands for Cancel because an empty string is a real answer here: the
    // user pressed OK without typing.
    if (s_.texts.empty() || s_.texts.front() == "\x18") {
      if (!s_.texts.empty()) s_.texts.pop_front();
      return false;
    }
    text = wxString::FromUTF8(s_.texts.front());
    s_.texts.pop_front();
    return true;
  }
  long AskNumber(const wxString&, const wxString& prompt, const wxString& caption, long value, long min,
                 long max) override {
    // The current value and the range are recorded too. A current value of 2 with limits 1 and 100
    // ends the entry with "2 1..100".
    s_.asked.push_back(U(caption) + ": " + U(prompt) + " " + std::to_string(value) + " " + std::to_string(min) + ".." +
                       std::to_string(max));
    // wxWidgets' own number dialog also returns -1 for Cancel.
    if (s_.numbers.empty()) return -1;
    long v = s_.numbers.front();
    s_.numbers.pop_front();
    return v;
  }
  // The return value says whether the notice was taken. With false the window has to find another
  // way to show the result, which the tests follow through asked.
  bool Notify(wxWindow*, const wxString& title, const wxString& text, bool keep) override {
    s_.asked.push_back(std::string(keep ? "kept notify " : "notify ") + U(title) + ": " + U(text));
    return s_.notifications;
  }
  bool DetachedMessage(const wxString& text) override {
    s_.asked.push_back("detached: " + U(text));
    return s_.detached;
  }
  // Returns at once instead of waiting out the seconds, so a task run in a test does not stall on
  // its result.
  void TimedMessage(wxWindow*, const wxString& text, const wxString& caption, int seconds) override {
    s_.asked.push_back("timed " + std::to_string(seconds) + " " + U(caption) + ": " + U(text));
  }

 private:
  // A reference, so the state has to outlive the window that owns this object. The fixture ensures
  // it by destroying the window in TearDown, before its members go.
  State& s_;
};

// Stands in for the service manager and records the calls as text. Register writes mark to the
// stream it is given and returns why, where an empty string means success. It sets present even
// when why holds a reason.
class FakeScheduler : public TaskScheduler {
 public:
  std::string Register(const std::string& t, int32_t days, std::ostream& out) override {
    calls.push_back("register " + t + " " + std::to_string(days));
    out << mark;
    present = true;
    return why;
  }
  void Remove(std::ostream&) override {
    calls.push_back("remove");
    present = false;
  }
  bool Exists() override { return present; }
  std::vector<std::string> calls;
  bool present = false;
  std::string mark;
  std::string why;
};

// Gives each test its own program folder, scripted answers and scheduler. A test first writes the
// files the window reads at its start, then calls Make, then drives the window with Click and
// Menu.
class Gui : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!g_wx) GTEST_SKIP() << "no display";
    // Must be set before the window is made, because the node list and the settings are read from
    // this folder when it starts.
    setenv("GLEANIX_HOME", home.path().c_str(), 1);
    SetDefaultScheduler(&scheduler);
  }
  void TearDown() override {
    // The default scheduler points at a member of this fixture, so it is taken back before that
    // member is destroyed. gtest calls TearDown after a skip in SetUp too, hence the check on the
    // next line.
    SetDefaultScheduler(nullptr);
    if (!g_wx) return;  // skipped: there is no application to pump
    // Destroy only queues a top-level window for deletion. The Pump that follows carries it out
    // while state is still alive.
    if (frame != nullptr) frame->Destroy();
    Pump();
    unsetenv("GLEANIX_HOME");
  }
  // The frame belongs to wxWidgets once it is made; the fixture keeps a plain pointer to it for
  // the helpers and for TearDown.
  MainFrame* Make() {
    frame = new MainFrame("Gleanix", std::make_unique<ScriptedDialogs>(state));
    frame->SetSize(800, 600);
    frame->Show();
    Pump();
    return frame;
  }
  // Handling one event may post others, so a few rounds are made. The idle pass at the end lets
  // wxWidgets delete the windows that wait for it.
  static void Pump() {
    for (int i = 0; i < 5; ++i) {
      wxTheApp->ProcessPendingEvents();
      wxTheApp->Yield(true);
    }
    wxTheApp->ProcessIdle();
  }
  // Sends the event straight to the button's handler, without a pointer or focus. The handler has
  // finished when this returns, including any run it started, so the checks can follow directly.
  void Click(wxButton* b) {
    wxCommandEvent ev(wxEVT_BUTTON, b->GetId());
    ev.SetEventObject(b);
    b->GetEventHandler()->ProcessEvent(ev);
  }
  // Menu commands are handled by the frame, so the identifier is enough and no menu has to be
  // open.
  void Menu(int id) {
    wxCommandEvent ev(wxEVT_MENU, id);
    frame->GetEventHandler()->ProcessEvent(ev);
  }
  std::string Log() { return U(frame->logText->GetValue()); }

  TempDir home;
  ScriptedDialogs::State state;
  FakeScheduler scheduler;
  MainFrame* frame = nullptr;
};

}  // namespace

TEST_F(Gui, MainWindowShowsMenusButtonsTreeAndSettings) {
  // The list and the settings are written before Make, so what the window shows below was read
  // from disk at its start.
  WriteNodeList(home.path(), {GroupParams{"Группа А", {NodeParams{"10.0.0.2", "Узел 1", "admin", "x"},
                                                       NodeParams{"10.0.0.3", "Узел 2", "admin", ""}}},
                              GroupParams{"Пустая", {}}});
  WriteBytes(SettingsPath(home.path()), "Number=5\r\nBackup=1\r\nTime=06:30:00\r\n");
  Make();
  EXPECT_EQ(frame->GetTitle(), "Gleanix");
  EXPECT_EQ(frame->keptCount, 5);
  EXPECT_EQ(frame->saveRepeats, 1);
  EXPECT_EQ(frame->taskTime, "06:30:00");
  EXPECT_EQ(frame->version, "1.1.3");

  wxMenuBar* bar = frame->GetMenuBar();
  ASSERT_EQ(bar->GetMenuCount(), 3u);
  EXPECT_EQ(U(bar->GetMenuLabelText(0)), "Файл");
  EXPECT_EQ(U(bar->GetMenuLabelText(1)), "Настройки");
  EXPECT_EQ(U(bar->GetMenuLabelText(2)), "Помощь");
  struct Item { int id; const char* label; } items[] = {
      {5050, "Импорт карты Overwarden"}, {5051, "Выбрать папку сохранения конфигураций"},
      {5052, "Отключить автоматический запуск"}, {5053, "Сохранять конфигурации..."},
      {5058, "Сохранять повторы"}, {5054, "Просмотреть комментарии"}, {5055, "Сбросить настройки"},
      {5056, "О программе"}, {5057, "Справка"}};
  for (const auto& i : items) {
    // FindItem searches all the menus of the bar. The check therefore covers the identifiers and
    // labels, not the menu or the place where an item stands.
    wxMenuItem* mi = bar->FindItem(i.id);
    ASSERT_NE(mi, nullptr) << i.id;
    EXPECT_EQ(U(mi->GetItemLabelText()), i.label);
  }
  EXPECT_EQ(U(frame->runButton->GetLabel()), "Запустить");
  EXPECT_EQ(U(frame->saveAllButton->GetLabel()), "Сохранить текущие конфигурации в блоки");
  EXPECT_EQ(U(frame->addNodesButton->GetLabel()), "Добавить узлы из файла");
  EXPECT_EQ(U(frame->setTimeButton->GetLabel()), "Установить время запуска");
  EXPECT_EQ(frame->setTimeButton->GetSize(), wxSize(200, 30));
  EXPECT_EQ(frame->daysSpin->GetValue(), 1);
  EXPECT_EQ(frame->daysSpin->GetMin(), 0);
  EXPECT_EQ(frame->daysSpin->GetMax(), 100);
  EXPECT_EQ(frame->timePicker->GetId(), 5102);

  treeGroupList* tree = frame->nodeTree;
  ASSERT_EQ(tree->groups.size(), 2u);
  wxTreeListItem g = tree->GetFirstChild(tree->GetRootItem());
  EXPECT_EQ(U(tree->GetItemText(g, 0)), "Группа А");
  wxTreeListItem n = tree->GetFirstChild(g);
  EXPECT_EQ(U(tree->GetItemText(n, 0)), "Узел 1");
  EXPECT_EQ(U(tree->GetItemText(n, 1)), "10.0.0.2");
  // The sibling of the first group is the group without nodes. A group has no address, so its
  // second column is empty.
  EXPECT_EQ(U(tree->GetItemText(tree->GetNextSibling(g), 1)), "");
}

TEST_F(Gui, RunWithEmptyTreeAsksForAMapAndCancelEndsIt) {
  Make();
  // One empty entry is Cancel in the file dialog.
  state.files = {""};
  Click(frame->runButton);
  EXPECT_EQ(state.asked, (std::vector<std::string>{"Конфигурация: Выберите файл с конфигурацией!",
                                                   "file: Выберите файл конфигурации [INI файлы (*.ini)|*.ini]"}));
  // Cancel comes before anything is prepared, so no archive folder appears.
  EXPECT_FALSE(fs::exists(home / "configs"));
}

TEST_F(Gui, MapWithoutNodesStillAsksForTheCommentAndTheRunTakesPlace) {
  Make();
  // The map names a group but no nodes, which is enough to fill the tree and start a run.
  WriteBytes(home / "map.ini", "[AreaNodes]\r\nName[1]=A\r\n[GroupNodes]\r\nName[1]=G\r\n[DevNodes]\r\n");
  state.files = {(home / "map.ini").string()};
  state.texts = {"Плановый сбор"};
  Click(frame->runButton);
  // The first two questions are the message about the missing configuration and the file dialog.
  ASSERT_EQ(state.asked.size(), 5u);
  EXPECT_EQ(state.asked[2], "Комментарий: Введите комментарий к конфигурации");
  // No notification service: the result goes to the log and into a message the user
  // closes.
  EXPECT_EQ(state.asked[3], "notify Опрошенные узлы: Успешно опрошено 0 из 0 узлов");
  EXPECT_EQ(state.asked[4], "Опрошенные узлы: Успешно опрошено 0 из 0 узлов");
  ASSERT_EQ(frame->nodeTree->groups.size(), 1u);
  // Skips the heading, which carries the date and time: find gives the start of its closing "
  // ====\n", and that piece is 6 bytes long.
  EXPECT_EQ(Log().substr(Log().find(" ====\n") + 6), "Группа G\nУспешно опрошено 0 из 0 узлов\n");
  EXPECT_FALSE(fs::exists(home / "log"));  // a run by hand keeps no task log
  EXPECT_TRUE(frame->lastRunStarted);
  const auto run = frame->lastRunFolder;
  EXPECT_EQ(ReadBytes(run / "nodes.txt"), "0 0");
  EXPECT_EQ(ReadBytes(run / "comment.txt"), plat::utf8_to_cp1251("Плановый сбор"));

  // An empty comment writes no comment file.
  fs::remove(run / "comment.txt");
  // An empty text is OK without a comment, not Cancel, so the run still takes place.
  state.texts = {""};
  Click(frame->runButton);
  EXPECT_FALSE(fs::exists(run / "comment.txt"));
}

TEST_F(Gui, TheTaskRunShowsItsResultWithoutWaitingAndKeepsItsLog) {
  WriteNodeList(home.path(), {GroupParams{"G", {NodeParams{"127.0.0.1:1", "Закрытый", "admin", "pw"}}}});
  Make();
  const std::string result = "Опрошенные узлы: Успешно опрошено 0 из 1 узлов";
  // Neither a notification service nor a service manager: a box that closes itself.
  frame->RunTask();
  // The three ways are tried in this order and each is used only when the one before it was
  // refused. The notice and the timed box carry the caption, and the detached box gets the text
  // alone.
  EXPECT_EQ(state.asked, (std::vector<std::string>{"kept notify " + result,
                                                   "detached: Успешно опрошено 0 из 1 узлов",
                                                   "timed 30 " + result}));
  const std::string file = ReadBytes(TaskLogPath(home.path(), TodayText()));
  // The log file opens with the task's header, in contrast to a run by hand, which leaves no log
  // folder.
  EXPECT_EQ(file.rfind("--- start_task ", 0), 0u) << file;
  EXPECT_NE(file.find("Группа G\nЗакрытый\nБлок недоступен\n\nУспешно опрошено 0 из 1 узлов\n"), std::string::npos)
      << file;

  // A box in a unit of its own.
  state.asked.clear();
  state.detached = true;
  frame->RunTask();
  // Once the detached box has been accepted, the timed one is not shown.
  EXPECT_EQ(state.asked, (std::vector<std::string>{"kept notify " + result,
                                                   "detached: Успешно опрошено 0 из 1 узлов"}));

  // With a notification service the notice, kept until dismissed, is enough.
  state.asked.clear();
  // detached is still true from the step before, so the single entry shows that the notice comes
  // first.
  state.notifications = true;
  frame->RunTask();
  EXPECT_EQ(state.asked, std::vector<std::string>{"kept notify " + result});
}

TEST_F(Gui, TheTaskOverAnUnreadableNodeListFailsVisibly) {
  // A folder at the name of the node list: it exists but cannot be read as a file.
  fs::create_directories(DataFolder(home.path()) / "data.ini");
  Make();
  const std::string text =
      "Не удалось прочитать список узлов " + NodeListPath(home.path()).string() + ": это папка, а не файл";
  // The reason appears in the log as soon as the window is made, before any run.
  EXPECT_NE(Log().find(text + "\n"), std::string::npos) << Log();
  frame->RunTask();
  EXPECT_FALSE(frame->lastRunStarted);
  // The reason takes the place of the result and goes down the same three ways, so a failed task
  // is as visible as a finished one.
  EXPECT_EQ(state.asked, (std::vector<std::string>{"kept notify Опрошенные узлы: " + text, "detached: " + text,
                                                   "timed 30 Опрошенные узлы: " + text}));
  const std::string file = ReadBytes(TaskLogPath(home.path(), TodayText()));
  EXPECT_EQ(file.substr(file.find('\n') + 1), text + "\n");
  // The run ends before the archive is touched, so there is no run folder and earlier runs cannot
  // be rotated away.
  EXPECT_FALSE(fs::exists(home / "configs"));
  // By hand, "Запустить" says the same and offers no import over the list.
  state.asked.clear();
  Click(frame->runButton);
  // One message and no file dialog: the list is there but unreadable, which is not the same as an
  // empty tree.
  EXPECT_EQ(state.asked, std::vector<std::string>{"Конфигурация: " + text});
}

TEST_F(Gui, TheSelfClosingBoxClosesItself) {
  Make();
  const auto t0 = std::chrono::steady_clock::now();
  // Nobody presses a button here, so the timer alone must end ShowModal, and it ends it with the
  // result that OK would give. The five seconds are only a generous upper bound for the one second
  // asked for.
  TimedMessageBox box(frame, "text", "caption", 1);
  EXPECT_EQ(box.ShowModal(), wxID_OK);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
}

// The unit as registered: its command, run as the service manager runs a oneshot unit's
// main process, ends by itself while the result waits in a box of another unit; so the
// unit is inactive again at once and the timer's next start is not skipped.
TEST_F(Gui, TheTasksProcessEndsWhileItsResultWaitsElsewhere) {
  // A group without nodes keeps the run short and makes the result text predictable.
  WriteNodeList(home.path(), {GroupParams{"G", {}}});
  const fs::path bin = home / "bin";
  fs::create_directories(bin);
  // Writes a shell script into bin and makes it executable, to be used in place of the system's
  // tool.
  auto script = [&](const std::string& name, const std::string& body) {
    WriteBytes(bin / name, "#!/bin/sh\n" + body);
    fs::permissions(bin / name, fs::perms::owner_all);
  };
  // Succeeds without doing anything, so the registration does not reach the real service manager.
  script("systemctl", "exit 0\n");
  // Writes its arguments to run.args, one per line, and starts nothing. The checks below read from
  // that file what the program asked for.
  script("systemd-run", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + (home / "run.args").string() +
                            "\"\nexit 0\n");
  SystemdTaskScheduler::Options o;
  o.executable = GLEANIX_EXE;
  o.unitFolder = home / "units";
  // systemctl is given by its path, while systemd-run is found through the PATH that is changed
  // further down.
  o.systemctl = (bin / "systemctl").string();
  SystemdTaskScheduler task(o);
  // An empty string means that the registration succeeded.
  ASSERT_EQ(task.Register("03:00:00", 1, NullOut()), "");

  // The service's environment and command line, as the manager would give them.
  std::vector<std::pair<std::string, std::string>> env;
  std::string exec;
  std::istringstream unit(ReadBytes(task.ServicePath()));
  for (std::string line; std::getline(unit, line);) {
    if (line == "Type=oneshot") env.emplace_back("oneshot", "1");
    if (line.rfind("Environment=\"", 0) == 0) {
      // The prefix Environment=" is 13 characters and the closing quote one more, hence size - 14.
      // A line Environment="A=b" has 17 characters and yields the 3 of A=b, which are then split
      // at the first equals sign.
      const std::string kv = line.substr(13, line.size() - 14);
      env.emplace_back(kv.substr(0, kv.find('=')), kv.substr(kv.find('=') + 1));
    }
    if (line.rfind("ExecStart=", 0) == 0) exec = line.substr(10);
  }
  // The marker is pushed when the Type line is read, so finding it in front also requires that
  // line to come before the first Environment line. It is no variable, and the loop below leaves
  // it out.
  ASSERT_EQ(env.front().first, "oneshot");
  ASSERT_EQ(exec, "\"" + std::string(GLEANIX_EXE) + "\" start_task");
  for (const auto& [k, v] : env)
    if (k != "oneshot") setenv(k.c_str(), v.c_str(), 1);
  const std::string oldPath = std::getenv("PATH");
  // The folder with the scripts goes first, so its systemd-run is found before the system's, while
  // the other programs stay reachable.
  setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string oldBus = bus ? bus : "";
  // No socket exists at this address, so no notification service can be reached and the program
  // has to use the detached box.
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (home / "no-bus").string()).c_str(), 1);  // no notices

  for (int day = 0; day < 2; ++day) {  // tonight's start and tomorrow's
    // The arguments of the first start must not be taken for those of the second.
    fs::remove(home / "run.args");
    plat::RunOptions ro;
    // If the program waited for its box, it would be stopped here and the test would fail on
    // timed_out instead of hanging.
    ro.timeout_ms = 60000;
    const auto t0 = std::chrono::steady_clock::now();
    auto r = plat::run_process({GLEANIX_EXE, "start_task"}, ro);
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_TRUE(r.started && !r.timed_out) << r.output;
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_LT(took, std::chrono::seconds(30));
    const std::string args = ReadBytes(home / "run.args");
    EXPECT_NE(args.find("--user\n"), std::string::npos) << args;
    // The text travels in an environment variable and not on the command line.
    EXPECT_NE(args.find("--setenv=GLEANIX_RESULT_TEXT=Успешно опрошено 0 из 0 узлов\n"), std::string::npos) << args;
    // After "--" comes the executable by itself, without start_task, so the new unit shows the box
    // instead of starting another run.
    EXPECT_NE(args.find("--\n" + std::string(GLEANIX_EXE) + "\n"), std::string::npos) << args;
  }
  setenv("PATH", oldPath.c_str(), 1);
  if (bus) setenv("DBUS_SESSION_BUS_ADDRESS", oldBus.c_str(), 1); else unsetenv("DBUS_SESSION_BUS_ADDRESS");
  // The variables taken from the unit were set in this process, so they are removed again before
  // other tests start.
  unsetenv(kEnvTaskStart);
  unsetenv(kEnvTaskDays);

  // The box itself waits for the user, in its own process.
  setenv(kEnvResultText, "Успешно опрошено 0 из 0 узлов", 1);
  plat::RunOptions ro;
  // Here the timeout is the expected end: a box still open after three seconds is one that waits
  // for the user.
  ro.timeout_ms = 3000;
  auto box = plat::run_process({GLEANIX_EXE}, ro);
  unsetenv(kEnvResultText);
  EXPECT_TRUE(box.started && box.timed_out) << box.output;
}

// Does what Click does, but as a free function, for the buttons of the progress window that the
// hooks below get hold of.
void Press(wxButton* b) {
  wxCommandEvent ev(wxEVT_BUTTON, b->GetId());
  ev.SetEventObject(b);
  b->GetEventHandler()->ProcessEvent(ev);
}

TEST_F(Gui, TheProgressWindowKeepsTheWindowsAliveDuringASlowNodeAndSpeaksRussian) {
  Make();
  RunProgress ui(frame, frame->logText, false);
  std::vector<std::string> seen;
  // Called when the window is shown and again when its state changes; the size check lets only the
  // first call record something.
  ui.onShow = [&](ProgressWindow& w) {
    if (seen.size() == 1) return;  // the finished state is looked at below
    seen.push_back(U(w.GetTitle()) + "|" + U(w.Message()->GetLabel()) + "|" + U(w.Button()->GetLabel()));
    EXPECT_TRUE(w.IsShown());
    EXPECT_TRUE(w.HasFlag(wxSTAY_ON_TOP));
    EXPECT_EQ(w.GetParent(), frame);
    EXPECT_FALSE(frame->IsEnabled());  // only the main window waits for the run
  };
  // Written on the GUI thread and read on the thread of the run, hence atomic. The plain bool
  // below is written by the run and read after Run has returned.
  std::atomic<bool> guiAnswered{false};
  bool answeredWhileSlow = false;
  ui.Run([&](RunUi& u) {
    u.Begin();
    u.Log("Группа G\n");
    // A slow node: the GUI thread keeps handling events meanwhile.
    wxTheApp->CallAfter([&] { guiAnswered = true; });
    // Waits up to 5 seconds (500 times 10 ms) for the event posted above. If the run blocked the
    // GUI thread, the event could not be handled and the flag would stay false.
    for (int i = 0; i < 500 && !guiAnswered; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    answeredWhileSlow = guiAnswered;
    u.Step(0);
    u.Out("Not OK: A (10.0.0.1) — блок недоступен\n");
    u.Finish(true);
    u.End();
    // The finished window waits for "Закрыть".
    wxTheApp->CallAfter([&] {
      // CallAfter brings this to the GUI thread, where windows may be touched. The ASSERT works
      // because the lambda returns void.
      ProgressWindow* w = ui.Window();
      ASSERT_NE(w, nullptr);
      seen.push_back(U(w->Message()->GetLabel()) + "|" + U(w->Button()->GetLabel()) + "|" +
                     std::to_string(w->Gauge()->GetValue()));
      // Run does not return while the finished window is open, so without this press the test
      // would wait forever.
      Press(w->Button());
    });
  });
  EXPECT_TRUE(answeredWhileSlow);
  EXPECT_EQ(seen, (std::vector<std::string>{"Подождите|Проводится опрос|Отмена", "Готово.|Закрыть|100"}));
  // By now the window is gone and the main window accepts input again, as the next line checks.
  EXPECT_EQ(ui.Window(), nullptr);
  EXPECT_TRUE(frame->IsEnabled());
  // Text from Log and text from Out end up in the same log control, in the order in which they
  // were sent.
  EXPECT_EQ(Log(), "Группа G\nNot OK: A (10.0.0.1) — блок недоступен\n");
}

TEST_F(Gui, CancelStopsTheRunAfterTheNodeBeingPolled) {
  Make();
  RunProgress ui(frame, frame->logText, false);
  // Presses the button as soon as the window is shown, when it still means Cancel.
  ui.onShow = [&](ProgressWindow& w) { Press(w.Button()); };
  int steps = 0;
  ui.Run([&](RunUi& u) {
    u.Begin();
    // Cancel comes through the GUI thread; the run sees it at its next step.
    for (int i = 0; i < 500; ++i) {
      ++steps;
      // Step returns false once Cancel has been seen, which is how a run learns that it should
      // stop. Without Cancel the loop would end after about 5 seconds with steps at 500 and fail
      // the check below.
      if (!u.Step(i)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    u.Finish(false);
    u.End();
  });
  EXPECT_LT(steps, 500);
  EXPECT_EQ(ui.Window(), nullptr);  // after Cancel the window closes at once
}

TEST_F(Gui, EveryRunOpensItsPartOfTheLogWithItsDateAndTime) {
  WriteNodeList(home.path(), {GroupParams{"G", {NodeParams{"127.0.0.1:1", "Закрытый", "admin", "pw"}}}});
  Make();
  std::vector<std::string> finished;
  frame->progressHook = [&](ProgressWindow& w) {
    // The hook is also called while the window still shows its first state. Pressing then would
    // cancel the run, so it waits for the label that the finished window has.
    if (U(w.Button()->GetLabel()) != "Закрыть") return;
    finished.push_back(U(w.Message()->GetLabel()));
    Press(w.Button());
  };
  // Empty comments, so the question about the comment is answered with OK and the poll goes ahead.
  state.texts = {"", ""};
  Click(frame->runButton);
  Click(frame->saveAllButton);
  // Two passes but a single finished window: the poll closes its window by itself, and only the
  // save-all pass waits for "Закрыть".
  EXPECT_EQ(finished, std::vector<std::string>{"Готово."});
  const std::string log = Log();
  const std::regex stamp(
      "==== Опрос конфигураций \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d ====\n"
      "Группа G\nЗакрытый\nБлок недоступен\n\nУспешно опрошено 0 из 1 узлов\n"
      "==== Сохранение текущих конфигураций в блоки \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d ====\n"
      "Not OK: Закрытый \\(127\\.0\\.0\\.1:1\\) — блок недоступен\n");
  // regex_match has to cover the whole log, so an extra line or a second heading would fail as
  // well.
  EXPECT_TRUE(std::regex_match(log, stamp)) << log;
}

TEST_F(Gui, ResetThenKeepTheTask) {
  WriteBytes(SettingsPath(home.path()), "Folder=/tmp\r\nNumber=7\r\nBackup=1\r\nTime=06:30:00\r\n");
  Make();
  // OK to the reset itself, Cancel to removing the task along with it.
  state.messages = {wxOK, wxCANCEL};
  Menu(ID_RESET_SETTINGS);
  EXPECT_EQ(Log(), "Настройки сброшены\n");
  // The time stays, because the task that uses it stays too. The folder, the number and the
  // repeats are gone from the file.
  EXPECT_EQ(ReadBytes(SettingsPath(home.path())), "Time=06:30:00\r\n");
  // 2 is the default, so the reset reaches the values in memory and not only the file.
  EXPECT_EQ(frame->keptCount, 2);
  EXPECT_TRUE(frame->saveFolder.empty());
  EXPECT_TRUE(scheduler.calls.empty());

  // And with the task: the file is gone and the task removed.
  state.messages = {wxOK, wxOK};
  Menu(ID_RESET_SETTINGS);
  EXPECT_FALSE(fs::exists(SettingsPath(home.path())));
  EXPECT_EQ(scheduler.calls, std::vector<std::string>{"remove"});
  EXPECT_TRUE(frame->taskTime.empty());
}

TEST_F(Gui, SetStartTimeRegistersAndStoresTheTime) {
  WriteNodeList(home.path(), {GroupParams{"G", {}}});
  Make();
  // A task already exists but the settings hold no time, so the second question cannot name one.
  // It does so later in this test, once the time has been stored.
  scheduler.present = true;
  scheduler.mark = "Task creation failed!\n";
  scheduler.why = "Нет менеджера служб";
  frame->timePicker->SetTime(6, 5, 4);
  frame->daysSpin->SetValue(3);
  // No answers are scripted, so both questions are answered with OK.
  Click(frame->setTimeButton);
  // The time is stored as before, and then the user is told why no task runs, in the
  // log and in a message that stays until closed.
  EXPECT_EQ(state.asked, (std::vector<std::string>{
                             "Регистрация задачи: Зарегистрировать задачу?",
                             "Регистрация задачи: Задача уже зарегистрирована. Изменить время задачи?",
                             "Регистрация задачи: Нет менеджера служб"}));
  // The picker's 6, 5 and 4 are padded to two digits each, and the 3 is the value of the days
  // control.
  EXPECT_EQ(scheduler.calls, std::vector<std::string>{"register 06:05:04 3"});
  EXPECT_EQ(frame->taskTime, "06:05:04");
  EXPECT_EQ(ReadBytes(SettingsPath(home.path())), "Time=06:05:04\r\n");
  EXPECT_EQ(Log(), "Task creation failed!\nНет менеджера служб\n");  // the marks, then the reason
  scheduler.why.clear();

  state.asked.clear();
  // OK to registering, Cancel to changing the existing task. The number of calls therefore stays
  // at one.
  state.messages = {wxOK, wxCANCEL};
  Click(frame->setTimeButton);
  EXPECT_EQ(state.asked.back(), "Регистрация задачи: Задача уже зарегистрирована на 06:05:04. Изменить время задачи?");
  EXPECT_EQ(scheduler.calls.size(), 1u);

  state.messages = {wxOK};
  Menu(ID_CANCEL_TASK);
  EXPECT_EQ(scheduler.calls.back(), "remove");
  // Cancelling the task empties the stored time but keeps its line, unlike the full reset, which
  // removes the settings file.
  EXPECT_EQ(ReadBytes(SettingsPath(home.path())), "Time=\r\n");
}

TEST_F(Gui, SettingsCommands) {
  Make();
  // The answer equals the default of 2, so the command has nothing to store.
  state.numbers = {2};  // unchanged: nothing written
  Menu(ID_KEPT_CONFIGURATIONS);
  EXPECT_EQ(state.asked.back(), "Конфигурации: Введите количество сохраненных конфигураций 2 1..100");
  EXPECT_FALSE(fs::exists(SettingsPath(home.path())));
  state.numbers = {9};
  Menu(ID_KEPT_CONFIGURATIONS);
  EXPECT_EQ(frame->keptCount, 9);

  state.messages = {wxOK};
  Menu(ID_SAVE_REPEATS);
  EXPECT_EQ(state.asked.back(), "Сохранять повторы: Повторные конфигурации не сохраняются. Начать сохранять?");
  // Each command adds its own key and leaves the others as they are.
  EXPECT_EQ(ReadBytes(SettingsPath(home.path())), "Number=9\r\nBackup=1\r\n");

  // The folder dialog takes its answer from the same queue as the file dialog.
  state.files = {home.path().string()};
  Menu(ID_CHOOSE_FOLDER);
  EXPECT_EQ(frame->saveFolder, home.path().string());

  Menu(ID_HELP);  // no help page in this program folder
  // The log holds this line and nothing else, so the settings commands before it wrote nothing
  // there.
  EXPECT_EQ(Log(), "Не удалось открыть файл справки!\n");
}

TEST_F(Gui, BlockListAddsNodesAndWritesTheList) {
  WriteNodeList(home.path(), {GroupParams{"G1", {NodeParams{"10.0.0.1", "old", "a", "b"}}}});
  Make();
  // The fields are address, name, login, password and group. The first row is a new node with an
  // empty password; the second repeats an address that is already in G1.
  WriteBytes(home / "blocks.csv", plat::utf8_to_cp1251("10.0.0.5;Узел 5;admin;;Группа Б\r\n10.0.0.1;new;root;pw;G2\r\n"));
  state.files = {(home / "blocks.csv").string()};
  Click(frame->addNodesButton);
  EXPECT_EQ(state.asked.back(), "file: Выберите файл с блоками [CSV и TXT файлы (*.csv;*.txt)|*.csv;*.txt]");
  GroupList onDisk;
  ReadNodeList(home.path(), onDisk);
  // The known address is updated where it stands: it takes the new name, login and password but
  // stays in G1, and no group G2 is made. The new address goes into a new group after the existing
  // one.
  EXPECT_EQ(onDisk, (GroupList{GroupParams{"G1", {{"10.0.0.1", "new", "root", "pw"}}},
                               GroupParams{"Группа Б", {{"10.0.0.5", "Узел 5", "admin", ""}}}}));
  treeGroupList* tree = frame->nodeTree;
  // The second top-level row is the new group, so the tree was refreshed along with the file.
  wxTreeListItem g2 = tree->GetNextSibling(tree->GetFirstChild(tree->GetRootItem()));
  EXPECT_EQ(U(tree->GetItemText(tree->GetFirstChild(g2), 1)), "10.0.0.5");
}

TEST_F(Gui, CommentsWindowListsTheArchive) {
  const auto archive = home / "configs";
  fs::create_directories(archive / "2024-03-05");
  // Made after the later date, so that the sorted order checked below does not simply follow the
  // order of creation.
  fs::create_directories(archive / "2024-02-28");
  WriteBytes(archive / "2024-02-28" / "comment.txt", plat::utf8_to_cp1251("До замены"));
  WriteBytes(archive / "2024-02-28" / "nodes.txt", "3 5");
  // This window does not belong to the fixture, so the test destroys it itself and the Pump in
  // TearDown completes the deletion.
  auto* f = new CommentFrame("Комментарии", "", home.path());
  f->SetSize(800, 600);
  f->Show();
  Pump();
  wxListCtrl* list = f->List();
  ASSERT_EQ(list->GetItemCount(), 2);
  ASSERT_EQ(list->GetColumnCount(), 3);
  wxListItem col;
  col.SetMask(wxLIST_MASK_TEXT);
  list->GetColumn(2, col);
  EXPECT_EQ(U(col.GetText()), "Успешно опрошено");
  EXPECT_EQ(list->GetColumnWidth(0), 200);
  EXPECT_EQ(U(list->GetItemText(0, 0)), "2024-02-28");
  EXPECT_EQ(U(list->GetItemText(0, 1)), "До замены");
  // "3 5" in nodes.txt is shown as "3 из 5".
  EXPECT_EQ(U(list->GetItemText(0, 2)), "3 из 5");
  EXPECT_EQ(U(list->GetItemText(1, 0)), "2024-03-05");
  // This run folder has no nodes.txt, and its column stays empty instead of showing zeros.
  EXPECT_EQ(U(list->GetItemText(1, 2)), "");
  f->Destroy();
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const char* d = std::getenv("DISPLAY");
  // An empty DISPLAY counts as no display. wxWidgets is then not started at all and the Gui tests
  // are skipped.
  if (d != nullptr && *d != '\0') {
    // wxWidgets takes over the application object and deletes it in wxEntryCleanup, so it has to
    // be made with new.
    wxApp::SetInstance(new wxApp);
    g_wx = wxEntryStart(argc, argv);
  }
  int rc = RUN_ALL_TESTS();
  // Matches a successful wxEntryStart. It has to wait until the tests are over, because their
  // windows need the application.
  if (g_wx) wxEntryCleanup();
  return rc;
}
