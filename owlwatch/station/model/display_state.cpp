/*
 * Turns the polling and alarm flags of nodes into states, colours and tree images, and passes them
 * up to groups and areas. In each choice the order of the tests is the priority. Groups_Check
 * stores HasAlarm, which GroupTreeImage reads and AreaTreeImage reads through it, so it has to run
 * after node flags change and before those images are asked for.
 */
#include "display_state.h"

#include "cfg_globals.h"

// The first test that holds wins: a node that is not polled is DS_OFF even with an alarm present.
// The login counts only for NK_3U and NK_REG.
TDevState DEV_RefreshState(T3UDev& d) {
  TDevState s;
  if (!d.Poll) s = DS_OFF;
  else if (!d.LinkOK) s = DS_NOLINK;
  else if (d.Thr.AnsCount == 0) s = DS_UNKNOWN;
  else if ((d.DevType == NK_3U || d.DevType == NK_REG) && !d.Thr.LoggedIn) s = DS_NOLOGIN;
  else if (d.AlrState == ALRS_PRESENT) s = DS_ALARM;
  else if (d.AlrState == ALRS_NONE) s = DS_NORMA;
  else s = DS_UNKNOWN;
  d.State = s;
  return s;
}

uint32_t DevStateColor(int state) {
  switch (state) {
    case DS_NORMA: return COL_LIME;
    case DS_ALARM: return COL_RED;
    case DS_UNKNOWN: return COL_GRAY;
    case DS_NOLINK: return COL_YELLOW;
    case DS_NOLOGIN: return COL_MAROON;
    case DS_OFF: return COL_BTNFACE;
    default: return COL_OLIVE;
  }
}

int NodeKindImage(int kind) {
  switch (kind) {
    case NK_3U: return IMG_3U;
    case NK_OTHER: return IMG_OTHER;
    case NK_REG: return IMG_REG;
    default: return IMG_UDP;
  }
}

// Returns -1 when the icon should stay, either because it equals current or because no test picked
// one.
int NodeTreeImage(const T3UDev& d, int current) {
  int img = -1;
  if (!d.Poll) img = IMG_STOPPED;
  else if (d.Anchor) img = IMG_ANCHOR;
  else if (d.AlrMasked) img = IMG_MASKED;
  else if (d.AlrState == ALRS_PRESENT) img = IMG_ALARM;
  else {
    const bool http = d.DevType == NK_3U || d.DevType == NK_REG;
    if (d.NoAns > 0 || (http && !d.Thr.LoggedIn)) {
      // With a limit of 3, the third unanswered request does not yet pass this test and the fourth
      // does. A pending node then shows IMG_WAITING instead.
      if (d.DevType == NK_OTHER && d.NoAns > uint32_t(CFG_ALIEN_REQ_COUNTER)) img = IMG_OTHER_NOANS;
      if (d.Pending) img = IMG_WAITING;
      else if (IsUdpKind(d.DevType) && d.NoAns > uint32_t(CFG_2U_REQ_COUNTER)) img = IMG_NOLINK;
      else if (http && (d.NoAns > uint32_t(CFG_3U_REQ_COUNTER) || !d.Thr.LoggedIn)) img = IMG_NOLINK;
    } else {
      img = NodeKindImage(d.DevType);
    }
  }
  if (img == current) return -1;
  return img;
}

int SlotTreeImage(int level) { return level == 0 ? IMG_SLOT_NORMA : level == 1 ? IMG_ALARM : IMG_NOLINK; }

int GroupTreeImage(int g) {
  // at() throws for an index outside GROUPS. Survey is tested before the alarm and hides it.
  const TStructGr& gr = GROUPS.at(std::size_t(g));
  if (gr.Survey) return IMG_STOPPED;
  if (gr.HasAlarm) return IMG_GROUP_ALARM;
  return IMG_GROUP;
}

int AreaTreeImage(int a) {
  const TAreaRec& ar = AREAS.at(std::size_t(a));
  if (ar.Survey) return IMG_STOPPED;
  // Asking for the group's image, and not for HasAlarm, means a group with Survey set does not put
  // its area into alarm.
  for (int g : ar.Groups)
    if (GroupTreeImage(g) == IMG_GROUP_ALARM) return IMG_AREA_ALARM;
  return IMG_AREA;
}

void Groups_Check() {
  for (std::size_t i = 0; i < GROUPS.size(); ++i) {
    TStructGr& g = GROUPS[i];
    if (!g.Used) continue;
    bool mark = false;
    for (int n : g.Nodes) {
      const T3UDev& d = DEVS[n];
      if (!d.Used) continue;
      const bool bad = d.AlrState == ALRS_PRESENT || !d.LinkOK ||
                       ((d.DevType == NK_3U || d.DevType == NK_REG) && !d.Thr.LoggedIn);
      // Faults count only for nodes that are polled and have no request pending, so a node still
      // waiting does not turn its group red.
      if (bad && !d.Pending && d.Poll) mark = true;
    }
    g.HasAlarm = mark;
    g.ShapeColor = g.Survey ? COL_SILVER : g.HasAlarm ? COL_RED : COL_LIME;
    const bool sel = int(i) == CUR_GROUP;
    g.PenColor = sel ? COL_BLUE : COL_BLACK;
    g.PenWidth = sel ? 2 : 1;
  }
}

bool DEV_RefreshIcon(int n) {
  T3UDev& d = DEVS[n];
  TNodeCtls& c = NODE_CTLS[n];
  const bool sel = n == CUR_DEV;
  const uint32_t pen = sel ? COL_SEL_NODE : COL_BLACK;
  const int width = sel ? 2 : 1;
  // The old state must be read first, because DEV_RefreshState overwrites d.State.
  const TDevState old = d.State;
  const uint32_t col = DevStateColor(DEV_RefreshState(d));
  bool ch = pen != c.PenColor || width != c.PenWidth;
  c.PenColor = pen;
  c.PenWidth = width;
  // The colour is compared as well as the state: the state may have been refreshed by an earlier
  // direct call while the stored colour is still the old one.
  if (d.State != old || col != c.ShapeColor) {
    c.ShapeColor = col;
    ch = true;
  }
  return ch;
}

// Returns the numbers of the nodes whose look changed, in ascending order. Unused nodes are not
// refreshed at all.
std::vector<int> Nodes_RefreshIcons() {
  std::vector<int> changed;
  for (int n = 1; n <= DEV_MAX; ++n)
    if (DEVS[n].Used && DEV_RefreshIcon(n)) changed.push_back(n);
  return changed;
}
