/*
 * Keeps one pending pick between the menu choice and the press on the second plate. StartNode or
 * StartGroup records the first plate and the user; a press is checked by StillValid, stored in the
 * link table and closed by Finish. Finish and Cancel both return to Idle, but only Finish marks
 * the map as modified.
 */
#include "link_pick.h"

#include "map_model.h"
#include "notify.h"

void LinkPick::StartNode(int node, uint8_t kind) {
  Cancel();
  if (!CheckAdmin()) return;
  if (node < 1 || node > DEV_MAX || !DEVS[node].Used || !IsLinkCellValue(kind) || kind > LK_INFSIGNAL) return;
  mode_ = Mode::Node;
  first_ = node;
  kind_ = kind;
  user_ = current_user();
  admin_ = IS_ADMIN;
  if (on_cursor) on_cursor(true);
}

void LinkPick::StartGroup(int group, bool link) {
  Cancel();
  if (!CheckAdmin()) return;
  if (group < 0 || group >= int(GROUPS.size())) return;
  mode_ = Mode::Group;
  first_ = group;
  group_link_ = link;
  group_id_ = GROUPS[std::size_t(group)].Id;
  user_ = current_user();
  admin_ = IS_ADMIN;
  if (on_cursor) on_cursor(true);
}

bool LinkPick::StillValid() {
  if (mode_ == Mode::Idle) return false;
  // The name alone is not enough: the same user losing administrator rights also ends the pick.
  const bool same_user = user_ == current_user() && admin_ == IS_ADMIN && IS_ADMIN;
  bool first_there;
  if (mode_ == Mode::Node) {
    first_there = first_ >= 1 && first_ <= DEV_MAX && DEVS[first_].Used && !DEVS[first_].DelReq;
  } else {
    // Group indices shift when a group is deleted: the pick follows its group's identity.
    first_ = Find_Group_ById(group_id_);
    first_there = first_ >= 0;
  }
  if (same_user && first_there) return true;
  Cancel();
  return false;
}

bool LinkPick::PressNode(int node) {
  if (mode_ != Mode::Node || !StillValid()) return false;
  // A press on the first plate itself or on an unused node stores nothing and leaves the pick
  // waiting.
  if (node == first_ || node < 1 || node > DEV_MAX || !DEVS[node].Used) return false;
  CUR_DEV = node;
  DEV_LINKS.pick(first_, node, kind_);
  // The pick is Idle before on_stored runs, so waiting() is already false during the redraw.
  Finish();
  if (on_stored) on_stored(false);
  return true;
}

bool LinkPick::PressGroup(int group) {
  if (mode_ != Mode::Group || !StillValid()) return false;
  if (group < 0 || group >= int(GROUPS.size()) || group >= GR_LINKS.size() || first_ >= GR_LINKS.size()) return false;
  CUR_DEV = 0;
  CUR_GROUP = group;
  GR_LINKS.set(first_, group, group_link_);
  Finish();
  if (on_stored) on_stored(true);
  return true;
}

void LinkPick::Finish() {
  MAP_MODIFIED = true;
  mode_ = Mode::Idle;
  if (on_cursor) on_cursor(false);
}

void LinkPick::Cancel() {
  if (mode_ == Mode::Idle) return;
  mode_ = Mode::Idle;
  if (on_cursor) on_cursor(false);
}

void LinkPick::CheckUser() {
  if (mode_ != Mode::Idle) StillValid();
}
