// Shared fixture of the board decoder tests: a node with one board, answers fed through
// the dispatch (SLOT_GETINF_ALL), and a table runner that checks the
// written parameters, their marks and raw values, the change list, and that every other
// parameter of the slot kept its text, mark and raw value.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_catalogue.h"
#include "mib_dict.h"
#include "notify.h"

namespace dectest {

struct Answer {
  std::string oid, value;
};

// One expected parameter: its shown value, and its mark / raw value when given.
struct Want {
  int par;
  std::string value;
  int mark = -1;           // -1: not checked
  const char* raw = nullptr;  // nullptr: not checked
};

struct Case {
  std::string what;
  int kind;
  int variant;
  std::vector<Answer> before;  // answers fed first
  Answer answer;               // the answer under test
  std::vector<Want> want;      // parameters the answer writes (every other one must stay)
  std::vector<int> changes;    // the change list of the answer
  std::string status = "OK";   // status of the answer under test
};

struct ParSnap {
  std::string value, raw;
  int mark;
  bool operator==(const ParSnap&) const = default;
};

// Records what the engine tells the station.
struct RecordingNotify : TStationNotify {
  struct Row {
    int slot, level;
    std::string text;
    bool to_file;
  };
  std::vector<Row> rows;
  std::vector<std::pair<int, std::string>> alerts;
  int norma = 0;
  std::vector<std::pair<int, int>> param_lines;  // (slot, parameter)
  std::string group = "Группа 1";
  void WriteErrorLog_ALR(T3UDev&, int slot, int level, TDateTime, const std::string& text, bool to_file) override {
    rows.push_back({slot, level, text, to_file});
  }
  void AlertMsg(int node, const std::string& text) override { alerts.emplace_back(node, text); }
  void PlayNormaSound() override { ++norma; }
  void WriteParamExcel(T3UDev&, int slot, int param) override { param_lines.emplace_back(slot, param); }
  void Thr_Panel_Destroy(int) override {}
  std::string NodeGroupName(int) override { return group; }
  void ClearGroupSurvey(int) override {}
  void ShowWarning(const std::string&) override {}
};

class DecoderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    MIBs_INIT();
    RegisterBoardDecoders();
  }
  void SetUp() override {
    notify = RecordingNotify{};
    SetStationNotify(&notify);
    for (int n : {kNode, kRegNode}) DEV_CLEAR_FULL(DEVS[n]);
  }
  void TearDown() override {
    SetStationNotify(nullptr);
    for (int n : {kNode, kRegNode}) DEV_CLEAR_FULL(DEVS[n]);
  }

  T3UDev& dev() { return DEVS[kNode]; }
  TSLOTS& S() { return dev().Slots[kSlot]; }
  TSLOT_PARAMS& P(int i) { return S().Params[i]; }

  // Puts a board of this kind and variant into the slot, as a board answer does.
  void Board(int kind, int variant = 0) {
    T3UDev& d = dev();
    d.Used = true;
    d.DevType = NK_3U;
    d.Name = "Узел";
    d.Thr.IP = "127.0.0.1";
    d.Poll = true;
    S().Present = true;
    S().BrdKind = uint16_t(kind);
    S().Name = SLOT_GET_BRDNAME(kind);
    S().Variant = uint16_t(variant);
    MIB_ADD_TO_SLOT(d, kNode, kSlot, true);
  }

  // One answered value, through the dispatch (SLOT_GETINF_ALL) as the answer decoding
  // and the trap path feed it.
  uint16_t Feed(const std::string& oid, const std::string& value, bool from_trap = false,
                const std::string& status = "OK") {
    changes.fill(0);
    return SLOT_GETINF_ALL(kNode, dev(), kSlot, changes, from_trap, status, value, oid);
  }

  std::vector<int> ChangeList(uint16_t n) const { return std::vector<int>(changes.begin(), changes.begin() + n); }

  std::vector<ParSnap> Snapshot() {
    std::vector<ParSnap> s;
    for (int i = 1; i <= PAR_MAX; ++i) {
      const TSLOT_PARAMS& p = static_cast<const TSLOTS&>(S()).Params[i];
      s.push_back({p.Value, p.RawValue(), int(p.Mark)});
    }
    return s;
  }

  void Run(const Case& c) {
    SCOPED_TRACE(c.what);
    SetUp();
    Board(c.kind, c.variant);
    for (const Answer& a : c.before) Feed(a.oid, a.value);
    const std::vector<ParSnap> before = Snapshot();
    const uint16_t n = Feed(c.answer.oid, c.answer.value, false, c.status);
    EXPECT_EQ(ChangeList(n), c.changes);
    const std::vector<ParSnap> after = Snapshot();
    std::vector<bool> wanted(PAR_MAX + 1, false);
    for (const Want& w : c.want) {
      wanted[std::size_t(w.par)] = true;
      const ParSnap& a = after[std::size_t(w.par - 1)];
      EXPECT_EQ(a.value, w.value) << "parameter " << w.par;
      if (w.mark >= 0) {
        EXPECT_EQ(a.mark, w.mark) << "mark of parameter " << w.par;
      }
      if (w.raw) {
        EXPECT_EQ(a.raw, w.raw) << "raw value of parameter " << w.par;
      }
    }
    for (int i = 1; i <= PAR_MAX; ++i) {
      if (!wanted[std::size_t(i)]) {
        EXPECT_TRUE(after[std::size_t(i - 1)] == before[std::size_t(i - 1)]) << "parameter " << i << " was touched";
      }
    }
  }

  void RunAll(const std::vector<Case>& cases) {
    for (const Case& c : cases) Run(c);
  }

  static constexpr int kNode = 7;
  static constexpr int kRegNode = 8;
  static constexpr int kSlot = 3;
  TChangeList changes{};
  RecordingNotify notify;
};

// A byte array answer text "[b0,b1,...]".
inline std::string Bytes(const std::vector<int>& b) {
  std::string s = "[";
  for (std::size_t i = 0; i < b.size(); ++i) s += (i ? "," : "") + std::to_string(b[i]);
  return s + "]";
}
// n bytes, all zero but those given as (position, value).
inline std::string BytesAt(int n, const std::vector<std::pair<int, int>>& set) {
  std::vector<int> b(std::size_t(n), 0);
  for (auto [pos, v] : set) b[std::size_t(pos)] = v;
  return Bytes(b);
}

}  // namespace dectest
