// Editing the map by hand in the navigation tree, on the map model: finding an item by
// its text, renaming areas and groups, and moving areas, groups and nodes by drag and
// drop (the acceptance table, the move with everything below the moved object, and the
// links a move to another parent takes away). Also the 100 ms auto-scroll and
// hover-expand counters of a drag, as plain state.
//
// Main thread only. The model is the truth: these functions change AREAS, GROUPS and
// the nodes' groups, and tell the view (IMapView::StructureChanged) so the tree is
// rebuilt from the model. Tree items are named by TTreeRef; the tree's pre-order is the
// model's order (root, each area, its groups, their nodes, their present slots).
#pragma once

#include <optional>
#include <string>

#include "map_model.h"

// ---------------------------------------------------------------------------------
// Search
// ---------------------------------------------------------------------------------

// The tree text of an item ("Система" for the root).
std::string TreeRefText(const TTreeRef& item);
// The parent item (root for an area, the area of a group, the group of a node, the node
// of a slot); None for the root.
TTreeRef TreeRefParent(const TTreeRef& item);
// SearchNode: the first item of the subtree of start, in pre-order (start itself, then
// each child's subtree in order), whose text matches. Not exact: the case-folded item
// text contains the case-folded search text. Exact: both are equal. Cyrillic folds too.
// An empty text finds nothing.
TTreeRef SearchNode(const TTreeRef& start, const std::string& text, bool exact);

// ---------------------------------------------------------------------------------
// Rename
// ---------------------------------------------------------------------------------

// Why a new area or group name is refused: empty, or already the name of another area
// (group); "" when it is acceptable. except is the index of the object being renamed
// (its own name is no clash), -1 for a new object.
std::string NameRefusal(const std::string& name, bool area, int except = -1);
// Spaces and tabs cut from both ends.
std::string TrimName(const std::string& name);
// The area (group) takes the new name; a group's name label is measured and centred
// again under its plate. MAP_MODIFIED is set and the tree told. False when the index is
// not a live object.
bool RenameArea(int area, const std::string& name);
bool RenameGroup(int group, const std::string& name);

// ---------------------------------------------------------------------------------
// Drag and drop
// ---------------------------------------------------------------------------------

// checkTypeNode: may an item of the dragged kind be dropped on an item of the target's
// kind (node: on a used node or a group; group: on a group or an area; area: on an area
// or the root; slot and nothing: never).
bool checkTypeNode(const TTreeRef& dragged, const TTreeRef& target);
// The whole test while dragging over target: an item, not the dragged one, not its
// parent, and checkTypeNode. Objects being deleted are neither dragged nor targets.
bool DragAccepts(const TTreeRef& dragged, const TTreeRef& target);

enum class AttachMode { FirstChild, InsertBefore };
// checkNode: the acceptance again, choosing where the dragged item goes: before the
// target when both are of one level (node on node, group on group, area on area), else
// as the target's first child. Nothing when refused.
std::optional<AttachMode> checkNode(const TTreeRef& dragged, const TTreeRef& target);

// The drop: when accepted, moves the dragged object with everything below it; a node
// or group that lands under another parent loses its links (node links, group links);
// an area keeps everything. Sets MAP_MODIFIED and tells the tree. Returns the dragged
// object's reference after the move (an area's index may change), or nothing when the
// drop was refused and nothing changed.
std::optional<TTreeRef> TreeDrop(const TTreeRef& dragged, const TTreeRef& target);

// Auto-scroll and hover-expand while dragging, one step per 100 ms tick.
struct TDragTick {
  int x = 0, y = 0;           // mouse in tree coordinates
  int width = 0, height = 0;  // tree client size
  int hscroll_height = 0;     // height of the horizontal scroll bar
  int vscroll_width = 0;      // width of the vertical scroll bar
  bool item_under = false;    // an item lies under the mouse
};
struct TDragActions {
  int lines = 0;    // negative: up, positive: down
  int columns = 0;  // negative: left, positive: right
  bool expand = false;  // expand the item under the mouse (if collapsed with children)
};
class TDragScroll {
 public:
  static constexpr int kZoneHeight = 35, kZoneWidth = 40, kTicks = 5;
  TDragActions Step(const TDragTick& t);
  int still_ticks = 0, vscroll_ticks = 0, hscroll_ticks = 0;
  int last_x = 0, last_y = 0;
};
