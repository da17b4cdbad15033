/*
 * Starts outside programs for a node or for the station: a ping in a terminal, the node's web
 * page, its decoder window or its own application, the bundled tools and the help file. Each
 * action builds an argument vector or a URL and hands it to the launcher, which starts processes
 * directly or through xdg-open. Actions that cannot start their program tell the user through
 * Warn, and several also write the technical reason to the debug log.
 */
#include "tool_launch.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "decoder_bridge.h"
#include "mlog.h"
#include "node_model.h"
#include "proc/spawn.h"
#include "str_utils.h"
#include "udp_poll.h"

// ---------------------------------------------------------------------------------
// The launcher over posix_spawn

bool SpawnLauncher::Start(const std::vector<std::string>& argv, std::string* error) {
  // Only a positive result counts as started. That says the process was created, not that the
  // program did its work.
  return plat::start_process(argv, error) > 0;
}

bool SpawnLauncher::OpenUrl(const std::string& url) { return Start({"xdg-open", url}, nullptr); }

bool SpawnLauncher::OpenDocument(const std::filesystem::path& path) { return Start({"xdg-open", path.string()}, nullptr); }

// Returns the full path of the first executable regular file called name, in PATH order, or an
// empty string. A name containing a slash is refused, since it would point outside the searched
// folders.
std::string SpawnLauncher::FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path || name.empty() || name.find('/') != std::string::npos) return {};
  std::string dirs(path);
  std::size_t at = 0;
  // For "/a:/b", five characters long, the starts are 0 and 3; the next start, 6, is past the end
  // and stops the loop.
  while (at <= dirs.size()) {
    std::size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(at, end - at);
    // Empty PATH entries, which a shell would read as the current folder, are skipped.
    if (!dir.empty()) {
      const std::string full = dir + "/" + name;
      std::error_code ec;
      // Both tests are needed: a folder may also have its execute bit set. The error code form
      // keeps an unreadable path from throwing.
      if (std::filesystem::is_regular_file(full, ec) && ::access(full.c_str(), X_OK) == 0) return full;
    }
    at = end + 1;
  }
  return {};
}

// ---------------------------------------------------------------------------------
// Command lines

namespace {

// Terminal emulators in the order they are tried, with the option after which the
// command and its arguments follow as separate words.
struct TerminalKind {
  const char* name;
  const char* exec_option;
};
constexpr TerminalKind kTerminals[] = {
    {"x-terminal-emulator", "-e"},  // the desktop's choice (Debian alternatives)
    {"gnome-terminal", "--"},      {"konsole", "-e"},    {"xfce4-terminal", "-x"},
    {"mate-terminal", "-x"},       {"terminator", "-x"}, {"urxvt", "-e"},
    {"xterm", "-e"},
};

bool IsHttpUrl(const std::string& s) { return s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0; }

}  // namespace

// Puts the first terminal found on PATH in front of the command. An empty result means that none
// was found, and callers must test for it before using argv[0].
std::vector<std::string> TerminalArgv(Launcher& launcher, const std::vector<std::string>& argv) {
  for (const TerminalKind& t : kTerminals) {
    const std::string path = launcher.FindOnPath(t.name);
    if (path.empty()) continue;
    std::vector<std::string> out{path, t.exec_option};
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
  }
  return {};
}

std::vector<std::string> PingArgv(const std::string& ip) { return {"ping", ip}; }

// Splits on spaces and tabs outside double quotes and drops the quotes themselves. For example, -a
// "b c" gives the two words -a and b c. There is no escape character, so a backslash is kept as an
// ordinary one.
std::vector<std::string> SplitCommandLine(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  bool quoted = false, have = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      // Marks a word as begun even if nothing stands between the quotes, so "" yields an empty
      // argument instead of vanishing.
      have = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (have) out.push_back(cur);
      cur.clear();
      have = false;
    } else {
      cur += c;
      have = true;
    }
  }
  // The last word has no separator after it and is added here; an unclosed quote also ends here,
  // with the rest of the text as one word.
  if (have) out.push_back(cur);
  return out;
}

std::string ToolRelPath(Tool tool) {
  switch (tool) {
    case Tool::Tallyspot: return "sys/Tallyspot";
    case Tool::Gleanix: return "sys/Gleanix/Gleanix";
    case Tool::Jibcraft: return "sys/Jibcraft";
  }
  return {};
}

std::string ToolWarning(Tool tool, const std::string& prog_dir) {
  const std::string q = "\"";
  // The folder named is the one the tool was looked for in.
  if (tool == Tool::Tallyspot)
    return "Неудается запустить " + q + "Tallyspot" + q + ".\nУбедитесь, что он находится по данному адресу " + q +
           prog_dir + "sys/" + q;
  return "Неудается запустить " + ToolRelPath(tool) + "\nУбедитесь, что он находится по данному адресу " + q +
         prog_dir + q;
}

// ---------------------------------------------------------------------------------
// The actions

std::string LaunchFailed(const std::string& reason) { return std::string(LAUNCH_FAILED_TEXT) + "\n" + reason; }

// Looks for the reason after a start has failed. Only a name with a slash can be tested as a file;
// a bare name such as xterm gets the general text.
std::string StartFailure(const std::string& program) {
  std::error_code ec;
  const bool named_path = program.find('/') != std::string::npos;
  if (named_path && !std::filesystem::exists(program, ec)) return "Программа не найдена: \"" + program + "\"";
  if (named_path && ::access(program.c_str(), X_OK) != 0) return "Нет прав на запуск программы \"" + program + "\"";
  return "Не удается запустить программу \"" + program + "\"";
}

namespace {
std::string NotAnAddress(const std::string& ip) { return "Адрес узла не является IPv4-адресом: \"" + ip + "\""; }
}  // namespace

void ToolLaunch::Warn(const std::string& text) {
  if (warn) warn(text);
}

void ToolLaunch::Menu_PingDev(int node) {
  if (node < 1 || node > DEV_MAX || !DEVS[node].Used) return;
  // The IP alone, also for the UDP kinds whose address text carries the line.
  const std::string ip = DEVS[node].Thr.IP.str();
  // The address becomes an argument of ping, so anything but an IPv4 text is refused before a
  // command line is built.
  if (!IsIPv4Text(ip)) {
    mLog(node, "Ping: not an IPv4 address: " + ip);
    Warn(LaunchFailed(NotAnAddress(ip)));
    return;
  }
  const std::vector<std::string> argv = TerminalArgv(launcher_, PingArgv(ip));
  if (argv.empty()) {
    mLog(node, "Ping: no terminal emulator", true);
    Warn(LaunchFailed("Не найдена программа терминала (x-terminal-emulator, xterm или другая)."));
    return;
  }
  std::string err;
  if (!launcher_.Start(argv, &err)) {
    mLog(node, "Ping: " + err, true);
    Warn(LaunchFailed(StartFailure(argv[0])));
  }
}

void ToolLaunch::NodeSettings(int node) {
  if (node < 1 || node > DEV_MAX || !DEVS[node].Used) return;
  using Handler = void (ToolLaunch::*)(int);
  struct KindSettings {
    int kind;
    Handler handler;
  };
  // Maps each device kind to the handler that opens its settings. A kind that is not listed
  // matches nothing, and the command then does nothing.
  static constexpr KindSettings kByKind[] = {
      {NK_3U, &ToolLaunch::WebSettings},      {NK_REG, &ToolLaunch::WebSettings},
      {NK_2U, &ToolLaunch::DecoderSettings},  {NK_1U, &ToolLaunch::DecoderSettings},
      {NK_UPS, &ToolLaunch::DecoderSettings}, {NK_TP, &ToolLaunch::DecoderSettings},
      {NK_OTHER, &ToolLaunch::ConsoleApplication},
  };
  for (const KindSettings& k : kByKind)
    if (k.kind == DEVS[node].DevType) return (this->*k.handler)(node);
}

void ToolLaunch::WebSettings(int node) {
  const std::string ip = DEVS[node].Thr.IP.str();
  if (!IsIPv4Text(ip)) return Warn(LaunchFailed(NotAnAddress(ip)));
  const std::string url = "http://" + ip;
  if (!launcher_.OpenUrl(url))
    Warn(LaunchFailed("Не удается открыть " + url + ": не задан браузер по умолчанию (xdg-open)."));
}

// RELAY_DEV holds a single node, so opening another node's settings moves the copying to that one.
// The window's callback, when set, takes the place of the direct SHOW_MONITOR call.
void ToolLaunch::DecoderSettings(int node) {
  // From now on the node's datagrams are copied to the decoder as well.
  RELAY_DEV = node;
  if (show_monitor)
    show_monitor(node);
  else
    SHOW_MONITOR(DEVS[node], MONITOR_WND);
}

// Console.Path decides what happens, tested in this order: the word maplink jumps to another place
// in the map, an http or https address goes to the browser, a file without execute permission
// opens as a document, and anything else is started as a program with Params as its arguments.
void ToolLaunch::ConsoleApplication(int node) {
  const TConsole& c = DEVS[node].Console;
  if (c.Path == "maplink") {
    const TTreeRef target = FindMapLinkTarget(node);
    if (target.kind != TreeRefKind::None && map_jump) map_jump(target);
    return;
  }
  // Everybody may run it: the administrator chose the program when he set up the node;
  // it starts from an argv array, never through a shell.
  bool ok = false;
  std::string err = "empty console path";
  std::string reason = "Не указано приложение узла.";
  // Must come before the file tests, which would treat the address as a path.
  if (IsHttpUrl(c.Path)) {
    ok = launcher_.OpenUrl(c.Path);
    reason = "Не удается открыть " + c.Path + ": не задан браузер по умолчанию (xdg-open).";
  } else if (!c.Path.empty()) {
    std::error_code ec;
    // A manual with mode 0644 is a document, while a script with mode 0755 is a program. A path
    // that does not exist is no document either, so it goes to Start and StartFailure then names
    // the cause.
    const bool document = std::filesystem::is_regular_file(c.Path, ec) && ::access(c.Path.c_str(), X_OK) != 0;
    if (document) {
      ok = launcher_.OpenDocument(c.Path);
      reason = "Нет программы для открытия файла \"" + c.Path + "\"";
    } else {
      std::vector<std::string> argv{c.Path};
      // Path stays one word even if it contains spaces; only Params is split.
      for (std::string& a : SplitCommandLine(c.Params)) argv.push_back(std::move(a));
      ok = launcher_.Start(argv, &err);
      reason = StartFailure(c.Path);
    }
  }
  if (!ok) {
    mLog(node, "Console: " + err, true);
    Warn(LaunchFailed(reason));
  }
}

void ToolLaunch::StartTool(Tool tool) {
  // The two parts are joined without a separator, so PROG_DIR has to end with a slash.
  const std::string path = PROG_DIR + ToolRelPath(tool);
  std::string err;
  if (!launcher_.Start({path}, &err)) {
    mLog("Tool: " + path + ": " + err, true);
    Warn(ToolWarning(tool, PROG_DIR));
  }
}

void ToolLaunch::OpenHelp() {
  const std::filesystem::path path = PROG_DIR + "sys/Help.pdf";
  std::error_code ec;
  // Tested first so that a missing file and a missing PDF reader give different messages.
  if (!std::filesystem::is_regular_file(path, ec)) {
    Warn("Файл справки не найден. " + path.string());
    return;
  }
  if (!launcher_.OpenDocument(path)) Warn("Установите программу для чтения файлов PDF:\n" + path.string());
}
