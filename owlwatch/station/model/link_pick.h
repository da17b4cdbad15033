// The link pick of the maps: an administrator chooses an item of a plate's "Связи"
// submenu, then presses a second plate; the link between the two is stored (or removed)
// and the map redrawn. A pick is plain state of the main loop: started by the menu item,
// completed or dropped by a later press, dropped by a new start, by a change of user and
// by a map that no longer holds its first plate. Only one pick is pending at a time.
//
// Main thread only. The pick writes DEV_LINKS, GR_LINKS and MAP_MODIFIED; it reports
// through callbacks so that the window can set the cursor and redraw.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class LinkPick {
 public:
  enum class Mode { Idle, Node, Group };

  // The cursor: cross while a pick waits, default otherwise.
  std::function<void(bool cross)> on_cursor;
  // Name of the user logged in now (a pick started by another user is dropped).
  std::function<std::string()> current_user = [] { return std::string(); };
  // A link was stored or removed: redraw the group map (false) or the area map (true).
  std::function<void(bool group_map)> on_stored;

  // A link menu item on a node plate: kind 1..7, 0 removes the link. Administrator only.
  void StartNode(int node, uint8_t kind);
  // "Линия " (link true) or "Удалить связь" (link false) on a group plate.
  void StartGroup(int group, bool link);
  // A left press on a node plate (the map is handled as usual afterwards); true when it
  // completed the pick.
  bool PressNode(int node);
  // A press on a group plate or group name.
  bool PressGroup(int group);
  // Drops a pending pick without storing (new map, user change).
  void Cancel();
  // Drops the pick when the user or the rights changed since it started (the tick).
  void CheckUser();

  Mode mode() const { return mode_; }
  bool waiting() const { return mode_ != Mode::Idle; }
  int first() const { return first_; }

 private:
  bool StillValid();
  void Finish();

  Mode mode_ = Mode::Idle;
  int first_ = 0;
  uint8_t kind_ = 0;
  bool group_link_ = false;
  uint32_t group_id_ = 0;
  std::string user_;
  bool admin_ = false;
};
