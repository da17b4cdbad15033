// The regenerator list and the regenerator statistics tables.
//
// A regenerator node (NK_REG) sits on a DSL line of a DK-01 / DK-02 board of a KV-3U
// chassis. Before its data can be read the board must be told to gather them (an
// "snmpset" request), after which the regenerator numbered n in the line needs 10 n
// seconds. REG_LST keeps one entry per DSL board (chassis address, slot) that has
// regenerator nodes, with whether and when the board's request was sent; the
// regenerator nodes ask it how long they must still wait (REG_TIME_VAR6_ELAPSED).
// Every CFG_TIMEPOLL_REG hours the list is rebuilt and every regenerator starts a new
// cycle (REG_Refresh_LIST, driven by the 1 s tick).
//
// The same unit keeps the regenerators' link state in step with their DSL line
// (REG_CHECK_DK_DSL_ALR from the DK decoders, REG_ALLDK_OFF on loss of the chassis'
// link) and owns the two regenerator statistics tables REGS1 / REGS2.
//
// Main thread only. Elapsed times are measured on the injected clock's monotonic
// milliseconds, so a change of the wall clock never shortens or stretches a wait.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "node_model.h"

// ---------------------------------------------------------------------------------
// The regenerator list
// ---------------------------------------------------------------------------------

// One DSL board that carries regenerator nodes. Identified by (IP text, Slot).
struct REG_LIST {
  int32_t DevNo = 0;         // the regenerator node that created the entry
  std::string IP;            // address of the chassis (TThreadData::IP of its regenerators)
  int32_t Slot = 0;          // slot of the DSL board (TThreadData::Slot of its regenerators)
  TDateTime SentTime = 0;    // when the board's regenerator request was sent (local, for display)
  bool Sent = false;         // the request of the current cycle has been sent
  int64_t SentSteadyMs = 0;  // the same moment on the monotonic clock (for the waits)
};

// The list, index from 0.
extern std::vector<REG_LIST> REG_LST;

// Index of the entry with that IP text and slot, -1 when none.
int REG_getLine(std::string_view ip, int slot);

// Index of the entry of the node's board (Thr.IP, Thr.Slot), appending (node, IP, slot)
// when missing; the entry's Sent is cleared either way.
int REG_LST_ADD(int node, const T3UDev& d);

// Marks the entry of the board as asked now (Sent, SentTime, SentSteadyMs). False when
// the index is outside the list.
bool REG_MARK_SENT(int index);

// Starts a new request cycle of a regenerator node: RegTry := 0, RegDataOK := false,
// RegNewCycle := true.
void REG_SET_NEW_CYCLE(T3UDev& d);

// Rebuild period in seconds: CFG_TIMEPOLL_REG hours x 3600 (at least one hour).
int32_t REG_REFRESH_PERIOD_SEC();

// Seconds left until the next rebuild of the list for the counter (never below 0);
// changes nothing. The regenerator session sleeps this long once its data are read.
int32_t REG_SECONDS_TO_REFRESH(int32_t counter);

// Called by the 1 s tick with CFG_TIMEPOLL_REG_SEC (which the tick advances): while the
// counter is below the period returns the seconds left. Otherwise counter := 0, the list
// is emptied and rebuilt from every used NK_REG node in number order (each starts a new
// cycle, REG_SET_NEW_CYCLE, and joins its board's entry, REG_LST_ADD), one debug line
// per entry; returns 0.
int32_t REG_Refresh_LIST(int32_t& counter);

// Seconds the regenerator must still wait for its data:
//   not an NK_REG node: 10000;  its board has no entry: 10000;
//   the board's request not yet sent: 100000;
//   else 10 x Thr.Trakt - whole seconds since the request, at least 0.
// The large values only mean "not yet" (compared by the session, shown by the node
// window).
int32_t REG_TIME_VAR6_ELAPSED(const T3UDev& d);

// AlrState := state for every used NK_REG node with polling on whose Thr.IP and
// Thr.Slot equal ip and slot (debug line "REG: DK REFR_ALR" per node).
void REG_SET_LINE_ALR(std::string_view ip, int slot, int state);

// While one lives (main thread, one answer's decoding), REG_SET_LINE_ALR only notes the
// state of each line; its end applies the last state of each (one pass over the node
// table per answer instead of one per decoded value; nothing reads the states between).
class TRegLineAlrBatch {
 public:
  TRegLineAlrBatch();
  ~TRegLineAlrBatch();
  TRegLineAlrBatch(const TRegLineAlrBatch&) = delete;
  TRegLineAlrBatch& operator=(const TRegLineAlrBatch&) = delete;

 private:
  bool outer_;
};

// While one lives (main thread: the poll results of one ticker job, or one receive
// pass), the regenerator nodes are found by a single pass over the node table, made when
// the first line state is applied; the line states of all the answers taken meanwhile go
// to those nodes alone, each still checked (in use, a regenerator, polled, its address
// and slot) as a state is applied. Answers never add a regenerator: nodes are added and
// their kinds changed by the user, between such jobs.
class TRegNodeScan {
 public:
  TRegNodeScan();
  ~TRegNodeScan();
  TRegNodeScan(const TRegNodeScan&) = delete;
  TRegNodeScan& operator=(const TRegNodeScan&) = delete;

 private:
  bool outer_;
};

// The DSL line state of a DK-01 / DK-02 board passed to its regenerators: faulty (state
// 2) when the raw value of ".8.1.7.1.4.0" or of ".8.1.7.2.4.0" is not "2", or the shown
// value of ".13.0" or ".14.0" is not empty (a parameter missing from the slot counts as
// empty); else 0. Called by the DK decoders after every DSL line state.
void REG_CHECK_DK_DSL_ALR(int node, const T3UDev& d, int slot);

// Every regenerator behind a DK-01 or DK-02 board of the node becomes undetermined
// (state 2). Called when the chassis' link is lost.
void REG_ALLDK_OFF(int node, const T3UDev& d);

// ---------------------------------------------------------------------------------
// Regenerator statistics tables
// ---------------------------------------------------------------------------------

constexpr int REGS_MAX = 880;     // entries of each part of a table
constexpr int REGS_COUNT = 16;    // regenerators per table
constexpr int REGS_ENTRIES = 54;  // entries per regenerator

// Part 0: the OIDs answered by the owning board.
struct TREGS_OID {
  std::string OID;    // short OID (after the slot part)
  std::string Value;  // the value, or the status text of a failed read
  bool Read = false;
  uint16_t Age = 0;
};

// Part 1: entries of the kind of a parameter: regenerator r (1..16), entry e (1..54):
// entry 1 presence ("1" = present), 2..6 the regenerator's own parameters, then four
// port blocks of 12 (7..18, 19..30, 31..42, 43..54) whose first entry is the port state
// (empty or "0" = no port).
struct TREGS_PAR {
  std::string Name;
  std::string Units;
  std::string Value;
};

struct TREGS {
  uint16_t Count = 0;  // used entries of Oids (0..REGS_MAX)
  std::array<TREGS_OID, REGS_MAX> Oids;
  std::array<TREGS_PAR, REGS_MAX> Pars;

  // Entry e (1..54) of regenerator r (1..16); any other index throws std::out_of_range.
  TREGS_PAR& Par(int r, int e);
  const TREGS_PAR& Par(int r, int e) const;
};

// REGS1 is owned by (REGS1_DEV, REGS1_SLOT) = (0, 0) for the whole run and is never
// filled; REGS2 by the DK-01 board the regenerator statistics picked last.
extern TREGS REGS1, REGS2;
extern int32_t REGS1_DEV, REGS1_SLOT, REGS2_DEV, REGS2_SLOT;

// The table owned by the board in (node, slot), or nullptr. A node number of 0 owns
// nothing.
TREGS* REGS_FOR(int node, int slot);

// Index (0 .. Count-1) of the first OID entry of the table equal to oid, -1 when none.
int OID_FIND_IND(const TREGS& regs, std::string_view oid);

// Read := false for every OID entry of the table owned by (node, slot), if any. Installed
// as MIB_VARS_GETD_CLR_REGS, so every value cycle of the board starts the table afresh.
void REGS_CLEAR_READ(int node, int slot);
