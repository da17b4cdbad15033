// The commands of the tree and plate menus that act on a node, a group or an area
// without editing the map: stopping and resuming polling (Menu_StopAsk,
// Thread_GROUP_STOP) and the alarm masks (the current alarm AlrMasked, all alarms of
// a node Anchor, and the "Маски аварий" submenu of the decoder alarms).
//
// Every handler tests the right it needs itself (CheckAdmin), whatever the menus
// showed. Polling is switched through the map model's poll control, lines go to the
// action log through the journals, and the window is told through the callbacks to
// repaint its tree. Main thread only; the window owns the object.
#pragma once

#include <functional>
#include <string>

#include "alarms.h"
#include "alarm_desk.h"
#include "journals.h"

class NodeActions {
 public:
  NodeActions(journals::Journals& journals, journals::AlarmDesk& desk) : journals_(journals), desk_(desk) {}

  // The tree images must follow the records (Main_RefreshTree).
  std::function<void()> repaint_tree;

  // Stops or resumes polling of the selection: the node CUR_DEV, else the group
  // CUR_GROUP, else the area CUR_AREA. Administrator only.
  void Menu_StopAsk();
  // Applies the group's Survey to its nodes (Anchor and polling) and writes its line.
  void Thread_GROUP_STOP(int group);

  // Masks or unmasks the current alarm of the node (AlrMasked).
  void TM_AlarmLockClick(int node);
  // Masks or unmasks all alarms of the node (Anchor); the map is modified.
  // Administrator only.
  void TM_AnchorAddClick(int node);

  // The "Маски аварий" submenu of a node as it opens; a click on its item `index`
  // acts on the item as it was shown then (the list may change while the menu is up).
  void KeepAlarmMenu(int node, const TAlrMenu& menu) {
    alarm_menu_node_ = node;
    alarm_menu_ = menu;
  }
  void AlarmMaskClick(int node, int index);

 private:
  void StopNode(int node);
  void StopGroup(int group);
  void StopArea(int area);
  void Repaint() {
    if (repaint_tree) repaint_tree();
  }

  journals::Journals& journals_;
  journals::AlarmDesk& desk_;
  int alarm_menu_node_ = 0;
  TAlrMenu alarm_menu_{};
};

// The group column of the action log for a group or an area.
std::string GroupLockText(int group);
std::string AreaLockText(int area);
