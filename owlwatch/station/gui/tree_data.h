// What a tree item of the main window carries: the kind and identity of its object
// (an area's or group's Id, a node's number, a slot), so an item still names its object
// after the indices of the tables have shifted.
#pragma once

#include <wx/treectrl.h>

#include <cstdint>

#include "map_model.h"

class TreeData : public wxTreeItemData {
 public:
  TreeData(TreeRefKind k, uint32_t id, int slot = 0) : kind(k), id(id), slot(slot) {}
  TreeRefKind kind;
  uint32_t id;  // area or group identity, or node number
  int slot;
};
