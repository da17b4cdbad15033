// What the station starts outside itself, through a launcher that records: the ping
// window, the node settings by kind, the tools and the help file, and their warnings.
#include <fstream>
#include <map>

#include "decoder_bridge.h"
#include "fixture.h"
#include "tool_launch.h"
#include "udp_poll.h"

namespace sesstest {
namespace {

// Calls are recorded before the result is decided, so a start that fails still appears in started.
// A test steers the outcome through on_path, start_ok and open_ok.
class FakeLauncher : public Launcher {
 public:
  std::map<std::string, std::string> on_path;  // name -> full path
  std::vector<std::vector<std::string>> started;
  std::vector<std::string> urls, documents;
  bool start_ok = true, open_ok = true;

  bool Start(const std::vector<std::string>& argv, std::string* error) override {
    started.push_back(argv);
    // The tests that make a start fail expect a warning worded by the launch code, so this text
    // must not show up in it.
    if (!start_ok && error) *error = "No such file or directory";
    return start_ok;
  }
  bool OpenUrl(const std::string& url) override {
    urls.push_back(url);
    return open_ok;
  }
  bool OpenDocument(const std::filesystem::path& p) override {
    documents.push_back(p.string());
    return open_ok;
  }
  std::string FindOnPath(const std::string& name) override {
    // find leaves on_path as it is, where operator[] would add an empty entry for an unknown name.
    // An empty result stands for "not found".
    auto it = on_path.find(name);
    return it == on_path.end() ? std::string() : it->second;
  }
};

class ToolLaunchTest : public StationFixture {
 protected:
  void SetUp() override {
    StationFixture::SetUp();
    LogIn();
    // This hook and the three below capture the fixture. TearDown resets this one, because it is
    // not a member of launch and would otherwise keep pointing at a fixture that is gone.
    NoRightsHook = [this] { ++no_rights; };
    launch.warn = [this](const std::string& t) { warnings.push_back(t); };
    launch.show_monitor = [this](int n) { monitor.push_back(n); };
    launch.map_jump = [this](const TTreeRef& r) { jumps.push_back(r); };
    launcher.on_path["xterm"] = "/usr/bin/xterm";
  }
  void TearDown() override {
    NoRightsHook = nullptr;
    // NodeSettings on a UPS node leaves its number here, so it goes back to 0 before the next
    // test.
    RELAY_DEV = 0;
    StationFixture::TearDown();
  }

  FakeLauncher launcher;
  // Members are built in the order of declaration, so launcher has to stay above launch, which
  // takes it in its constructor.
  ToolLaunch launch{launcher};
  std::vector<std::string> warnings;
  std::vector<int> monitor;
  std::vector<TTreeRef> jumps;
  int no_rights = 0;
};

using Argv = std::vector<std::string>;

TEST_F(ToolLaunchTest, PingRunsInTheDesktopsTerminalWithTheIpAlone) {
  const int n = Node("KV-2U", NK_2U, "127.0.0.4");
  DEVS[n].Thr.Trakt = 3;  // its address text carries the line
  // Guards the test itself: if MakeIP gave the bare address, the check below could not tell which
  // of the two texts reached ping.
  ASSERT_NE(MakeIP(DEVS[n]), "127.0.0.4");
  launch.Menu_PingDev(n);
  ASSERT_EQ(launcher.started.size(), 1u);
  EXPECT_EQ(launcher.started[0], (Argv{"/usr/bin/xterm", "-e", "ping", "127.0.0.4"}));
  // The desktop's own choice comes first.
  launcher.on_path["x-terminal-emulator"] = "/usr/bin/x-terminal-emulator";
  // Both terminals are now on the path, xterm still being there from SetUp, so the result shows
  // which one is preferred.
  launch.Menu_PingDev(n);
  EXPECT_EQ(launcher.started[1], (Argv{"/usr/bin/x-terminal-emulator", "-e", "ping", "127.0.0.4"}));
  EXPECT_TRUE(warnings.empty());
}

TEST_F(ToolLaunchTest, PingRefusesWhatIsNoAddressAndSaysWhenNoTerminalStarts) {
  // The text begins with a valid address, yet it is refused whole and not cut down to its valid
  // part.
  const int n = Node("X", NK_OTHER, "127.0.0.1;rm -rf x");
  launch.Menu_PingDev(n);
  EXPECT_TRUE(launcher.started.empty());
  DEVS[n].Thr.IP = "127.0.0.2";
  // Takes away the xterm entry made in SetUp. The address is valid by now, so the missing terminal
  // is the one reason left to refuse.
  launcher.on_path.clear();
  launch.Menu_PingDev(n);
  EXPECT_TRUE(launcher.started.empty());
  // The known message, and on its next line why.
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "Что-то где-то сломалось...\nАдрес узла не является IPv4-адресом: \"127.0.0.1;rm -rf x\"",
                          "Что-то где-то сломалось...\nНе найдена программа терминала (x-terminal-emulator, xterm или "
                          "другая).",
                      }));
}

TEST_F(ToolLaunchTest, AWebPageThatCannotOpenSaysWhy) {
  const int n = Node("3U", NK_3U, "127.0.0.3");
  launcher.open_ok = false;
  launch.NodeSettings(n);
  EXPECT_EQ(warnings, std::vector<std::string>{"Что-то где-то сломалось...\nНе удается открыть http://127.0.0.3: не "
                                               "задан браузер по умолчанию (xdg-open)."});
}

// Three ways out are told apart: 3U and REG nodes open a web page, a UPS node goes to the monitor
// callback, and number 0 does nothing. None of them starts a program.
TEST_F(ToolLaunchTest, NodeSettingsByKind) {
  const int web = Node("3U", NK_3U, "127.0.0.3");
  const int reg = Node("REG", NK_REG, "127.0.0.13");
  const int udp = Node("UPS", NK_UPS, "127.0.0.14");
  launch.NodeSettings(web);
  launch.NodeSettings(reg);
  EXPECT_EQ(launcher.urls, (std::vector<std::string>{"http://127.0.0.3", "http://127.0.0.13"}));
  launch.NodeSettings(udp);
  EXPECT_EQ(monitor, std::vector<int>{udp});
  // The node number is handed to show_monitor and also left in RELAY_DEV, and both have to agree.
  EXPECT_EQ(RELAY_DEV, udp);
  EXPECT_TRUE(launcher.started.empty());
  launch.NodeSettings(0);  // no node: nothing
  EXPECT_TRUE(warnings.empty());
}

TEST_F(ToolLaunchTest, TheConsoleApplicationStartsWithoutAShell) {
  const int n = Node("Другое", NK_OTHER);
  // Console holds the program and its argument line. The line is split into separate arguments:
  // the quotes keep "a b" together, and ;echo arrives as plain text because no shell reads it.
  DEVS[n].Console = {"/opt/tools/viewer", "--host 127.0.0.1 \"a b\" ;echo"};
  launch.NodeSettings(n);
  ASSERT_EQ(launcher.started.size(), 1u);
  EXPECT_EQ(launcher.started[0], (Argv{"/opt/tools/viewer", "--host", "127.0.0.1", "a b", ";echo"}));
  // A document opens with its application.
  const std::string doc = (dir / "scheme.pdf").string();
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // NodeSettings looks at it.
  std::ofstream(doc) << "x";
  DEVS[n].Console = {doc, ""};
  launch.NodeSettings(n);
  EXPECT_EQ(launcher.documents, std::vector<std::string>{doc});
  EXPECT_TRUE(warnings.empty());
}

TEST_F(ToolLaunchTest, AConsoleThatCannotStartSaysSo) {
  const int n = Node("Другое", NK_OTHER);
  // With no program named, the warning comes without the launcher being called, so started stays
  // empty.
  DEVS[n].Console = {"", ""};
  launch.NodeSettings(n);
  EXPECT_TRUE(launcher.started.empty());
  DEVS[n].Console = {"/nowhere/app", ""};
  // This attempt does reach the launcher and is recorded as started[0], which is why the
  // successful run further down is expected at index 1 of two entries.
  launcher.start_ok = false;
  launch.NodeSettings(n);
  EXPECT_EQ(warnings, (std::vector<std::string>{"Что-то где-то сломалось...\nНе указано приложение узла.",
                                                "Что-то где-то сломалось...\nПрограмма не найдена: \"/nowhere/app\""}));
  // A user runs it too: the administrator chose the program when he set up the node.
  IS_ADMIN = false;
  launcher.start_ok = true;
  DEVS[n].Console = {"/opt/tools/viewer", "--host 127.0.0.1"};
  launch.NodeSettings(n);
  // The hook set in SetUp counts refusals for missing rights; zero means that the ordinary user
  // was not turned away.
  EXPECT_EQ(no_rights, 0);
  ASSERT_EQ(launcher.started.size(), 2u);
  EXPECT_EQ(launcher.started[1], (Argv{"/opt/tools/viewer", "--host", "127.0.0.1"}));
}

// The wording is chosen from the state of the file: absent, present but not executable, or
// executable and failing for some other reason.
TEST_F(ToolLaunchTest, StartFailureSaysWhetherTheProgramIsMissingOrNotExecutable) {
  EXPECT_EQ(StartFailure("/nowhere/app"), "Программа не найдена: \"/nowhere/app\"");
  const std::string text = (dir / "notes.txt").string();
  std::ofstream(text) << "x";
  // A file made by ofstream gets no execute permission, which is what leads to this message.
  EXPECT_EQ(StartFailure(text), "Нет прав на запуск программы \"" + text + "\"");
  EXPECT_EQ(StartFailure("/bin/sh"), "Не удается запустить программу \"/bin/sh\"");
}

TEST_F(ToolLaunchTest, AMapLinkNodeJumpsToItsTarget) {
  const int n = Node("Ссылка", NK_OTHER);
  // The word maplink in the program's place turns the second field into the name of a target, so
  // the node is reported through map_jump and nothing is run.
  DEVS[n].Console = {"maplink", "станция 1"};
  launch.NodeSettings(n);
  ASSERT_EQ(jumps.size(), 1u);
  EXPECT_EQ(jumps[0].kind, TreeRefKind::Group);
  EXPECT_EQ(jumps[0].index, 0);
  EXPECT_TRUE(launcher.started.empty());
  EXPECT_TRUE(warnings.empty());
}

TEST_F(ToolLaunchTest, ToolsStartFromTheSysFolderAndTheWarningsNameIt) {
  struct Case {
    Tool tool;
    std::string path, warning;
  };
  const std::string q = "\"";
  // The warnings are not uniform: the first puts the bare tool name in quotes and gives the sys
  // folder, while the other two give the path below PROG_DIR and then PROG_DIR itself.
  const std::vector<Case> cases = {
      {Tool::Tallyspot, PROG_DIR + "sys/Tallyspot",
       "Неудается запустить \"Tallyspot\".\nУбедитесь, что он находится по данному адресу " + q + PROG_DIR + "sys/" + q},
      {Tool::Gleanix, PROG_DIR + "sys/Gleanix/Gleanix",
       "Неудается запустить sys/Gleanix/Gleanix\nУбедитесь, что он находится по данному адресу " + q + PROG_DIR + q},
      {Tool::Jibcraft, PROG_DIR + "sys/Jibcraft",
       "Неудается запустить sys/Jibcraft\nУбедитесь, что он находится по данному адресу " + q + PROG_DIR + q},
  };
  for (const Case& c : cases) {
    launcher.started.clear();
    warnings.clear();
    // The previous round left start_ok false, so it has to be set again along with emptying both
    // lists.
    launcher.start_ok = true;
    launch.StartTool(c.tool);
    ASSERT_EQ(launcher.started.size(), 1u);
    EXPECT_EQ(launcher.started[0], Argv{c.path});
    EXPECT_TRUE(warnings.empty());
    launcher.start_ok = false;
    launch.StartTool(c.tool);
    EXPECT_EQ(warnings, std::vector<std::string>{c.warning});
  }
}

TEST_F(ToolLaunchTest, TheHelpFileAndItsTwoWarnings) {
  const std::string help = PROG_DIR + "sys/Help.pdf";
  // The file does not exist yet, so this call ends in a warning and never reaches the launcher;
  // documents therefore holds just one entry after the second call.
  launch.OpenHelp();
  EXPECT_EQ(warnings, std::vector<std::string>{"Файл справки не найден. " + help});
  std::filesystem::create_directories(PROG_DIR + "sys");
  std::ofstream(help) << "%PDF-1.4";
  launch.OpenHelp();
  EXPECT_EQ(launcher.documents, std::vector<std::string>{help});
  launcher.open_ok = false;
  launch.OpenHelp();
  // The warning from the first call is still in the list, so only the last one is compared.
  EXPECT_EQ(warnings.back(), "Установите программу для чтения файлов PDF:\n" + help);
}

TEST(SplitCommandLine, BlanksSeparateAndQuotesGroup) {
  EXPECT_EQ(SplitCommandLine(""), Argv{});
  // A run of blanks or tabs counts as one separator, and blanks at either end add no empty
  // argument.
  EXPECT_EQ(SplitCommandLine("  a  b\t c "), (Argv{"a", "b", "c"}));
  // A backslash is kept as an ordinary character, so Windows paths survive, and an empty pair of
  // quotes gives an empty argument.
  EXPECT_EQ(SplitCommandLine("-f \"C:\\My files\\x.cfg\" \"\""), (Argv{"-f", "C:\\My files\\x.cfg", ""}));
  EXPECT_EQ(SplitCommandLine("$(reboot) `id` | x"), (Argv{"$(reboot)", "`id`", "|", "x"}));
}

TEST(SpawnLauncher, FindsProgramsOnThePathOnly) {
  SpawnLauncher l;
  EXPECT_EQ(l.FindOnPath("sh").empty(), false);
  EXPECT_EQ(l.FindOnPath("no-such-program-here"), "");
  // A name with a slash is not looked up, even though that file exists.
  EXPECT_EQ(l.FindOnPath("/bin/sh"), "");
  std::string err;
  // Start has to notice the missing program before it returns, and not leave the failure to a
  // child process.
  EXPECT_FALSE(l.Start({"/no/such/program"}, &err));
  EXPECT_FALSE(err.empty());
}

}  // namespace
}  // namespace sesstest
