#include "node_actions.h"

#include "map_model.h"
#include "mlog.h"
#include "notify.h"

namespace {

bool UsedNode(int node) { return node >= 1 && node <= DEV_MAX && DEVS[node].Used; }

}  // namespace

std::string GroupLockText(int group) { return GROUPS[std::size_t(group)].Name + "(группа)"; }
std::string AreaLockText(int area) { return AREAS[std::size_t(area)].Name + "(область)"; }

// ---------------------------------------------------------------------------------
// Stopping and resuming polling

void NodeActions::Menu_StopAsk() {
  if (!CheckAdmin()) return;
  if (CUR_DEV != 0) {
    if (!UsedNode(CUR_DEV)) return;
    StopNode(CUR_DEV);
  } else if (CUR_GROUP >= 0 && CUR_GROUP < int(GROUPS.size())) {
    StopGroup(CUR_GROUP);
  } else if (CUR_AREA >= 0 && CUR_AREA < int(AREAS.size())) {
    StopArea(CUR_AREA);
  } else {
    return;
  }
  MAP_MODIFIED = true;
}

void NodeActions::StopNode(int node) {
  T3UDev& d = DEVS[node];
  PollControl().PollOnOff(node, 2);
  // A stopped node raises no pop-up and no sound.
  d.Anchor = !d.Poll;
  Repaint();
  journals_.WriteLog(d, true);
}

void NodeActions::StopGroup(int group) {
  TStructGr& g = GROUPS[std::size_t(group)];
  g.Survey = !g.Survey;
  Repaint();
  Thread_GROUP_STOP(group);
}

void NodeActions::StopArea(int area) {
  TAreaRec& a = AREAS[std::size_t(area)];
  a.Survey = !a.Survey;
  Repaint();
  journals_.WriteLockLog(AreaLockText(area), a.Survey);
  for (int g : a.Groups) {
    if (g < 0 || g >= int(GROUPS.size())) continue;
    GROUPS[std::size_t(g)].Survey = a.Survey;
    Thread_GROUP_STOP(g);
  }
}

void NodeActions::Thread_GROUP_STOP(int group) {
  if (group < 0 || group >= int(GROUPS.size())) return;
  const bool survey = GROUPS[std::size_t(group)].Survey;
  journals_.WriteLockLog(GroupLockText(group), survey);
  // A copy: switching polling may touch the group's record.
  const std::vector<int> nodes = GROUPS[std::size_t(group)].Nodes;
  for (int n : nodes) {
    // A node on its way out keeps running so that its thread can end.
    if (!UsedNode(n) || DEVS[n].DelReq) continue;
    PollControl().PollOnOff(n, survey ? 0 : 1);
    // After the switch: resuming clears the group's mark, and the anchor must be the
    // last word for every node, hand-masked ones included.
    DEVS[n].Anchor = survey;
  }
  Repaint();
}

// ---------------------------------------------------------------------------------
// Alarm masks

void NodeActions::TM_AlarmLockClick(int node) {
  if (!UsedNode(node)) return;
  T3UDev& d = DEVS[node];
  d.AlrMasked = !d.AlrMasked;
  Repaint();
  journals_.WriteLog(d, false);
}

void NodeActions::TM_AnchorAddClick(int node) {
  if (!CheckAdmin()) return;
  if (!UsedNode(node)) return;
  T3UDev& d = DEVS[node];
  d.Anchor = !d.Anchor;
  Repaint();
  journals_.WriteLog(d, true);
  MAP_MODIFIED = true;
}

void NodeActions::AlarmMaskClick(int node, int index) {
  if (!CheckAdmin()) return;
  if (!UsedNode(node) || node != alarm_menu_node_ || node != CUR_DEV) return;
  if (index < 0 || index >= ALR_MENU_ITEMS) return;
  const TAlrMenuItem& item = alarm_menu_[std::size_t(index)];
  if (!item.Visible) return;
  desk_.CM_Alrs0Click(item.ImageIndex, item.Hint);
}
