// The main window's side of the node actions and tool launches: it turns the tree,
// plate and main menu commands into calls of NodeActions (stopping and resuming
// polling, alarm masks) and ToolLaunch (ping, node settings, tools, help), shows their
// warnings, repaints the tree and runs the map-link jump. Web pages and documents open
// through the desktop (wxLaunchDefaultBrowser, wxLaunchDefaultApplication); programs
// start through posix_spawn. Main thread only; the main window owns it.
#pragma once

#include <memory>

#include "map_menus.h"
#include "node_actions.h"
#include "tool_launch.h"

class TFmain;

// Launcher whose desktop openings go through wx.
class WxLauncher : public SpawnLauncher {
 public:
  bool OpenUrl(const std::string& url) override;
  bool OpenDocument(const std::filesystem::path& path) override;
};

class NodeCommands {
 public:
  // launcher: nullptr takes the WxLauncher (tests pass a recording one).
  NodeCommands(TFmain& frame, journals::Journals& journals, journals::AlarmDesk& desk,
               std::unique_ptr<Launcher> launcher = nullptr);

  // A command of the tree or plate menu (node: the plate's node, 0 from the tree);
  // false when it is not one of these.
  bool Do(MenuId id, int tag, int node);
  // The main menu's "Просмотр логов", "Сбор конфигураций 3U", "Jibcraft", "Справка".
  void BindMainMenu(int log_view, int gleanix, int jibcraft, int help);

  void SetLauncher(std::unique_ptr<Launcher> launcher);
  NodeActions& actions() { return actions_; }
  ToolLaunch& launch() { return *launch_; }

 private:
  TFmain& frame_;
  NodeActions actions_;
  std::unique_ptr<Launcher> launcher_;
  std::unique_ptr<ToolLaunch> launch_;
};
