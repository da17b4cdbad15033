/*
 * Turns one node record into the captions, tabs, alarm rows and cell colours that a window draws.
 * Show must come first, because ShowSlots reads the copy, node number and wanted slot it stores.
 * ShowSlots empties the grids and Refresh fills them, so a Refresh has to follow before boards
 * appear. RegRefreshNow stands apart: it is static, ignores the copy and changes the live DEVS
 * records.
 */
#include "node_window_model.h"

#include "cfg_globals.h"
#include "reg_list.h"
#include "time/tdatetime.h"

namespace {

bool AnyPresent(const T3UDev& d) {
  for (const TSLOTS& s : d.Slots)
    if (s.Present) return true;
  return false;
}

}  // namespace

bool NodeWindowOpens(const T3UDev& node) { return node.Used && node.DevType != NK_OTHER && AnyPresent(node); }

void NodeWindowModel::Show(const T3UDev& node, int number, int slot) {
  caption = "Параметры устройства " + node.Name.str() + " : " + MakeIP(node);
  NODE_COPY = node;
  node_no = number;
  wanted_slot = slot;
}

int NodeWindowModel::ShowSlots() {
  alarms_label.clear();
  params_visible = !CFG_NO_PARAMS;
  const T3UDev& d = NODE_COPY;
  const bool udp = IsUdpKind(d.DevType);
  int lowest = 0;
  for (int s = 1; s <= SLOT_MAX; ++s) {
    NodeTab& t = tabs[std::size_t(s)];
    const TSLOTS& slot = d.Slots[s];
    t.visible = slot.Present;
    t.grid.Clean();
    if (!slot.Present) continue;
    if (lowest == 0) lowest = s;
    t.caption = udp && s == SLOT_MAX ? slot.Name.str()
                                     : slot.Name.str() + "[" + std::to_string(s) + "] " + slot.Comment;
    t.reg_button = d.DevType == NK_REG;
  }
  // The range test runs before the index, so a wanted slot that is out of range or absent gives 0.
  auto shown = [&](int s) { return s >= 1 && s <= SLOT_MAX && tabs[std::size_t(s)].visible ? s : 0; };
  // For an NK_3U node with slots 3 and 5 present, no wanted slot gives 3, wanted 5 gives 5 and
  // wanted 4 gives 0.
  if (wanted_slot == 0) {
    if (udp) return shown(SLOT_MAX);
    if (d.DevType == NK_3U) return lowest;
    return 0;
  }
  if (udp || d.DevType == NK_3U) return shown(wanted_slot);
  return 0;
}

void NodeWindowModel::Refresh(const T3UDev& node, bool visible, const TextMeasure* measure) {
  if (!visible) return;  // the next Show takes its own copy
  NODE_COPY = node;
  const T3UDev& d = NODE_COPY;
  const std::size_t n = d.Alarms.size();
  alarm_grid_visible = n > 0;
  circle_red = n > 0;
  alarms_label = n > 0 ? "Число текущих аварий " + std::to_string(n) : "Аварий в блоке нет.";
  // Only grids are rebuilt here; tab visibility and captions stay as ShowSlots left them.
  for (int s = 1; s <= SLOT_MAX; ++s)
    if (d.Slots[s].Present) SLOT_Show_BOARD(node_no, d, s, tabs[std::size_t(s)].grid, measure);
  // Drops the old rows and leaves the header, so alarm i (from 0) lands in row i + 1.
  alarm_rows.assign(1, AlarmRow{"Время начала", "Слот", "Описание"});
  for (const TALARMS& a : d.Alarms) {
    std::string where = "[" + std::to_string(a.Slot) + "] ";
    // An alarm whose slot is outside 1..SLOT_MAX shows only its bracketed number, which keeps the
    // Slots index in range.
    if (a.Slot >= 1 && a.Slot <= SLOT_MAX) where += d.Slots[a.Slot].Name.str();
    alarm_rows.push_back({plat::fmt_date_time(a.Start), where, a.Name});
  }
}

int NodeWindowModel::FirstCellColour(int slot, int row) const {
  if (row < 1 || slot != ACTIVE_TAB || slot < 1 || slot > SLOT_MAX) return -1;
  const std::vector<int>& c = tabs[std::size_t(slot)].grid.row_colour;
  // Rows beyond the stored colours fall back to the face colour: with three entries, row 3 gets
  // PARAM_COLOR_FACE.
  return std::size_t(row) < c.size() ? c[std::size_t(row)] : PARAM_COLOR_FACE;
}

std::string NodeWindowModel::RegRefreshNow(int node_no) {
  if (node_no < 1 || node_no > DEV_MAX) return {};
  const T3UDev& reg = DEVS[node_no];
  if (!reg.Used || reg.DevType != NK_REG) return {};
  const int line = REG_LST_ADD(node_no, reg);
  const REG_LIST entry = REG_LST[std::size_t(line)];
  for (T3UDev& d : DEVS) {
    // Address and slot must both match, so regenerators on another slot of the same address keep
    // their cycle.
    if (!d.Used || d.DevType != NK_REG || d.Thr.IP.str() != entry.IP || d.Thr.Slot != entry.Slot) continue;
    REG_SET_NEW_CYCLE(d);
    d.AlrState = ALRS_UNKNOWN;
    d.SleepTime = 0;
  }
  return "Будет произведено обновление данных\rдля регенераторов, подключенных к плате DK\rIP:" + entry.IP +
         " SLOT:" + std::to_string(entry.Slot);
}
