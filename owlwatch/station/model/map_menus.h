// The menus of the main window as data: which items the tree menu, the plate menu and
// the main menu offer for a selection, a node's kind and state, and the user's rights.
// The window builds its menus from these lists; the handlers test the rights again.
#pragma once

#include <string>
#include <vector>

#include "alarms.h"
#include "map_model.h"

enum class MenuId {
  // Tree menu, in menu order.
  TM_Add_Area, TM_Add_GROUP, TM_Add_NODE, TM_AlarmLock, TM_AnchorAdd, TM_StopAsk,
  TM_SettingsNode, TM_CloneDev, TM_MenuRename, TM_Ping, TM_MenuDel,
  // Plate menu, in menu order.
  CM_AlarmHide, CM_Anchor, CM_StopAskGr, CM_AddLabel, CM_CloneDev, CM_Settings,
  CM_ShowParamNode, CM_Rename_node, CM_PingDEV, CM_Delete_node, CM_Connections, CM_MaskSlot,
  // Submenu items.
  LinkKind,   // tag = TLinkKind (0 removes)
  LinkSep,    // separator in the link submenu
  MaskAlarm,  // tag = item 0..11 of the masks submenu (image: what a click does)
};

struct TMenuEntry {
  MenuId id;
  std::string caption;
  int image = -1;
  int tag = 0;
  std::vector<TMenuEntry> sub;
};

// What a menu depends on.
struct TMenuInput {
  TreeRefKind sel = TreeRefKind::None;  // tree menu: the selected item; plate menu: Node or Group
  bool admin = false;
  bool survey = false;       // area or group: polling stopped
  int kind = NK_OTHER;       // node kind
  bool anchor = false;
  bool alr_masked = false;
  int alr_state = ALRS_UNKNOWN;
  bool link_ok = true;
  bool poll = false;         // node polled (its thread not suspended)
  int slot_items = 0;        // node: number of slot items in the tree
  TAlrMenu alr_menu{};       // node: the masks submenu as MenuContext_ALR fills it
};

struct TMenuResult {
  bool open = true;                // false: no menu opens
  bool clear_alr_masked = false;   // the node is anchored: its masked mark is cleared
  std::vector<TMenuEntry> items;   // visible items in menu order
};

// Input for the current selection (tree menu) or a node / group (plate menu).
TMenuInput TreeMenuInput();
TMenuInput NodeMenuInput(int node);
TMenuInput GroupMenuInput(int group);

TMenuResult BuildTreeMenu(const TMenuInput& in);
TMenuResult BuildPlateMenu(const TMenuInput& in);

// Captions of the link submenu in order ("Линия " ... "Информационный сигнал"), and the
// removal item "Удалить связь".
const std::vector<std::string>& LinkKindCaptions();

// Main menu and tool bar rights (ShowAdmin).
struct TMainMenuState {
  bool monparam = false;     // "Параметры мониторинга" enabled and visible
  bool create_new = false, save_map = false, save_default = false, open_map = false;
  bool open_map_add = true;
  bool map_edit = false;     // MapEdit enabled (released for a user)
  bool image_menu = false;   // the maps' "Добавить" menu
  bool connections = false;  // plate menu link submenu
  bool bg_btn = false;       // background picture button
};
TMainMenuState ShowAdminState(bool admin, int cur_group);

// Status bar: the panel under x (sum of widths), -1 past the last; its hint.
int StatusPanelAt(int x);
std::string StatusPanelHint(int panel, bool no_lan);
extern const int STATUS_WIDTHS[6];
