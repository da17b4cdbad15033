/*
 * Checks how a daily start is registered with systemd: the unit files, the systemctl calls, the
 * texts for failures, and the helpers for quoting, times and due days. The fixture puts a script
 * in front of the real systemctl and points XDG_CONFIG_HOME into a TempDir, so units and calls can
 * be read back from there. A test makes a verb fail by writing its name to the file fail before it
 * calls the scheduler. Scheduler() fixes the program path and the date so that unit texts compare
 * byte for byte.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <sstream>

#include "core/task.h"
#include "temp_dir.h"

using namespace gleanix;
using gleanix_test::ReadBytes;
using gleanix_test::TempDir;
using gleanix_test::WriteBytes;
namespace fs = std::filesystem;

namespace {

// A fake systemctl first on PATH: it appends its arguments to calls.log and fails when
// its verb is named in the file fail.
class FakeSystemctl : public ::testing::Test {
 protected:
  // The script takes its second argument as the verb, since the first is --user: "--user enable
  // --now x" gives enable. grep -x wants a whole line of the file fail to match.
  void SetUp() override {
    const auto bin = dir / "bin";
    fs::create_directories(bin);
    WriteBytes(bin / "systemctl",
               "#!/bin/sh\n"
               "echo \"$*\" >> \"" + (dir / "calls.log").string() + "\"\n"
               "verb=$2\n"
               "if [ -f \"" + (dir / "fail").string() + "\" ] && grep -qx \"$verb\" \"" + (dir / "fail").string() +
               "\"; then echo \"Failed to $verb\" >&2; exit 1; fi\n"
               "exit 0\n");
    // Without the execute bit the PATH search would pass over the script and go on to a real
    // systemctl.
    fs::permissions(bin / "systemctl", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    // The old PATH stays behind the new folder because the script itself needs grep.
    setenv("PATH", (bin.string() + ":" + oldPath_).c_str(), 1);
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // The flag tells an unset variable from an empty one, so that TearDown can restore either
    // state.
    hadXdg_ = xdg != nullptr;
    if (xdg) oldXdg_ = xdg;
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    // A value inherited from the caller would add an Environment line to the service text and
    // break the exact comparison.
    unsetenv("GLEANIX_HOME");
  }
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    if (hadXdg_) setenv("XDG_CONFIG_HOME", oldXdg_.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
  }
  SystemdTaskScheduler Scheduler() {
    SystemdTaskScheduler::Options o;
    // The blank in the path shows that ExecStart has to be quoted.
    o.executable = "/opt/owl watch/sys/Gleanix/Gleanix";
    o.today = "2024-03-05";
    return SystemdTaskScheduler(o);
  }
  std::string Calls() { return ReadBytes(dir / "calls.log"); }
  fs::path Units() { return dir / "config" / "systemd" / "user"; }

  TempDir dir;

 private:
  std::string oldPath_, oldXdg_;
  bool hadXdg_ = false;
};

}  // namespace

TEST_F(FakeSystemctl, RegisterWritesUnitsAndEnablesTheTimer) {
  auto s = Scheduler();
  std::ostringstream out;
  EXPECT_FALSE(s.Exists());
  // The timer fires every day at the given time. The interval of 3 is not in OnCalendar; it
  // travels with the start date in the service's environment, in the form TaskDueOn takes.
  s.Register("06:30:00", 3, out);
  EXPECT_EQ(out.str(), "");
  EXPECT_TRUE(s.Exists());
  EXPECT_EQ(s.TimerPath(), Units() / "gleanix-get-configuration.timer");
  EXPECT_EQ(ReadBytes(Units() / "gleanix-get-configuration.service"),
            "# Registered by Gleanix; author QUIRN\n"
            "[Unit]\n"
            "Description=Get Configuration\n"
            "\n[Service]\n"
            "Type=oneshot\n"
            "Environment=\"GLEANIX_TASK_START=2024-03-05T06:30:00\"\n"
            "Environment=\"GLEANIX_TASK_DAYS=3\"\n"
            "ExecStart=\"/opt/owl watch/sys/Gleanix/Gleanix\" start_task\n");
  EXPECT_EQ(ReadBytes(Units() / "gleanix-get-configuration.timer"),
            "[Unit]\n"
            "Description=Get Configuration\n"
            "\n[Timer]\n"
            "OnCalendar=*-*-* 06:30:00\n"
            "AccuracySec=1s\n"
            "Unit=gleanix-get-configuration.service\n"
            "\n[Install]\n"
            "WantedBy=timers.target\n");
  // The reload comes first so that systemd knows the new unit files before it enables the timer.
  EXPECT_EQ(Calls(), "--user daemon-reload\n--user enable --now gleanix-get-configuration.timer\n");

  // Registering again takes the old task down first.
  s.Register("07:00:00", 1, out);
  EXPECT_EQ(out.str(), "");
  // The log keeps growing through the test: two calls of the first registration, then disable and
  // reload for the removal, then reload and enable for the new one.
  EXPECT_EQ(Calls(),
            "--user daemon-reload\n--user enable --now gleanix-get-configuration.timer\n"
            "--user disable --now gleanix-get-configuration.timer\n--user daemon-reload\n"
            "--user daemon-reload\n--user enable --now gleanix-get-configuration.timer\n");
  EXPECT_NE(ReadBytes(s.TimerPath()).find("OnCalendar=*-*-* 07:00:00\n"), std::string::npos);

  s.Remove(out);
  EXPECT_EQ(out.str(), "");
  EXPECT_FALSE(s.Exists());
  EXPECT_FALSE(fs::exists(s.ServicePath()));
  // Removing again with nothing registered asks nothing of systemctl.
  const std::string before = Calls();
  s.Remove(out);
  EXPECT_EQ(Calls(), before);
  EXPECT_EQ(out.str(), "");
}

TEST_F(FakeSystemctl, RefusedRegistrationLeavesNoTask) {
  auto s = Scheduler();
  std::ostringstream out;
  s.Register("06:30:00", 1, out);
  ASSERT_TRUE(s.Exists());

  WriteBytes(dir / "fail", "enable\n");
  // The returned text explains the failure and ends with what systemctl printed, while the stream
  // gets a fixed mark.
  EXPECT_EQ(s.Register("08:00:00", 1, out), "Автоматический запуск не установлен: менеджер служб отказал: Failed to enable");
  EXPECT_EQ(out.str(), "Task creation failed!\n");
  // The 06:30 task was taken down before the new one was tried, so after the refusal neither of
  // them is left.
  EXPECT_FALSE(s.Exists());
  EXPECT_FALSE(fs::exists(s.ServicePath()));

  std::ostringstream out2;
  // With the failure switched off, the interval of 0 is the one reason left to refuse.
  fs::remove(dir / "fail");
  EXPECT_EQ(s.Register("06:30:00", 0, out2), task_msg::kBadInterval);  // below the smallest interval of one day
  EXPECT_EQ(out2.str(), "Task creation failed!\n");
  EXPECT_FALSE(s.Exists());
}

TEST_F(FakeSystemctl, NoUserServiceManagerIsExplained) {
  // systemctl --user without a running manager fails every verb.
  WriteBytes(dir / "fail", "daemon-reload\nenable\ndisable\n");
  auto s = Scheduler();
  std::ostringstream out;
  const std::string why = s.Register("06:30:00", 1, out);
  EXPECT_EQ(out.str(), "Task creation failed!\n");  // the mark stays first
  // Here daemon-reload fails as well, and the answer is general advice instead of the refusal with
  // systemctl's own words.
  EXPECT_EQ(why, NoManagerText());
  EXPECT_NE(why.find("loginctl enable-linger "), std::string::npos) << why;
  EXPECT_NE(why.find("графический сеанс"), std::string::npos) << why;
  EXPECT_FALSE(s.Exists());
}

TEST_F(FakeSystemctl, MissingServiceManagerAndUnitFolder) {
  SystemdTaskScheduler::Options o;
  o.executable = "/x/Gleanix";
  o.systemctl = (dir / "no-such-systemctl").string();
  SystemdTaskScheduler s(o);
  std::ostringstream out;
  s.Register("06:30:00", 1, out);
  // A systemctl that cannot be started puts a bare 4 on the stream, without a line end.
  EXPECT_EQ(out.str(), "4");
  EXPECT_FALSE(s.Exists());

  const char* home = std::getenv("HOME");
  const std::string oldHome = home ? home : "";
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("HOME");
  std::ostringstream out3;
  Scheduler().Register("06:30:00", 1, out3);
  Scheduler().Remove(out3);
  // Without XDG_CONFIG_HOME and HOME there is no place for the units; Register and Remove each
  // print a 3.
  EXPECT_EQ(out3.str(), "33");
  EXPECT_FALSE(Scheduler().Exists());
  // HOME is put back here because TearDown restores just PATH and XDG_CONFIG_HOME.
  if (home) setenv("HOME", oldHome.c_str(), 1);
}

// Exists() goes by the Description inside the timer file, not by the file's mere presence. Letter
// case counts, a CR before the line end does not.
TEST_F(FakeSystemctl, NameMatchesExactly) {
  auto s = Scheduler();
  fs::create_directories(Units());
  WriteBytes(s.TimerPath(), "[Unit]\nDescription=get configuration\n");
  EXPECT_FALSE(s.Exists());
  WriteBytes(s.TimerPath(), "[Unit]\r\nDescription=Get Configuration\r\n");
  EXPECT_TRUE(s.Exists());
}

TEST_F(FakeSystemctl, ProgramFolderOfTheRegistrationTravelsWithTheTask) {
  setenv("GLEANIX_HOME", (dir / "home%1").c_str(), 1);
  auto text = Scheduler().ServiceText("2024-03-05T06:30:00", 1);
  unsetenv("GLEANIX_HOME");
  // A percent sign starts a specifier in unit files, so home%1 has to be written as home%%1.
  EXPECT_NE(text.find("Environment=\"GLEANIX_HOME=" + (dir / "home%%1").string() + "\"\n"), std::string::npos) << text;
}

TEST(Task, QuotingAndTimes) {
  // Quotes and backslashes get a backslash and % is doubled. With true, $ is doubled too, as
  // ExecStart expands variables; Environment does not, so the next case leaves $1 alone.
  EXPECT_EQ(SystemdQuote("/a b/\"c\"\\d%$e", true), "\"/a b/\\\"c\\\"\\\\d%%$$e\"");
  EXPECT_EQ(SystemdQuote("X=$1", false), "\"X=$1\"");
  for (const char* ok : {"00:00:00", "23:59:59", "06:30:00"}) EXPECT_TRUE(IsValidTaskTime(ok)) << ok;
  for (const char* bad : {"24:00:00", "6:30:00", "06:60:00", "06:30", "06:30:00\n", ""})
    EXPECT_FALSE(IsValidTaskTime(bad)) << bad;
}

// A day is due when the whole days since the start divide evenly by the interval; the time of day
// plays no part. From 2024-02-28 to 2024-03-01 are 2 days, so an interval of 2 is due and 3 is
// not. An interval of 0 or an unreadable start counts as due.
TEST(Task, DueDays) {
  struct Case {
    const char* today;
    const char* start;
    const char* days;
    bool due;
  } cases[] = {
      {"2024-03-05", "2024-03-05T06:30:00", "1", true},
      {"2024-03-06", "2024-03-05T06:30:00", "1", true},
      {"2024-03-06", "2024-03-05T06:30:00", "2", false},
      {"2024-03-07", "2024-03-05T06:30:00", "2", true},
      {"2024-03-01", "2024-02-28T06:30:00", "2", true},  // two days: the leap day in between
      {"2024-03-01", "2024-02-28T06:30:00", "3", false},
      {"2025-03-05", "2024-03-05T06:30:00", "365", true},
      {"2025-03-05", "2024-03-05T06:30:00", "366", false},
      {"2025-03-01", "2024-03-01T06:30:00", "365", true},
      {"2024-03-04", "2024-03-05T06:30:00", "1", false},  // before the start
      {"2024-03-06", "garbage", "2", true},               // unreadable values never block
      {"2024-03-06", "2024-03-05T06:30:00", "0", true},
  };
  for (const auto& c : cases) EXPECT_EQ(TaskDueOn(c.today, c.start, c.days), c.due) << c.today << " " << c.days;
}
