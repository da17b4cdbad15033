/*
 * Finds, renames and moves items of the map tree directly in AREAS, GROUPS and DEVS. A drop passes
 * DragAccepts, then checkNode picks the place, then one of three move helpers edits the lists;
 * these index without range checks and rely on that test. A group or node is recorded both in its
 * parent's list and by its own parent index, so the helpers update both. The view is told last,
 * when the model is consistent again. The drag scroller stands apart and touches only its own
 * counters.
 */
#include "tree_moves.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "ini/ini_file.h"
#include "station_settings.h"

namespace {

// An area index needs only the range test, while a group or node can be in range and still not
// Used. Nodes count from 1 up to and including DEV_MAX.
bool AreaOk(int a) { return a >= 0 && a < int(AREAS.size()); }
bool GroupOk(int g) { return g >= 0 && g < int(GROUPS.size()) && GROUPS[std::size_t(g)].Used; }
bool NodeOk(int n) { return n >= 1 && n <= DEV_MAX && DEVS[n].Used; }

// Visits item and then each child's subtree in tree order; stops when fn returns true.
bool PreOrder(const TTreeRef& item, const std::function<bool(const TTreeRef&)>& fn) {
  // The item is tested before its children, and a true result is passed up through each level, so
  // the first match ends the whole walk. fn must not change the lists being iterated.
  if (fn(item)) return true;
  switch (item.kind) {
    case TreeRefKind::Root:
      for (std::size_t a = 0; a < AREAS.size(); ++a)
        if (PreOrder({TreeRefKind::Area, int(a), 0}, fn)) return true;
      break;
    case TreeRefKind::Area:
      if (AreaOk(item.index))
        for (int g : AREAS[std::size_t(item.index)].Groups)
          if (PreOrder({TreeRefKind::Group, g, 0}, fn)) return true;
      break;
    case TreeRefKind::Group:
      if (GroupOk(item.index))
        for (int n : GROUPS[std::size_t(item.index)].Nodes)
          if (NodeOk(n) && PreOrder({TreeRefKind::Node, n, 0}, fn)) return true;
      break;
    case TreeRefKind::Node:
      // Slots have no children, so fn is called on them directly instead of recursing.
      if (NodeOk(item.index))
        for (int s = 1; s <= SLOT_MAX; ++s)
          if (DEVS[item.index].Slots[s].Present && fn({TreeRefKind::Slot, item.index, s})) return true;
      break;
    default:
      break;
  }
  return false;
}

// A node or group being deleted, or an area being deleted, does not take part in moves.
bool Deleting(const TTreeRef& r) {
  switch (r.kind) {
    // An index that is no longer live counts as being deleted, so DragAccepts refuses it before
    // the move helpers use it as a subscript.
    case TreeRefKind::Area: return !AreaOk(r.index) || AREAS[std::size_t(r.index)].Deleting;
    case TreeRefKind::Group: return !GroupOk(r.index) || GROUPS[std::size_t(r.index)].Deleting;
    case TreeRefKind::Node: return !NodeOk(r.index) || DEVS[r.index].DelReq;
    default: return false;
  }
}

template <typename T>
void EraseValue(std::vector<T>& v, T value) {
  v.erase(std::remove(v.begin(), v.end(), value), v.end());
}

// Without before the value goes to the front; when before is not in the list, find returns end and
// the value is appended.
template <typename T>
void InsertAt(std::vector<T>& v, T value, std::optional<T> before) {
  auto pos = before ? std::find(v.begin(), v.end(), *before) : v.begin();
  v.insert(pos, value);
}

// The node leaves its old list before the place is looked up, so a move inside one group works
// too: in {1, 2, 3}, dropping 3 before 1 gives {1, 2}, then {3, 1, 2}. DEV_GROUP must follow the
// list.
void MoveNode(int n, const TTreeRef& target, AttachMode mode) {
  const int to = mode == AttachMode::InsertBefore ? Find_Group_DEV(target.index) : target.index;
  const int from = Find_Group_DEV(n);
  if (from >= 0) EraseValue(GROUPS[std::size_t(from)].Nodes, n);
  InsertAt(GROUPS[std::size_t(to)].Nodes, n, mode == AttachMode::InsertBefore ? std::optional<int>(target.index)
                                                                             : std::nullopt);
  DEV_GROUP[std::size_t(n)] = to;
}

void MoveGroup(int g, const TTreeRef& target, AttachMode mode) {
  const int to = mode == AttachMode::InsertBefore ? GROUPS[std::size_t(target.index)].Area : target.index;
  const int from = GROUPS[std::size_t(g)].Area;
  if (AreaOk(from)) EraseValue(AREAS[std::size_t(from)].Groups, g);
  InsertAt(AREAS[std::size_t(to)].Groups, g, mode == AttachMode::InsertBefore ? std::optional<int>(target.index)
                                                                             : std::nullopt);
  GROUPS[std::size_t(g)].Area = to;
}

// Moves area a before area b; the groups' area indices and the selection follow.
int MoveArea(int a, int b) {
  // Erasing shifts the indices of later areas, so the selection and the target are remembered by
  // Id. Moving area 0 before area 2 in A, B, C leaves B, C; C is found at 1, and the result is B,
  // A, C with 1 returned.
  const uint32_t cur = AreaOk(CUR_AREA) ? AREAS[std::size_t(CUR_AREA)].Id : 0;
  const uint32_t before = AREAS[std::size_t(b)].Id;
  TAreaRec moved = std::move(AREAS[std::size_t(a)]);
  AREAS.erase(AREAS.begin() + a);
  const int at = Find_Area_ById(before);
  AREAS.insert(AREAS.begin() + at, std::move(moved));
  // Any area between the old and new place has shifted, so the parent index of every listed group
  // is written again, not just those of the moved area.
  for (std::size_t i = 0; i < AREAS.size(); ++i)
    for (int g : AREAS[i].Groups) GROUPS[std::size_t(g)].Area = int(i);
  if (cur != 0) CUR_AREA = Find_Area_ById(cur);
  return at;
}

}  // namespace

std::string TreeRefText(const TTreeRef& r) {
  switch (r.kind) {
    case TreeRefKind::Root: return "Система";
    case TreeRefKind::Area: return AreaOk(r.index) ? AreaTreeText(r.index) : std::string();
    case TreeRefKind::Group: return GroupOk(r.index) ? GroupTreeText(r.index) : std::string();
    case TreeRefKind::Node: return NodeOk(r.index) ? NodeTreeText(r.index) : std::string();
    case TreeRefKind::Slot: return NodeOk(r.index) ? SlotTreeText(r.index, r.slot) : std::string();
    default: return {};
  }
}

TTreeRef TreeRefParent(const TTreeRef& r) {
  switch (r.kind) {
    case TreeRefKind::Area: return {TreeRefKind::Root, 0, 0};
    case TreeRefKind::Group:
      return GroupOk(r.index) ? TTreeRef{TreeRefKind::Area, GROUPS[std::size_t(r.index)].Area, 0} : TTreeRef{};
    case TreeRefKind::Node: {
      const int g = NodeOk(r.index) ? Find_Group_DEV(r.index) : -1;
      return g >= 0 ? TTreeRef{TreeRefKind::Group, g, 0} : TTreeRef{};
    }
    case TreeRefKind::Slot: return {TreeRefKind::Node, r.index, 0};
    default: return {};
  }
}

TTreeRef SearchNode(const TTreeRef& start, const std::string& text, bool exact) {
  const std::string want = plat::ini_fold(text);
  // An empty search text would be contained in every item, so it is turned away before the walk.
  if (want.empty()) return {};
  TTreeRef found;
  PreOrder(start, [&](const TTreeRef& r) {
    const std::string have = plat::ini_fold(TreeRefText(r));
    if (exact ? have == want : have.find(want) != std::string::npos) {
      found = r;
      return true;
    }
    return false;
  });
  return found;
}

// The whole tree is searched for the plain text first and for the bracketed form only if that
// fails, so a plain match wins even when a bracketed one comes earlier. The node number is used
// unchecked and must be valid.
TTreeRef FindMapLinkTarget(int node) {
  const T3UDev& d = DEVS[node];
  const TTreeRef root{TreeRefKind::Root, 0, 0};
  const TTreeRef r = SearchNode(root, d.Console.Params, true);
  return r.kind != TreeRefKind::None ? r : SearchNode(root, "[" + d.Console.Params + "]", true);
}

// ---------------------------------------------------------------------------------

std::string TrimName(const std::string& raw) {
  const auto first = raw.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return raw.substr(first, raw.find_last_not_of(" \t") - first + 1);
}

std::string NameRefusal(const std::string& raw, bool area, int except) {
  const std::string name = TrimName(raw);
  if (name.empty()) return area ? "Название области не может быть пустым." : "Название группы не может быть пустым.";
  const int other = area ? Find_Area_ByName(name) : Find_Group_ByName(name);
  // Without the except test, an object could not be saved under its own unchanged name.
  if (other >= 0 && other != except)
    return area ? "Область \"" + name + "\" уже есть. Выберите другое название."
                : "Группа \"" + name + "\" уже есть. Выберите другое название.";
  return {};
}

bool RenameArea(int a, const std::string& name) {
  // Emptiness and clashes are not tested here; NameRefusal has to be asked beforehand.
  if (!AreaOk(a)) return false;
  AREAS[std::size_t(a)].Name = TrimName(name);
  MAP_MODIFIED = true;
  MapView().StructureChanged();
  return true;
}

bool RenameGroup(int g, const std::string& name) {
  if (!GroupOk(g)) return false;
  TStructGr& gr = GROUPS[std::size_t(g)];
  gr.Name = TrimName(name);
  // The label uses the font size at the current map scale: size 10 at scale 1.5 gives 15, and a
  // label height of 20.
  const int size = int(std::lround(FONTS[0].Size * MAP_SCALE));
  gr.NameLabel.Text = gr.Name;
  gr.NameLabel.Width = gr.Name.empty() ? 0 : MapView().TextWidth(gr.Name, size, true);
  gr.NameWidthPending = false;
  gr.NameLabel.Height = size + 5;
  // Half the width is subtracted, so the label's middle stays at Plate.Left + 15 whatever the
  // name's length: Left 100 and width 60 give 85. The width must therefore be set first.
  gr.NameLabel.Left = gr.Plate.Left + 15 - gr.NameLabel.Width / 2;
  gr.NameLabel.Top = gr.Plate.Top + 31;
  MAP_MODIFIED = true;
  MapView().StructureChanged();
  return true;
}

// ---------------------------------------------------------------------------------

bool checkTypeNode(const TTreeRef& dragged, const TTreeRef& target) {
  switch (dragged.kind) {
    case TreeRefKind::Node: return (target.kind == TreeRefKind::Node && NodeOk(target.index)) ||
                                   target.kind == TreeRefKind::Group;
    case TreeRefKind::Group: return target.kind == TreeRefKind::Group || target.kind == TreeRefKind::Area;
    case TreeRefKind::Area: return target.kind == TreeRefKind::Area || target.kind == TreeRefKind::Root;
    default: return false;
  }
}

bool DragAccepts(const TTreeRef& dragged, const TTreeRef& target) {
  if (target.kind == TreeRefKind::None || target == dragged || target == TreeRefParent(dragged)) return false;
  if (Deleting(dragged) || Deleting(target)) return false;
  return checkTypeNode(dragged, target);
}

std::optional<AttachMode> checkNode(const TTreeRef& dragged, const TTreeRef& target) {
  if (!checkTypeNode(dragged, target)) return std::nullopt;
  // checkTypeNode allows only the same level or the level directly above, so unequal kinds always
  // mean that the target is the new parent.
  return dragged.kind == target.kind ? AttachMode::InsertBefore : AttachMode::FirstChild;
}

std::optional<TTreeRef> TreeDrop(const TTreeRef& dragged, const TTreeRef& target) {
  // While a deletion is pending every drop is refused, even one that DragAccepts allowed during
  // the drag.
  if (!DragAccepts(dragged, target) || DeletionPending()) return std::nullopt;
  const std::optional<AttachMode> mode = checkNode(dragged, target);
  if (!mode) return std::nullopt;
  // An area dropped on the root would become its own first child again: nothing to do.
  if (dragged.kind == TreeRefKind::Area && *mode == AttachMode::FirstChild) return std::nullopt;
  // The links go only once the move is certain.
  const bool new_parent = !(TreeRefParent(dragged) == TreeRefParent(target));
  // new_parent had to be worked out before the switch, because the move changes what TreeRefParent
  // returns. Reordering within one parent leaves it false and keeps the links.
  TTreeRef result = dragged;
  switch (dragged.kind) {
    case TreeRefKind::Node:
      if (new_parent) DEV_LINKS.clear_node(dragged.index);
      MoveNode(dragged.index, target, *mode);
      break;
    case TreeRefKind::Group:
      if (new_parent)
        for (int h = 0; h < GR_LINKS.size(); ++h) GR_LINKS.set(dragged.index, h, false);
      MoveGroup(dragged.index, target, *mode);
      break;
    case TreeRefKind::Area:
      // Only an area's own index can change in a move; groups and nodes keep theirs, so result
      // stays equal to dragged for them.
      result.index = MoveArea(dragged.index, target.index);
      break;
    default:
      return std::nullopt;
  }
  MAP_MODIFIED = true;
  MapView().StructureChanged();
  return result;
}

// ---------------------------------------------------------------------------------

TDragActions TDragScroll::Step(const TDragTick& t) {
  // The counters are compared before they are advanced, so with kTicks 5 scrolling starts on the
  // seventh tick in a row inside a zone, when the counter has reached 6.
  TDragActions act;
  const bool top = t.y > 0 && t.y < kZoneHeight;
  // The scroll bar's height widens the bottom zone: with height 300 and a bar of 17 it covers y
  // from 249 to 299.
  const bool bottom = t.y > t.height - kZoneHeight - t.hscroll_height && t.y < t.height;
  if (vscroll_ticks > kTicks && t.x > 0 && t.x < t.width && (top || bottom)) {
    // Moving the mouse sideways along the edge doubles the speed; last_x still holds the previous
    // tick's position here.
    const int lines = t.x != last_x ? 2 : 1;
    act.lines = top ? -lines : lines;
    // Scrolling changes the item under a resting mouse, so the hover count restarts and nothing is
    // expanded while the tree scrolls.
    if (t.item_under) still_ticks = 0;
  }
  // Leaving both zones resets the count, so the full delay applies again on return.
  vscroll_ticks = top || bottom ? vscroll_ticks + 1 : 0;

  const bool left = t.x > 0 && t.x < kZoneWidth;
  const bool right = t.x > t.width - kZoneWidth - t.vscroll_width && t.x < t.width;
  if (hscroll_ticks > kTicks && t.y > 0 && t.y < t.height && (left || right)) {
    const int cols = t.y != last_y ? 2 : 1;
    act.columns = left ? -cols : cols;
    if (t.item_under) still_ticks = 0;
  }
  hscroll_ticks = left || right ? hscroll_ticks + 1 : 0;

  const bool inside = t.x >= 0 && t.y >= 0 && t.x < t.width && t.y < t.height;
  // This must come after both scroll blocks, which may have cleared still_ticks, and before the
  // count is advanced. It stays true on each further tick while the mouse rests inside.
  act.expand = inside && still_ticks > kTicks;
  still_ticks = t.x == last_x && t.y == last_y ? still_ticks + 1 : 0;
  // The position is stored last because both speed tests and the hover count compare with the
  // previous tick.
  last_x = t.x;
  last_y = t.y;
  return act;
}
