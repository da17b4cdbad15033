// The node actions from the window's menus: a group stopped and resumed from the tree
// menu with its action log lines, and Tallyspot started from the main menu with its
// window on the display and none of the station's descriptors.
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "gui_support.h"
#include "proc/spawn.h"

namespace gui_test {
namespace {

// The real launcher, keeping the ids of the programs it started so the test can end them.
struct KeepingLauncher : WxLauncher {
  std::vector<int> pids;
  std::vector<std::vector<std::string>> started;
  bool Start(const std::vector<std::string>& argv, std::string* error) override {
    started.push_back(argv);
    const int pid = plat::start_process(argv, error);
    if (pid > 0) pids.push_back(pid);
    return pid > 0;
  }
};

std::string ActionLog(const std::filesystem::path& dir) {
  std::string all;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir / "log", ec)) {
    if (e.path().extension() != ".action") continue;
    std::string b;
    plat::read_file(e.path(), b);
    all += plat::cp1251_to_utf8(b);
  }
  return all;
}

const TMenuEntry* Find(const TMenuResult& r, const std::string& caption) {
  for (const auto& e : r.items)
    if (e.caption == caption) return &e;
  return nullptr;
}

class NodeActionsWindow : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    if (IsSkipped()) return;
    CFG_LOG_FOLDER = PROG_DIR;
  }
  // The tree item of "Станция 1" (area "Центр", first group).
  wxTreeItemId Group1() { return Child(Child(f->TREE_ROOT, 0), 0); }
  // Runs the item of the tree menu of a tree item, as a click on it would.
  bool RunTreeMenu(const wxTreeItemId& item, const std::string& caption) {
    const TMenuResult r = f->TreeRightClick(item);
    const TMenuEntry* e = Find(r, caption);
    if (!e) return false;
    f->DoCommand(e->id, e->tag, 0, -1);
    pump(50);
    return true;
  }
};

TEST_F(NodeActionsWindow, GroupStoppedAndResumedFromTheTreeMenu) {
  const wxTreeItemId g = Group1();
  ASSERT_EQ(U(f->MainTree->GetItemText(g)), "Станция 1");
  MAP_MODIFIED = false;
  ASSERT_TRUE(RunTreeMenu(g, "Остановить опрос группы"));
  EXPECT_TRUE(GROUPS[0].Survey);
  EXPECT_TRUE(MAP_MODIFIED);
  for (int n : GROUPS[0].Nodes) {
    EXPECT_FALSE(DEVS[n].Poll) << n;
    EXPECT_TRUE(DEVS[n].Anchor) << n;
    // The tree shows every node stopped.
    EXPECT_EQ(f->MainTree->GetItemImage(f->ItemOf({TreeRefKind::Node, n, 0})), 21) << n;
  }
  // The menu now offers the resumption.
  EXPECT_EQ(Find(f->TreeRightClick(g), "Остановить опрос группы"), nullptr);
  ASSERT_TRUE(RunTreeMenu(g, "Возобновить опрос группы"));
  EXPECT_FALSE(GROUPS[0].Survey);
  for (int n : GROUPS[0].Nodes) {
    EXPECT_TRUE(DEVS[n].Poll) << n;
    EXPECT_FALSE(DEVS[n].Anchor) << n;
  }
  const std::string log = ActionLog(dir);
  EXPECT_NE(log.find("\tСтанция 1(группа)\t---\t---\tОпрос остановлен\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\tСтанция 1(группа)\t---\t---\tОпрос возобновлен\r\n"), std::string::npos) << log;
  EXPECT_LT(log.find("Опрос остановлен"), log.find("Опрос возобновлен"));
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(NodeActionsWindow, AnOrdinaryUserCannotStopAGroup) {
  IS_ADMIN = false;
  f->TreeRightClick(Group1());
  f->DoCommand(MenuId::TM_StopAsk, 0, 0, -1);
  EXPECT_FALSE(GROUPS[0].Survey);
  EXPECT_EQ(ui.messages, std::vector<std::string>{NO_RIGHTS_TEXT});
  IS_ADMIN = true;
}

// The Xlib window names on the display.
std::string WindowNames() {
  plat::RunOptions o;
  o.timeout_ms = 5000;
  return plat::run_process({"xwininfo", "-root", "-tree"}, o).output;
}

TEST_F(NodeActionsWindow, TallyspotStartsFromTheMainMenuAndItsWindowAppears) {
  const std::filesystem::path built = std::filesystem::path(OW_STAGE_DIR_TEXT) / "sys" / "Tallyspot";
  if (!std::filesystem::exists(built)) GTEST_SKIP() << "Tallyspot not built";
  if (WindowNames().empty()) GTEST_SKIP() << "no xwininfo";
  auto launcher = std::make_unique<KeepingLauncher>();
  KeepingLauncher* keep = launcher.get();
  f->node_commands().SetLauncher(std::move(launcher));

  // Missing from this program folder: the warning names where it was looked for.
  wxCommandEvent pick(wxEVT_MENU, f->GetMenuBar()->FindMenuItem(W("Утилиты"), W("Просмотр логов")));
  ASSERT_NE(pick.GetId(), wxNOT_FOUND);
  f->ProcessWindowEvent(pick);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].find(PROG_DIR + "sys/"), std::string::npos) << ui.messages[0];

  std::filesystem::create_directories(dir / "sys");
  std::filesystem::create_symlink(built, dir / "sys" / "Tallyspot");
  f->ProcessWindowEvent(pick);
  EXPECT_EQ(ui.messages.size(), 1u);
  ASSERT_EQ(keep->pids.size(), 1u);
  EXPECT_EQ(keep->started.back(), std::vector<std::string>{PROG_DIR + "sys/Tallyspot"});
  bool seen = false;
  for (int i = 0; i < 100 && !seen; ++i) {
    pump(100);
    seen = WindowNames().find("Tallyspot for KT71DSL-3U-OVERWARDEN") != std::string::npos;
  }
  EXPECT_TRUE(seen) << "no Tallyspot window";
  for (int pid : keep->pids) ::kill(pid, SIGTERM);
}

// A child of this process whose program is `program` (its file name), or 0.
int ChildRunning(const std::string& program) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(e.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    int ppid = 0;
    rest >> state >> ppid;
    if (ppid != ::getpid()) continue;
    if (std::filesystem::read_symlink(e.path() / "exe", ec).filename() == program) return std::stoi(name);
  }
  return 0;
}

// A tool started from the menu gets descriptors 0-2 only: neither the station's own
// (the display connection, sockets, the lock file) nor one a library left inheritable.
TEST_F(NodeActionsWindow, AToolStartedFromTheMenuSeesOnlyTheStandardDescriptors) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);  // as a library opens one
  std::filesystem::create_directories(dir / "sys");
  {
    std::ofstream tool(dir / "sys" / "Tallyspot");
    tool << "#!/bin/sh\nexec sleep 30\n";
  }
  std::filesystem::permissions(dir / "sys" / "Tallyspot", std::filesystem::perms::owner_all);
  wxCommandEvent pick(wxEVT_MENU, f->GetMenuBar()->FindMenuItem(W("Утилиты"), W("Просмотр логов")));
  f->ProcessWindowEvent(pick);
  EXPECT_TRUE(ui.messages.empty());
  int pid = 0;
  for (int i = 0; i < 100 && pid == 0; ++i) {
    pump(20);
    pid = ChildRunning("sleep");
  }
  ::close(pair[0]);
  ::close(pair[1]);
  ASSERT_NE(pid, 0) << "the tool did not start";
  std::set<std::string> fds;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
    fds.insert(e.path().filename().string() + " " + std::filesystem::read_symlink(e.path(), ec).string());
  ::kill(pid, SIGTERM);
  EXPECT_EQ(fds.size(), 3u) << ::testing::PrintToString(fds);
  for (const char* n : {"0 ", "1 ", "2 "})
    EXPECT_TRUE(std::any_of(fds.begin(), fds.end(), [&](const std::string& f) { return f.rfind(n, 0) == 0; })) << n;
}

}  // namespace
}  // namespace gui_test
