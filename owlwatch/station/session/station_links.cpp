/*
 * Glue between the map model, the journals and the polling engine: most methods turn an interface
 * call into one engine call or a read of DEVS, GROUPS or AREAS. Names are found by walking from
 * record to node number, then to group, then to area, and every step that finds nothing yields an
 * empty text.
 */
#include "station_links.h"

#include "mlog.h"
#include "poll_threads.h"
#include "reg_list.h"
#include "session_state.h"
#include "thr_http.h"

// ---------------------------------------------------------------------------------
// Poll control

void EnginePollControl::CreateThread(int node, int kind) { TThrHttp_Create(node, kind); }
void EnginePollControl::PollOnOff(int node, int mode) { DEV_POLL_ONOFF(node, DEVS[node], mode); }
void EnginePollControl::NeedDest(int node) { Thread_NeedDest(node); }
void EnginePollControl::DelStart(int node) { Thread_DelStart(node); }
bool EnginePollControl::HasThread(int node) { return node >= 1 && node <= DEV_MAX && DEV_THREADS[node] != nullptr; }
void EnginePollControl::ReplaceThread(int node, int kind) { Thread_ChangeKind(node, kind); }

// ---------------------------------------------------------------------------------
// Journals and host

void JournalsAdapter::WriteLogAct(int node, const std::string& text) {
  // A number that is no node still gets its line, written without a node record.
  if (node < 1 || node > DEV_MAX) {
    j_.WriteAction(text);
    return;
  }
  j_.WriteLogAct(DEVS[node], text);
}

int NodeNumberOf(const T3UDev& dev) {
  // A record inside the array is numbered by its distance from DEVS[1]: for DEVS[3] the distance
  // is 2, so the result is 3.
  const T3UDev* first = &DEVS[1];
  const T3UDev* last = &DEVS[DEV_MAX];
  if (&dev >= first && &dev <= last) return int(&dev - first) + 1;
  // A copy of a record: found by its tree item, which only its own record holds.
  if (dev.Node)
    for (int n = 1; n <= DEV_MAX; ++n)
      if (DEVS[n].Used && DEVS[n].Node == dev.Node) return n;
  return 0;
}

std::string NodeGroupText(int node) {
  const int g = Find_Group_DEV(node);
  if (g < 0 || g >= int(GROUPS.size())) return {};
  return GROUPS[std::size_t(g)].Name;
}

std::string NodeAreaText(int node) {
  const int g = Find_Group_DEV(node);
  if (g < 0 || g >= int(GROUPS.size())) return {};
  // The group's Area is an index of its own and may be out of range even when the group is valid.
  const int a = GROUPS[std::size_t(g)].Area;
  if (a < 0 || a >= int(AREAS.size())) return {};
  return AREAS[std::size_t(a)].Name;
}

std::string MapStationHost::CurrentUser() const { return CUR_USER; }
bool MapStationHost::Closing() const { return CLOSING; }

// ---------------------------------------------------------------------------------
// Regenerator statistics

void StationRegRequest(int node, int slot, int pair) {
  if (node < 1 || node > DEV_MAX || slot < 1 || slot > SLOT_MAX || !DEVS[node].Used) return;
  DKvar6(node, slot, pair);
}

// ---------------------------------------------------------------------------------
// Notifications

void StationNotifyImpl::Thr_Panel_Destroy(int node) { ::Thr_Panel_Destroy(node); }

void StationNotifyImpl::ClearGroupSurvey(int node) {
  const int g = Find_Group_DEV(node);
  if (g >= 0 && g < int(GROUPS.size())) GROUPS[std::size_t(g)].Survey = false;
}

void StationNotifyImpl::SetNodeTreeText(int node, const std::string&) {
  // The tree text of a node follows its record ("Удаление..." while DelReq).
  (void)node;
  // The text passed in is ignored; the tree is told to rebuild from the records instead.
  MapView().StructureChanged();
}

void StationNotifyImpl::ShowWarning(const std::string& text) {
  if (on_warning)
    on_warning(text);
  else
    mLog("Внимание: " + text, true);
}
