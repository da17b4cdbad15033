// Test support for the session, answer, alarm and catalogue tests: a notification target
// that records every call, and a fixture that installs it with a hand-stepped clock and
// a clean node table.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cfg_globals.h"
#include "clock.h"
#include "mib_dict.h"
#include "mlog.h"
#include "node_model.h"
#include "notify.h"
#include "reg_list.h"

namespace sesstest {

struct RecordedEvent {
  std::string node_name;
  int slot;
  int level;
  TDateTime time;
  std::string text;
  bool to_file;
};

class RecordingNotify final : public TStationNotify {
 public:
  void WriteErrorLog_ALR(T3UDev& dev, int slot, int level, TDateTime time, const std::string& text,
                         bool to_file) override {
    events.push_back({dev.Name.str(), slot, level, time, text, to_file});
  }
  void AlertMsg(int node, const std::string& text) override { alerts.push_back({node, text}); }
  void PlayNormaSound() override { ++norma; }
  void WriteParamExcel(T3UDev&, int slot, int param) override { params.push_back({slot, param}); }
  void Thr_Panel_Destroy(int node) override { destroyed.push_back(node); }
  std::string NodeGroupName(int) override { return group; }
  void ClearGroupSurvey(int) override {}
  void ShowWarning(const std::string& text) override { warnings.push_back(text); }

  std::vector<RecordedEvent> events;
  std::vector<std::pair<int, std::string>> alerts;
  int norma = 0;
  std::vector<std::pair<int, int>> params;
  std::vector<int> destroyed;
  std::vector<std::string> warnings;
  std::string group = "Группа 1";
};

class EngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    MIBs_INIT();
    MIB_VARS_GETD_CLR_REGS = &REGS_CLEAR_READ;  // as installed at start
    CFG_SET_DEFAULTS();
    for (int n = 1; n <= DEV_MAX; ++n) DEV_CLEAR_FULL(DEVS[n]);
    REG_LST.clear();
    plat::set_default_clock(&clock);
    SetStationNotify(&notify);
    CUR_DEV = 0;
    NODE_WINDOW_VISIBLE = false;
    IS_ADMIN = false;
    DEBUG_MODE = true;
    mlog_take_pending();
  }
  void TearDown() override {
    SetStationNotify(nullptr);
    plat::set_default_clock(nullptr);
    DEBUG_MODE = false;
    mlog_take_pending();
    for (int n = 1; n <= DEV_MAX; ++n) DEV_CLEAR_FULL(DEVS[n]);
    REG_LST.clear();
    CFG_SET_DEFAULTS();
    CUR_DEV = 0;
    NODE_WINDOW_VISIBLE = false;
  }

  // A used KV-3U node with polling on.
  static T3UDev& chassis(int n, const char* ip = "127.0.0.2", const char* name = "Узел") {
    T3UDev& d = DEVS[n];
    d.Used = true;
    d.DevType = NK_3U;
    d.Name = name;
    d.Thr.IP = ip;
    d.Poll = true;
    return d;
  }

  // Puts a board of the model into the slot with its parameter list.
  static void board(T3UDev& d, int node, int slot, const char* model) {
    TSLOTS& s = d.Slots[slot];
    s.Name = model;
    s.BrdKind = SLOT_GET_BRDTYPE(model);
    s.Present = true;
    MIB_ADD_TO_SLOT(d, node, slot, false);
  }

  plat::ManualClock clock;
  RecordingNotify notify;
};

}  // namespace sesstest
