// The request cycle of a KV-3U chassis (and the stage machine of regenerator nodes).
//
// The node's poll thread asks every 100 ms for the next request; PAK_SET_CMD (session.h)
// answers with a URL only when the node's pause has passed, chosen by the node's session
// stage T3UDev::CMDN:
//
//   login -> ntplist (once per login) -> board -> alarms -> getMIB / getMIBOverride
//   (one request per slot that still needs its names) -> snmpget / portstat (values)
//   -> board -> ...
//
// A node that is not logged in always asks for the login first, also before reading a
// board configuration. A pass ends at the board stage whatever the device does: a value
// or name request left unanswered three times within one pass is given up for that
// pass, and an answer that is not JSON, carries an error or comes with an HTTP error
// status sends the session back to the board list (SESSION_BACK_TO_BOARD). Snmpget
// requests carry every unread polled OID once, split over several requests so that no
// request target exceeds 4 KiB.
//
// Regenerator nodes run REG_PAK_SET_CMD: it keeps their pauses and the regenerator list
// up to date and never hands a request to the thread.
//
// Main thread only.
#pragma once

#include <string>

#include "node_model.h"
#include "session.h"

// Whether the node's pause has passed; counts 100 ms per call. The pause is SleepTime,
// or CFG_3U_SENDER_TIME when SleepTime is 0; 500 ms for the node shown in the node window
// while CFG_POLL_ALL is on (not for regenerators). Kinds other than NK_3U and NK_REG are
// always due.
bool SLEEP_CHECK(int node, T3UDev& dev);

// The stage of the next request (see above).
TCmdStage CMDN_SET_NEXT_STAGE(int node, T3UDev& dev);

// The pause of an NK_REG node for its stage (5000 ms at the value stage; the seconds to
// the next regenerator list refresh at the board stage once its data are read; else
// 500 ms). No effect on other kinds.
void SLEEP_TIME_SET(int node, T3UDev& dev);
// SleepTime := ms, SleepCnt := 0.
void SLEEP_TIME_SET_HARD(int node, T3UDev& dev, int32_t ms);

// The stage machine of an NK_REG node; always returns "" (nothing is sent).
std::string REG_PAK_SET_CMD(int node, T3UDev& dev);
// Marks the regenerator list entry of an NK_REG node's board as asked, when it exists and
// is not yet asked; true when it did.
bool REG_NEED_SETVAR6(T3UDev& dev);

// Request builders: each returns false and an empty path when it has nothing to ask.
// getMIB for the first present slot whose parameter list is not built (MibSlot := slot).
bool SET_GETMIB_CMD(T3UDev& dev, std::string& path);
// getMIBOverride for the first present slot that has names to fetch (MibSlot := slot).
bool SET_GETMIB_OVER_CMD(T3UDev& dev, std::string& path);
// Values: portstat while the first NX-01 switch has an unread polled parameter, else
// snmpget of the unread polled OIDs of the other present boards (each OID once, in slot
// and parameter order, as many as fit into one request). Mode 0 only tests whether
// anything is due (no path), mode 1 takes at most one parameter per slot, mode 2 all.
bool SET_GETOID_CMD_new(T3UDev& dev, std::string& path, int mode);

// The stage caption for the status bar: CMDN_CAPS[CMDN] for NK_3U and NK_REG, "Опрос"
// for every other kind.
std::string fCMD_CAP_GET(const T3UDev& dev);

// The next request of a logged-in node is the board list (then the alarm list), and the
// current pass ends. Used after an error answer.
void SESSION_BACK_TO_BOARD(T3UDev& dev);

// For the trap intake: after a trap changed a node's alarms its next requests are the
// board list, then the alarm list. With CFG_3U_SENDER_TIME above 2000 ms the next
// request also leaves about 1.5 s later (SleepCnt := CFG_3U_SENDER_TIME - 1500).
void SESSION_AFTER_TRAP(int node, T3UDev& dev);

// The board configuration window, while it reads (T3UDev::CfgReadActive): it builds the
// path of each request instead of the stage (false: nothing to ask). While no window is
// installed a configuration read ends at once.
extern bool (*ZU_SET_NEXT_OID)(int node, T3UDev& dev, std::string& path);
