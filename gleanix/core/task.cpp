/*
 * Registers the daily start as a systemd user service and timer, and decides whether a given day's
 * start is due. Register removes the old pair, writes both unit files, has the manager reload them
 * and enables the timer; if the manager does not accept them, the files are deleted again. The
 * timer knows only the time of day: the start boundary and the interval travel in the service's
 * environment, in the form TaskDueOn reads. The free functions pass calls to the scheduler chosen
 * by SetDefaultScheduler, or to a shared systemd one.
 */
#include "core/task.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <system_error>

#include "core/archive.h"
#include "ini/ini_file.h"
#include "proc/prog_dir.h"
#include "proc/spawn.h"
#include "time/tdatetime.h"

namespace gleanix {

namespace fs = std::filesystem;

namespace {

// Not owned: whoever sets it must keep the object alive until another is set. nullptr means the
// systemd scheduler.
TaskScheduler* g_scheduler = nullptr;

bool two_digits(std::string_view s, int max, int& v) {
  if (s.size() != 2 || s[0] < '0' || s[0] > '9' || s[1] < '0' || s[1] > '9') return false;
  v = (s[0] - '0') * 10 + (s[1] - '0');
  return v <= max;
}

// Looks at the first ten characters only, so "2024-03-07T04:30:00" and "2024-03-07" give the same
// day number.
std::optional<long> parse_date(std::string_view s) {
  if (s.size() < 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  long y = 0;
  for (int i = 0; i < 4; ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    y = y * 10 + (s[i] - '0');
  }
  int m, d;
  if (!two_digits(s.substr(5, 2), 12, m) || !two_digits(s.substr(8, 2), 31, d) || m == 0 || d == 0)
    return std::nullopt;
  plat::CivilTime c;
  c.year = int(y);
  c.month = m;
  c.day = d;
  return long(plat::tdt_from_civil(c) - plat::kUnixEpochDays);  // days since 1970-01-01
}

bool write_text(const fs::path& p, const std::string& text) {
  return plat::write_file_atomic(p, text, 0644);
}

}  // namespace

// systemd expands % specifiers in both kinds of line, but $ variables only in ExecStart, where $$
// stands for one dollar sign. In an Environment line a doubled $ would stay doubled. For example,
// a$5% becomes "a$$5%%" for ExecStart and "a$5%%" otherwise.
std::string SystemdQuote(std::string_view word, bool forExec) {
  std::string out = "\"";
  for (char c : word) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '%': out += "%%"; break;
      case '$': out += forExec ? "$$" : "$"; break;
      default: out += c;
    }
  }
  out += '"';
  return out;
}

bool IsValidTaskTime(std::string_view t) {
  int h, m, s;
  return t.size() == 8 && t[2] == ':' && t[5] == ':' && two_digits(t.substr(0, 2), 23, h) &&
         two_digits(t.substr(3, 2), 59, m) && two_digits(t.substr(6, 2), 59, s);
}

bool TaskDueOn(std::string_view today, std::string_view startBoundary, std::string_view days) {
  auto t = parse_date(today);
  auto s = parse_date(startBoundary);
  int32_t n = 0;
  auto v = plat::parse_int_text(days);
  // Unreadable values or an interval outside 1..65535 let the start go ahead, so a damaged
  // environment does not silently stop the collection.
  if (!t || !s || !v || *v < 1 || *v > 65535) return true;
  n = int32_t(*v);
  const long diff = *t - *s;
  if (diff < 0) return false;
  // With start day 2024-03-01 and interval 3, 2024-03-07 is 6 days on and due; 2024-03-08 is 7
  // days on and is not. The start day itself gives 0 and is due.
  return diff % n == 0;
}

std::optional<fs::path> SystemdTaskScheduler::UnitFolder() const {
  if (!opts_.unitFolder.empty()) return opts_.unitFolder;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, as the XDG rules ask, and HOME is tried next.
  if (xdg != nullptr && xdg[0] == '/') return fs::path(xdg) / "systemd" / "user";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return fs::path(home) / ".config" / "systemd" / "user";
  return std::nullopt;
}

fs::path SystemdTaskScheduler::ServicePath() const {
  // Without a unit folder this is a bare relative file name, so Register, Remove and Exists check
  // UnitFolder before they use either path.
  return UnitFolder().value_or(fs::path()) / (std::string(kUnitBase) + ".service");
}

fs::path SystemdTaskScheduler::TimerPath() const {
  return UnitFolder().value_or(fs::path()) / (std::string(kUnitBase) + ".timer");
}

fs::path SystemdTaskScheduler::Executable() const {
  if (!opts_.executable.empty()) return opts_.executable;
  std::error_code ec;
  auto exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe;
}

std::string SystemdTaskScheduler::ServiceText(const std::string& startBoundary, int32_t days) const {
  std::string s;
  s += "# Registered by Gleanix; author " + std::string(kTaskAuthor) + "\n";
  s += "[Unit]\n";
  s += "Description=" + std::string(kTaskName) + "\n";
  s += "\n[Service]\n";
  // A oneshot service counts as starting until its process ends, so the timer cannot start a
  // second run beside it.
  s += "Type=oneshot\n";
  s += "Environment=" + SystemdQuote(std::string(kEnvTaskStart) + "=" + startBoundary, false) + "\n";
  s += "Environment=" + SystemdQuote(std::string(kEnvTaskDays) + "=" + std::to_string(days), false) + "\n";
  // A program folder named at registration stays the task's program folder.
  const char* home = std::getenv("GLEANIX_HOME");
  // The service gets the user manager's environment, not that of the process registering it, so
  // the variable has to be written into the unit.
  if (home != nullptr && home[0] != '\0') {
    s += "Environment=" + SystemdQuote(std::string("GLEANIX_HOME=") + plat::program_dir("GLEANIX_HOME").string(), false) + "\n";
  }
  s += "ExecStart=" + SystemdQuote(Executable().string(), true) + " " + std::string(kTaskArgument) + "\n";
  return s;
}

std::string SystemdTaskScheduler::TimerText(const std::string& startTime) const {
  std::string s;
  s += "[Unit]\n";
  s += "Description=" + std::string(kTaskName) + "\n";
  s += "\n[Timer]\n";
  // Fires every day, whatever the interval; for 04:30:00 the line is "OnCalendar=*-*-* 04:30:00".
  s += "OnCalendar=*-*-* " + startTime + "\n";
  // systemd's default accuracy is one minute, which would let the start drift from the chosen
  // second.
  s += "AccuracySec=1s\n";
  s += "Unit=" + std::string(kUnitBase) + ".service\n";
  s += "\n[Install]\n";
  s += "WantedBy=timers.target\n";
  return s;
}

bool SystemdTaskScheduler::Systemctl(std::initializer_list<std::string> args, bool* started,
                                     std::string* output) const {
  std::vector<std::string> argv{opts_.systemctl, "--user"};
  argv.insert(argv.end(), args.begin(), args.end());
  plat::RunOptions ro;
  ro.timeout_ms = 30000;
  auto r = plat::run_process(argv, ro);
  // Tells a systemctl that could not be started from one that ran and failed; Register words its
  // message by this.
  if (started != nullptr) *started = r.started;
  if (output != nullptr) *output = r.output;
  return r.ok();
}

std::string NoManagerText() {
  std::string user;
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_name != nullptr) user = pw->pw_name;
  // When the name is unknown, the shell fills in $USER as the user runs the suggested command.
  if (user.empty()) user = "$USER";
  return std::string(task_msg::kNoManager) + user + "»; затем установите время запуска снова.";
}

namespace {

// The first line of a program's output, trimmed, for a message.
std::string first_line(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

}  // namespace

// Failures leave a short mark in out and a full text in the return value; an empty return means
// success. Since the old task is removed before the time and interval are checked, a call with bad
// values ends with no task registered.
std::string SystemdTaskScheduler::Register(const std::string& startTime, int32_t days, std::ostream& out) {
  auto folder = UnitFolder();
  if (!folder) {
    out << "3";
    return std::string(task_msg::kNoHome);
  }
  const std::string timerUnit = std::string(kUnitBase) + ".timer";

  // The old task goes first, whatever follows.
  Remove(out);

  std::error_code ec;
  fs::create_directories(*folder, ec);
  if (ec) {
    out << "5";
    return std::string(task_msg::kNoFiles) + folder->string();
  }
  const std::string exe = Executable().string();
  // The upper limit matches TaskDueOn, which would treat a larger interval as unreadable and allow
  // every day. A line feed in the path would break the ExecStart line in two.
  if (!IsValidTaskTime(startTime) || days < 1 || days > 65535 || exe.empty() ||
      exe.find('\n') != std::string::npos) {
    out << kTaskFailed;
    return std::string(days < 1 ? task_msg::kBadInterval : task_msg::kRefused);
  }
  const std::string today = opts_.today.empty() ? TodayText() : opts_.today;
  const std::string boundary = today + "T" + startTime;
  // If the second file fails the first may already be there, so both are removed.
  if (!write_text(ServicePath(), ServiceText(boundary, days)) || !write_text(TimerPath(), TimerText(startTime))) {
    fs::remove(ServicePath(), ec);
    fs::remove(TimerPath(), ec);
    out << "6";
    return std::string(task_msg::kNoFiles) + folder->string();
  }
  bool started = false;
  std::string output;
  // The reload comes first so that the manager knows the new files when the timer is enabled.
  // started is taken from this call only, since enable is not tried unless the reload worked.
  const bool reloaded = Systemctl({"daemon-reload"}, &started, &output);
  if (reloaded && Systemctl({"enable", "--now", timerUnit}, nullptr, &output)) return {};
  // A task the service manager did not take is no task at all.
  fs::remove(ServicePath(), ec);
  fs::remove(TimerPath(), ec);
  // Makes the manager forget the units whose files were just deleted; its result changes nothing.
  Systemctl({"daemon-reload"});
  if (!started) {
    out << "4";
    return std::string(task_msg::kNoSystemctl);
  }
  out << kTaskFailed;
  // The manager did not even reload: there is none for this user (no desktop session
  // and no lingering).
  if (!reloaded) return NoManagerText();
  return std::string(task_msg::kRefused) + first_line(output);
}

void SystemdTaskScheduler::Remove(std::ostream& out) {
  auto folder = UnitFolder();
  if (!folder) {
    out << "3";
    return;
  }
  std::error_code ec;
  // Either file is enough, so a half-removed pair is cleaned up too; with neither, systemctl is
  // not run at all.
  const bool present = fs::exists(TimerPath(), ec) || fs::exists(ServicePath(), ec);
  if (!present) return;
  bool started = true;
  // Done while the unit files still exist: it stops the timer and removes its link under
  // timers.target. The files are deleted even if this fails.
  Systemctl({"disable", "--now", std::string(kUnitBase) + ".timer"}, &started);
  fs::remove(TimerPath(), ec);
  fs::remove(ServicePath(), ec);
  Systemctl({"daemon-reload"});
  if (!started) out << "4";
}

// Asks the timer file, not the service manager: true means the file is there with the exact
// Description line that TimerText writes, not that the timer is active.
bool SystemdTaskScheduler::Exists() {
  if (!UnitFolder()) return false;
  std::string text;
  if (!plat::read_file(TimerPath(), text)) return false;
  std::istringstream in(text);
  std::string line;
  const std::string want = "Description=" + std::string(kTaskName);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == want) return true;
  }
  return false;
}

TaskScheduler& DefaultScheduler() {
  // Created at the first call and kept until the program ends, so the returned reference stays
  // valid.
  static SystemdTaskScheduler systemd;
  return g_scheduler != nullptr ? *g_scheduler : systemd;
}

void SetDefaultScheduler(TaskScheduler* s) { g_scheduler = s; }

std::string RegisterDailyTask(const std::string& startTime, int32_t days, std::ostream& out) {
  return DefaultScheduler().Register(startTime, days, out);
}

void RemoveDailyTask(std::ostream& out) { DefaultScheduler().Remove(out); }

bool DailyTaskExists() { return DefaultScheduler().Exists(); }

}  // namespace gleanix
