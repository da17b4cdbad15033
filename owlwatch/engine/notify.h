// What the engine needs from the station, and nothing more.
//
// The engine reports to the station only through TStationNotify (alarm grid rows and
// alarm log lines, pop-ups, the norma sound, parameter change log lines, removal of a
// node whose poll thread has ended, deferred warning boxes). The station installs its
// implementation with SetStationNotify at start; until then (and in tests that do not
// install one) a silent implementation takes every call.
//
// The station state that the engine reads lives in the globals below; the station
// writes them on the main thread (selection, node window, rights, decoder presence,
// tick time texts).
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "node_model.h"

class TStationNotify {
 public:
  virtual ~TStationNotify() = default;

  // A row at the top of the alarm grid and, when to_file is set and the alarm log is
  // switched on, a line of the alarm log. slot 1..22 = a board; 0 or -1 = the node.
  // level: TAlrLevel (0 "Норма", 1 "Авария", other "Несрочно").
  virtual void WriteErrorLog_ALR(T3UDev& dev, int slot, int level, TDateTime time, const std::string& text,
                                 bool to_file) = 0;
  // The node's alarm pop-up with this text (when pop-ups are on and the node is neither
  // acknowledged nor anchored; the station decides).
  virtual void AlertMsg(int node, const std::string& text) = 0;
  // The norma sound, played once.
  virtual void PlayNormaSound() = 0;
  // A line of the parameter change log for parameter param of the slot (the caller has
  // already tested CFG_SAVECHANGE and the four filters).
  virtual void WriteParamExcel(T3UDev& dev, int slot, int param) = 0;
  // The node's poll thread has ended: remove the node (deferred deletion completes).
  virtual void Thr_Panel_Destroy(int node) = 0;
  // Name of the group that holds the node (the text of its tree item's parent); used
  // by the parameter change log filter.
  virtual std::string NodeGroupName(int node) = 0;
  // Polling of the node was switched on: the stop mark (Survey) of the node's group is
  // cleared.
  virtual void ClearGroupSurvey(int node) = 0;
  // The text of the node's tree item ("Удаление..." while the node is being deleted).
  virtual void SetNodeTreeText(int node, const std::string& text) {}
  // A warning box. Never shown modally from inside the engine's handlers: the station
  // queues it and shows it once the current handler has returned.
  virtual void ShowWarning(const std::string& text) = 0;
};

// The installed notification target (never null).
TStationNotify& Notify();
// Installs target (nullptr restores the silent one). Main thread only.
void SetStationNotify(TStationNotify* target);

// ---------------------------------------------------------------------------------
// Station state read by the engine (written by the station, main thread only)
// ---------------------------------------------------------------------------------

// Selected node (0 = none).
extern int CUR_DEV;
// The node window (parameters of CUR_DEV) is visible.
extern bool NODE_WINDOW_VISIBLE;
// The administrator is logged in.
extern bool IS_ADMIN;
// The outside decoder program is missing: nodes of the UDP kinds are only pinged.
// Written on the main thread, read by poll threads without a lock.
extern std::atomic<bool> NO_MONITOR;
// Texts of the current 1 s tick: time, date and "date time" stamp.
extern std::string NOW_TIME_TEXT;
extern std::string NOW_DATE_TEXT;
extern std::string NOW_STAMP_TEXT;
