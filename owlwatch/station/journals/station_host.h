// What the journals and the alarm side read from the main window. The main window
// implements it over its tree and its session state; tests use a small fake.
#pragma once

#include <string>

#include "node_model.h"

namespace journals {

class StationHost {
 public:
  virtual ~StationHost() = default;
  // Name of the node's group: the text of the parent of the node's tree item
  // (T3UDev::Node); empty when the node has no tree item.
  virtual std::string GroupName(const T3UDev& dev) const = 0;
  // Name of the node's area: the text of the parent of the group's tree item.
  virtual std::string AreaName(const T3UDev& dev) const = 0;
  // The logged-in ordinary user (CUR_USER; "---" before any login). The journals
  // write "Администратор" instead while IS_ADMIN is set.
  virtual std::string CurrentUser() const = 0;
  // Exit has begun (CLOSING): no sound is played any more.
  virtual bool Closing() const = 0;
  // A double click in the alarm grid found node n: select it in the tree and open it,
  // as a click and a double click on its tree item do.
  virtual void SelectNode(int n) { (void)n; }
  // "Очистить лог" also clears the debug memo.
  virtual void ClearDebugMemo() {}
  // MAP_MODIFIED: the map differs from its file (a mask text changed).
  virtual void SetMapModified() {}
};

}  // namespace journals
