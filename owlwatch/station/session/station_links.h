// How the station's parts are tied together at run time:
//
//   EnginePollControl  the map model's poll control over the engine's poll threads
//   JournalsAdapter    the map model's action log over the real journals
//   MapStationHost     what the journals and the alarm side read from the map and the
//                      session (group and area names, user, closing)
//   StationNotifyImpl  the engine's notifications: the alarm side (AlarmNotify) plus the
//                      removal of a node whose thread has ended, group names and marks,
//                      and warnings handed to the window to show later
//   StationRegRequest  the regenerator statistics' request for a DSL board's pair data
//                      (DKvar6); the statistics read REGS2 through the journals' source
//
// Main thread only.
#pragma once

#include <functional>
#include <string>

#include "alarm_desk.h"
#include "journals.h"
#include "map_model.h"
#include "notify.h"
#include "station_host.h"

class EnginePollControl final : public IPollControl {
 public:
  void CreateThread(int node, int kind) override;
  void PollOnOff(int node, int mode) override;
  void NeedDest(int node) override;
  void DelStart(int node) override;
  bool HasThread(int node) override;
  void ReplaceThread(int node, int kind) override;
};

class JournalsAdapter final : public IJournal {
 public:
  explicit JournalsAdapter(journals::Journals& j) : j_(j) {}
  void WriteAction(const std::string& text) override { j_.WriteAction(text); }
  void WriteLogAct(int node, const std::string& text) override;

 private:
  journals::Journals& j_;
};

// The node number of a record of DEVS (0 when it is not one of them).
int NodeNumberOf(const T3UDev& dev);
// Name of the node's group and of its area ("" when it has none).
std::string NodeGroupText(int node);
std::string NodeAreaText(int node);

class MapStationHost : public journals::StationHost {
 public:
  std::string GroupName(const T3UDev& dev) const override { return NodeGroupText(NodeNumberOf(dev)); }
  std::string AreaName(const T3UDev& dev) const override { return NodeAreaText(NodeNumberOf(dev)); }
  std::string CurrentUser() const override;
  bool Closing() const override;
  void SelectNode(int n) override {
    if (on_select) on_select(n);
  }
  void ClearDebugMemo() override {
    if (on_clear_memo) on_clear_memo();
  }
  void SetMapModified() override { MAP_MODIFIED = true; }
  std::function<void(int)> on_select;
  std::function<void()> on_clear_memo;
};

// The regenerator statistics' request for a DSL board's pair data (DKvar6 on a used node).
void StationRegRequest(int node, int slot, int pair);

class StationNotifyImpl : public journals::AlarmNotify {
 public:
  StationNotifyImpl(journals::AlarmDesk& desk, journals::Journals& j) : AlarmNotify(desk, j) {}
  void Thr_Panel_Destroy(int node) override;
  std::string NodeGroupName(int node) override { return NodeGroupText(node); }
  void ClearGroupSurvey(int node) override;
  void SetNodeTreeText(int node, const std::string& text) override;
  void ShowWarning(const std::string& text) override;
  // Shows a warning once the current handler has returned (the window sets it).
  std::function<void(const std::string&)> on_warning;
};
