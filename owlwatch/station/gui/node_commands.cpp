/*
 * Menu ids come in through Do or the handlers of BindMainMenu and end as calls on two helpers, one
 * for node actions and one for launches. Both report back through callbacks set here, which reach
 * the frame. The launch helper is built on a replaceable launcher, so SetLauncher must run before
 * any command; the constructor sees to that.
 */
#include "node_commands.h"

#include <wx/log.h>
#include <wx/utils.h>

#include "main_frame.h"
#include "ui_dialogs.h"

// wx reports a failure in its own English box besides the result; the station shows
// its own warning with the reason instead.
bool WxLauncher::OpenUrl(const std::string& url) {
  // Named, so that logging stays off until the function returns, the launch included.
  wxLogNull quiet;
  return wxLaunchDefaultBrowser(W(url));
}

bool WxLauncher::OpenDocument(const std::filesystem::path& path) {
  wxLogNull quiet;
  return wxLaunchDefaultApplication(W(path.string()));
}

NodeCommands::NodeCommands(TFmain& frame, journals::Journals& journals, journals::AlarmDesk& desk,
                           std::unique_ptr<Launcher> launcher)
    : frame_(frame), actions_(journals, desk) {
  actions_.repaint_tree = [this] { frame_.RefreshTreeImages(); };
  SetLauncher(launcher ? std::move(launcher) : std::make_unique<WxLauncher>());
}

// Needs a non-null launcher. The ToolLaunch is made anew with it, so its callbacks are set again
// and references from an earlier launch() end here.
void NodeCommands::SetLauncher(std::unique_ptr<Launcher> launcher) {
  launcher_ = std::move(launcher);
  launch_ = std::make_unique<ToolLaunch>(*launcher_);
  launch_->warn = [this](const std::string& text) { Ui().Message(&frame_, text, "Внимание", BoxIcon::Warning); };
  launch_->map_jump = [this](const TTreeRef& target) {
    CUR_DEV = 0;
    MainTreeClick(target);
    frame_.SelectCurrentInTree();
    frame_.FocusTree();
  };
}

bool NodeCommands::Do(MenuId id, int tag, int node) {
  // The plate menu acts on its node, which a press on the plate has selected.
  const int target = node != 0 ? node : CUR_DEV;
  switch (id) {
    case MenuId::TM_StopAsk:
    case MenuId::CM_StopAskGr: actions_.Menu_StopAsk(); return true;
    case MenuId::TM_AlarmLock:
    case MenuId::CM_AlarmHide: actions_.TM_AlarmLockClick(target); return true;
    case MenuId::TM_AnchorAdd:
    case MenuId::CM_Anchor: actions_.TM_AnchorAddClick(target); return true;
    case MenuId::MaskAlarm: actions_.AlarmMaskClick(target, tag); return true;
    case MenuId::TM_Ping:
    case MenuId::CM_PingDEV: launch_->Menu_PingDev(target); return true;
    case MenuId::TM_SettingsNode: launch_->NodeSettings(CUR_DEV); return true;
    // Passes node, not target: with CUR_DEV 7 and node 0, ping goes to 7 but this gets 0.
    case MenuId::CM_Settings: launch_->NodeSettings(node); return true;  // nothing on a group
    default: return false;
  }
}

// The handlers read launch_ at the click, so a launcher set later is used without binding again.
void NodeCommands::BindMainMenu(int log_view, int gleanix, int jibcraft, int help) {
  frame_.Bind(wxEVT_MENU, [this](wxCommandEvent&) { launch_->StartTool(Tool::Tallyspot); }, log_view);
  frame_.Bind(wxEVT_MENU, [this](wxCommandEvent&) { launch_->StartTool(Tool::Gleanix); }, gleanix);
  frame_.Bind(wxEVT_MENU, [this](wxCommandEvent&) { launch_->StartTool(Tool::Jibcraft); }, jibcraft);
  frame_.Bind(wxEVT_MENU, [this](wxCommandEvent&) { launch_->OpenHelp(); }, help);
}
