/*
 * Hands a result text to another process of the same program, which systemd-run starts in its own
 * user unit. ShowResultDetached finds the running executable, lets DetachedBoxCommand build the
 * argument list from it and the desktop variables, and runs that; the text travels in an
 * environment variable, not as an argument.
 */
#include "core/result_box.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "proc/spawn.h"

namespace gleanix {

namespace fs = std::filesystem;

std::vector<std::string> DesktopEnvironment() {
  static const char* const kNames[] = {"DISPLAY",  "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS",
                                       "XDG_RUNTIME_DIR", "GDK_BACKEND", "LANG", "LANGUAGE", "LC_ALL",
                                       "LC_MESSAGES", "GLEANIX_HOME"};
  std::vector<std::string> env;
  for (const char* name : kNames) {
    const char* v = std::getenv(name);
    // An empty variable counts as unset and is not passed on.
    if (v != nullptr && *v != '\0') env.push_back(std::string(name) + "=" + v);
  }
  return env;
}

std::vector<std::string> DetachedBoxCommand(const fs::path& exe, const std::string& text,
                                            const std::vector<std::string>& environment,
                                            const std::string& systemdRun) {
  // The process id keeps the units of two runs apart; --collect unloads the unit even after a
  // failure, which frees its name.
  std::vector<std::string> argv{systemdRun, "--user", "--quiet", "--collect",
                                "--unit=gleanix-result-" + std::to_string(::getpid()),
                                "--description=Gleanix: итог опроса по расписанию"};
  for (const auto& e : environment) argv.push_back("--setenv=" + e);
  argv.push_back("--setenv=" + std::string(kEnvResultText) + "=" + text);
  // Ends systemd-run's own options; what follows is the command to start.
  argv.push_back("--");
  argv.push_back(exe.string());
  return argv;
}

bool ShowResultDetached(const std::string& text, std::string* why) {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) {
    if (why != nullptr) *why = "не найден файл программы";
    return false;
  }
  plat::RunOptions ro;
  ro.timeout_ms = 15000;
  auto r = plat::run_process(DetachedBoxCommand(exe, text, DesktopEnvironment()), ro);
  if (r.ok()) return true;
  // Without a line feed find gives npos, and substr then takes the whole output.
  if (why != nullptr) *why = r.started ? "systemd-run: " + r.output.substr(0, r.output.find('\n')) : "нет systemd-run";
  return false;
}

}  // namespace gleanix
