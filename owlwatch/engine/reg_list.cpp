/*
 * Keeps the list of regenerator lines, passes the state of DK boards on to the regenerator nodes,
 * and looks up the two statistics tables. A line is named by address and slot; REG_Refresh_LIST
 * rebuilds the list from the nodes once per period, REG_MARK_SENT stamps an entry, and
 * REG_TIME_VAR6_ELAPSED works out the wait from that stamp. Board checks report through
 * REG_SET_LINE_ALR, which acts at once or, while a TRegLineAlrBatch lives, when the outermost
 * batch ends. All of this is global state without a lock.
 */
#include "reg_list.h"

#include <algorithm>

#include "board_catalogue.h"
#include "cfg_globals.h"
#include "mib_dict.h"
#include "mlog.h"

std::vector<REG_LIST> REG_LST;

TREGS REGS1, REGS2;
// Node and slot each table belongs to; REGS_FOR matches no table for node 0.
int32_t REGS1_DEV = 0, REGS1_SLOT = 0, REGS2_DEV = 0, REGS2_SLOT = 0;

namespace {

std::string num(int64_t v) { return std::to_string(v); }

// A steady clock keeps the waiting times right when the wall clock is changed.
int64_t steady_now_ms() { return plat::default_clock().steady_ms(); }

// Every value cycle of a DK-01 board also starts its statistics table afresh.
struct InstallRegsHook {
  // Runs during static initialisation through the global object below, so no start-up call is
  // needed.
  InstallRegsHook() { MIB_VARS_GETD_CLR_REGS = &REGS_CLEAR_READ; }
} g_install_regs_hook;

// The slot's parameter with that OID suffix, or nullptr.
const TSLOT_PARAMS* find_param(const T3UDev& d, int slot, std::string_view oid) {
  // While an answer of the node is stored, through its OID index.
  if (const int first = OidIndexFirst(d, slot, oid); first >= 0) return first > 0 ? &d.Slots[slot].Params[first] : nullptr;
  // Reached only when OidIndexFirst gave a negative number; its 0 already means not found.
  int index = 1;
  if (!OID_FIND_PARAM_INDEX(d, slot, oid, index)) return nullptr;
  return &d.Slots[slot].Params[index];
}

}  // namespace

int REG_getLine(std::string_view ip, int slot) {
  for (std::size_t i = 0; i < REG_LST.size(); ++i)
    if (REG_LST[i].IP == ip && REG_LST[i].Slot == slot) return int(i);
  return -1;
}

// Nodes with the same address and slot share one entry, which keeps the DevNo of the first. The
// returned position holds until the list is cleared.
int REG_LST_ADD(int node, const T3UDev& d) {
  int i = REG_getLine(d.Thr.IP.str(), d.Thr.Slot);
  if (i < 0) {
    REG_LIST e;
    e.DevNo = node;
    e.IP = d.Thr.IP.str();
    e.Slot = d.Thr.Slot;
    REG_LST.push_back(std::move(e));
    i = int(REG_LST.size()) - 1;
  }
  // Also for an entry that was already there, so its wait starts only after the next
  // REG_MARK_SENT.
  REG_LST[std::size_t(i)].Sent = false;
  return i;
}

bool REG_MARK_SENT(int index) {
  // A position taken before a refresh may lie past the end of the rebuilt list.
  if (index < 0 || index >= int(REG_LST.size())) return false;
  REG_LIST& e = REG_LST[std::size_t(index)];
  e.Sent = true;
  e.SentTime = Now();
  e.SentSteadyMs = steady_now_ms();
  return true;
}

void REG_SET_NEW_CYCLE(T3UDev& d) {
  d.RegTry = 0;
  d.RegDataOK = false;
  d.RegNewCycle = true;
}

int32_t REG_REFRESH_PERIOD_SEC() {
  // A setting of 0 or less counts as one hour, so the period is at least 3600 s.
  const int32_t hours = std::clamp<int32_t>(CFG_TIMEPOLL_REG, 1, CFG_RANGE_TIMEPOLL_REG.max);
  return hours * 3600;
}

int32_t REG_SECONDS_TO_REFRESH(int32_t counter) {
  const int32_t limit = REG_REFRESH_PERIOD_SEC();
  // With a limit of 3600, a counter of 3500 gives 100; a negative counter counts as 0.
  return counter < limit ? limit - std::max<int32_t>(counter, 0) : 0;
}

// Returns the seconds left, or rebuilds the list and returns 0 once the counter reaches the limit.
// The counter is only reset here; the caller has to advance it.
int32_t REG_Refresh_LIST(int32_t& counter) {
  const int32_t limit = REG_REFRESH_PERIOD_SEC();
  if (counter < limit) return limit - std::max<int32_t>(counter, 0);
  counter = 0;
  mLog(" ***************  REGS ************  " + num(limit / 3600) + " hours");
  // Drops the sent marks too, so every line starts the new period as not sent.
  REG_LST.clear();
  for (int n = 1; n <= DEV_MAX; ++n) {
    T3UDev& d = DEVS[n];
    // Nodes with polling off are listed as well, unlike in the alarm pass, which skips them.
    if (!d.Used || d.DevType != NK_REG) continue;
    REG_SET_NEW_CYCLE(d);
    REG_LST_ADD(n, d);
  }
  for (std::size_t i = 0; i < REG_LST.size(); ++i)
    mLog("ADD REG_LIST[" + num(int64_t(i)) + "] " + REG_LST[i].IP + "/" + num(REG_LST[i].Slot));
  return 0;
}

// Despite its name, returns the seconds still to wait, not those elapsed. 10000 stands for a node
// of another kind or a line not in the list, 100000 for a line not yet sent.
int32_t REG_TIME_VAR6_ELAPSED(const T3UDev& d) {
  if (d.DevType != NK_REG) return 10000;
  const int i = REG_getLine(d.Thr.IP.str(), d.Thr.Slot);
  if (i < 0) return 10000;
  const REG_LIST& e = REG_LST[std::size_t(i)];
  if (!e.Sent) return 100000;
  const int64_t elapsed = std::max<int64_t>(steady_now_ms() - e.SentSteadyMs, 0) / 1000;
  // Ten seconds per Trakt: with Trakt 3 and 12 s gone, 30 - 12 = 18 remain; from 30 s on the
  // result is 0.
  const int64_t wait = int64_t(10) * d.Thr.Trakt - elapsed;
  return int32_t(std::clamp<int64_t>(wait, 0, 100000));
}

namespace {

struct TLineAlr {
  std::string ip;
  int slot;
  int state;
};
bool g_line_batch = false;              // a TRegLineAlrBatch lives
std::vector<TLineAlr> g_line_states;    // its lines, in the order first set

bool g_reg_scan = false;        // a TRegNodeScan lives
bool g_reg_scan_done = false;   // and has found the regenerator nodes
std::vector<int> g_reg_nodes;   // those it found, in number order

// fn(n, d) for every used, polled regenerator node, in number order.
template <class Fn>
void ForEachPolledRegNode(Fn fn) {
  // Tested again at each visit, since the remembered list covers only Used and the kind: a node
  // whose polling goes off during a scan is skipped.
  auto polled_reg = [](const T3UDev& d) { return d.Used && d.DevType == NK_REG && d.Poll; };
  if (!g_reg_scan) {
    for (int n = 1; n <= DEV_MAX; ++n)
      if (polled_reg(DEVS[n])) fn(n, DEVS[n]);
    return;
  }
  if (!g_reg_scan_done) {
    g_reg_nodes.clear();
    g_reg_nodes.reserve(DEV_MAX);
    for (int n = 1; n <= DEV_MAX; ++n)
      if (DEVS[n].Used && DEVS[n].DevType == NK_REG) g_reg_nodes.push_back(n);
    // Set only after the list is complete, so a failed reserve leads to a new search next time.
    g_reg_scan_done = true;
  }
  for (const int n : g_reg_nodes)
    if (polled_reg(DEVS[n])) fn(n, DEVS[n]);
}

void SetLineAlrNow(std::string_view ip, int slot, int state) {
  ForEachPolledRegNode([&](int n, T3UDev& d) {
    if (d.Thr.IP.str() != ip || d.Thr.Slot != slot) return;
    d.AlrState = TAlrState(state);
    mLog(n, "REG: DK REFR_ALR" + d.Name + " ALR=" + num(state));
  });
}

}  // namespace

// Only the outermost scan switches the flag; a nested one neither restarts the search nor ends it
// early.
TRegNodeScan::TRegNodeScan() : outer_(!g_reg_scan) {
  if (!outer_) return;
  g_reg_scan = true;
  g_reg_scan_done = false;
}

TRegNodeScan::~TRegNodeScan() {
  if (!outer_) return;
  g_reg_scan = false;
  g_reg_scan_done = false;
}

void REG_SET_LINE_ALR(std::string_view ip, int slot, int state) {
  if (!g_line_batch) {
    SetLineAlrNow(ip, slot, state);
    return;
  }
  // The last state set for a line wins: ALRS_NONE followed by ALRS_UNKNOWN reaches the nodes as
  // one change.
  for (TLineAlr& l : g_line_states) {
    if (l.slot == slot && l.ip == ip) {
      l.state = state;
      return;
    }
  }
  g_line_states.push_back(TLineAlr{std::string(ip), slot, state});
}

TRegLineAlrBatch::TRegLineAlrBatch() : outer_(!g_line_batch) { g_line_batch = true; }

TRegLineAlrBatch::~TRegLineAlrBatch() {
  if (!outer_) return;
  g_line_batch = false;
  if (g_line_states.empty()) return;
  std::vector<TLineAlr> lines;
  // Takes the lines out first, so the global list is empty while the nodes are updated.
  lines.swap(g_line_states);
  struct KeepRoom {  // the list's room serves the next batch (one per answer)
    std::vector<TLineAlr>& lines;
    ~KeepRoom() {
      lines.clear();
      // Hands the capacity back only if no new lines were gathered meanwhile, as the swap would
      // lose them.
      if (g_line_states.empty()) lines.swap(g_line_states);
    }
  } keep_room{lines};
  // A destructor is noexcept by default, so an exception leaving it would end the program.
  try {
    // One pass over the nodes for all lines (a line names one address and slot, so a
    // node takes at most one of them).
    ForEachPolledRegNode([&](int n, T3UDev& d) {
      for (const TLineAlr& l : lines) {
        if (d.Thr.Slot != l.slot || d.Thr.IP.str() != l.ip) continue;
        d.AlrState = TAlrState(l.state);
        mLog(n, "REG: DK REFR_ALR" + d.Name + " ALR=" + num(l.state));
      }
    });
  } catch (...) {
    // no room for the list of regenerator nodes: the states wait for the next answer
  }
}

void REG_CHECK_DK_DSL_ALR(int node, const T3UDev& d, int slot) {
  (void)node;
  auto raw_is_2 = [&](std::string_view oid) {
    const TSLOT_PARAMS* p = find_param(d, slot, oid);
    return p && p->RawValue() == "2";
  };
  // A missing parameter counts as empty here and so as no fault, while in raw_is_2 a missing one
  // does mean a fault.
  auto value_empty = [&](std::string_view oid) {
    const TSLOT_PARAMS* p = find_param(d, slot, oid);
    return !p || p->Value.empty();
  };
  const bool faulty = !raw_is_2(".8.1.7.1.4.0") || !raw_is_2(".8.1.7.2.4.0") || !value_empty(".13.0") ||
                      !value_empty(".14.0");
  REG_SET_LINE_ALR(d.Thr.IP.str(), slot, faulty ? ALRS_UNKNOWN : ALRS_NONE);
}

// Finds the boards by the BrdKind still held in the slots, so it has to run before those are
// cleared.
void REG_ALLDK_OFF(int node, const T3UDev& d) {
  (void)node;
  for (int k = 1; k <= SLOT_MAX; ++k) {
    const uint16_t kind = d.Slots[k].BrdKind;
    if (kind == BRD_DK01 || kind == BRD_DK02) REG_SET_LINE_ALR(d.Thr.IP.str(), k, ALRS_UNKNOWN);
  }
}

// ---------------------------------------------------------------------------------
// Statistics tables
// ---------------------------------------------------------------------------------

TREGS_PAR& TREGS::Par(int r, int e) {
  if (r < 1 || r > REGS_COUNT) ThrowIndex("regenerator", r, REGS_COUNT);
  if (e < 1 || e > REGS_ENTRIES) ThrowIndex("regenerator entry", e, REGS_ENTRIES);
  // Both numbers count from 1 and the entries of one regenerator lie together: Par(2, 1) is at
  // position REGS_ENTRIES.
  return Pars[std::size_t((r - 1) * REGS_ENTRIES + (e - 1))];
}

const TREGS_PAR& TREGS::Par(int r, int e) const { return const_cast<TREGS*>(this)->Par(r, e); }

TREGS* REGS_FOR(int node, int slot) {
  // A table with no owner has node and slot 0, which a request for 0/0 would otherwise match.
  if (node <= 0) return nullptr;
  if (node == REGS1_DEV && slot == REGS1_SLOT) return &REGS1;
  if (node == REGS2_DEV && slot == REGS2_SLOT) return &REGS2;
  return nullptr;
}

int OID_FIND_IND(const TREGS& regs, std::string_view oid) {
  // Limits the search to REGS_MAX even if Count is larger.
  const int n = std::min<int>(regs.Count, REGS_MAX);
  for (int i = 0; i < n; ++i)
    if (regs.Oids[std::size_t(i)].OID == oid) return i;
  return -1;
}

// Clears only the Read flags; the OIDs and Count stay. Does nothing when neither table belongs to
// the slot.
void REGS_CLEAR_READ(int node, int slot) {
  TREGS* regs = REGS_FOR(node, slot);
  if (!regs) return;
  const int n = std::min<int>(regs->Count, REGS_MAX);
  for (int i = 0; i < n; ++i) regs->Oids[std::size_t(i)].Read = false;
}
