// What the station starts outside itself: a continuous ping of a node in a terminal
// window, a node's own settings (the chassis' web interface in the default browser,
// the outside decoder's settings window for the UDP kinds, the console application of
// a "Другое" node, or the map-link jump), the three tools Tallyspot, Gleanix and
// Jibcraft from the program folder's sys/ tree, and the help file sys/Help.pdf.
//
// Nothing goes through a shell: programs start with an argv array through a Launcher
// (posix_spawn, not waited for); web pages and documents open through the desktop.
// Addresses are checked to be IPv4 dotted quads before they reach an argv or a URL.
// Failures come back as the warning texts through `warn`. Main thread only; the
// window owns the object and the launcher.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "map_model.h"

class Launcher {
 public:
  virtual ~Launcher() = default;
  // Starts argv[0] with its arguments, not waited for; false (error filled) when it
  // could not be started.
  virtual bool Start(const std::vector<std::string>& argv, std::string* error) = 0;
  // The default browser at url; the default application for a document.
  virtual bool OpenUrl(const std::string& url) = 0;
  virtual bool OpenDocument(const std::filesystem::path& path) = 0;
  // Full path of a program found on PATH, "" when there is none.
  virtual std::string FindOnPath(const std::string& name) = 0;
};

// Start and FindOnPath over the platform's spawn; the desktop openings run xdg-open.
class SpawnLauncher : public Launcher {
 public:
  bool Start(const std::vector<std::string>& argv, std::string* error) override;
  bool OpenUrl(const std::string& url) override;
  bool OpenDocument(const std::filesystem::path& path) override;
  std::string FindOnPath(const std::string& name) override;
};

enum class Tool { Tallyspot, Gleanix, Jibcraft };

// Path of a tool below the program folder: "sys/Tallyspot", "sys/Gleanix/Gleanix",
// "sys/Jibcraft".
std::string ToolRelPath(Tool tool);
// The warning shown when a tool does not start; prog_dir ends with '/'.
std::string ToolWarning(Tool tool, const std::string& prog_dir);

// The terminal command line that runs argv in a window of its own: the first terminal
// emulator found (x-terminal-emulator, then the known ones) with its option that takes
// a command and its arguments. Empty when no terminal is installed.
std::vector<std::string> TerminalArgv(Launcher& launcher, const std::vector<std::string>& argv);
// The ping that runs until its window is closed.
std::vector<std::string> PingArgv(const std::string& ip);
// A console parameter text split into arguments: blanks separate, double quotes group
// (and are removed); nothing else is special.
std::vector<std::string> SplitCommandLine(const std::string& text);

constexpr const char* LAUNCH_FAILED_TEXT = "Что-то где-то сломалось...";
// The failure warning with its reason on the next line, so that the user can act on it.
std::string LaunchFailed(const std::string& reason);
// Why a program could not be started: missing, not executable, or refused otherwise.
std::string StartFailure(const std::string& program);

class ToolLaunch {
 public:
  explicit ToolLaunch(Launcher& launcher) : launcher_(launcher) {}

  // A warning for the user (warning icon, OK).
  std::function<void(const std::string&)> warn;
  // The map-link jump of a "maplink" node to the tree item its parameters name.
  std::function<void(const TTreeRef&)> map_jump;
  // The outside decoder's settings window for a node of a UDP kind (SHOW_MONITOR to
  // MONITOR_WND unless a test sets another).
  std::function<void(int node)> show_monitor;

  // Menu_PingDev: a terminal window pinging the node's IP until it is closed.
  void Menu_PingDev(int node);
  // The node's own settings by its kind.
  void NodeSettings(int node);
  // LogViewClick and GleanixClick: the tool from the program folder.
  void StartTool(Tool tool);
  // N2Click: the help file.
  void OpenHelp();

 private:
  void Warn(const std::string& text);
  void WebSettings(int node);
  void DecoderSettings(int node);
  void ConsoleApplication(int node);
  Launcher& launcher_;
};
