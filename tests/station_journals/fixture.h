// Shared set-up of the journal and alarm tests: a temporary log folder, a hand-driven
// clock at a known local time, a station host whose tree is a map of names, nodes in
// DEVS, and a recording sound player.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cfg_globals.h"
#include "clock.h"
#include "ini/ini_file.h"
#include "mlog.h"
#include "node_model.h"
#include "notify.h"
#include "sound/sound_player.h"
#include "station_host.h"
#include "station_settings.h"
#include "str_utils.h"
#include "text/cp1251.h"
#include "time/tdatetime.h"

namespace jtest {

// The instant at which the local wall clock reads the date and time given.
inline std::chrono::system_clock::time_point local_instant(int y, int mo, int d, int h, int mi, int s) {
  plat::CivilTime c;
  c.year = y, c.month = mo, c.day = d, c.hour = h, c.minute = mi, c.second = s;
  return plat::tp_from_local_tdt(plat::tdt_from_civil(c));
}

// UTF-8 text with "\t" and "\r\n" as written: the expected CP1251 bytes.
inline std::string cp(const std::string& utf8) { return plat::utf8_to_cp1251(utf8); }

inline std::string file_bytes(const std::filesystem::path& p) {
  std::string b;
  if (!plat::read_file(p, b)) return "<missing " + p.string() + ">";
  return b;
}

class FakeHost : public journals::StationHost {
 public:
  std::map<std::string, std::string> group_of;  // node name -> group
  std::map<std::string, std::string> area_of;   // node name -> area
  std::string user = "---";
  bool closing = false;
  std::vector<int> selected;
  int memo_clears = 0;
  int map_modified = 0;

  std::string GroupName(const T3UDev& d) const override {
    auto it = group_of.find(d.Name.str());
    return it == group_of.end() ? std::string() : it->second;
  }
  std::string AreaName(const T3UDev& d) const override {
    auto it = area_of.find(d.Name.str());
    return it == area_of.end() ? std::string() : it->second;
  }
  std::string CurrentUser() const override { return user; }
  bool Closing() const override { return closing; }
  void SelectNode(int n) override { selected.push_back(n); }
  void ClearDebugMemo() override { ++memo_clears; }
  void SetMapModified() override { ++map_modified; }
};

// Records what the station asks of the player and keeps its state like the real one.
class FakePlayer : public plat::SoundPlayer {
 public:
  std::vector<std::string> calls;  // "loop <file>", "once <file>", "stoploop", "stopall"
  bool playing = false;
  bool looping = false;

  void PlayLoop(const std::filesystem::path& f) override {
    calls.push_back("loop " + f.filename().string());
    if (playing) return;
    playing = looping = true;
  }
  void PlayOnce(const std::filesystem::path& f) override {
    calls.push_back("once " + f.filename().string());
    playing = true;
    looping = false;
  }
  void StopLoop() override {
    calls.push_back("stoploop");
    if (looping) playing = looping = false;
  }
  void StopAll() override {
    calls.push_back("stopall");
    playing = looping = false;
  }
  bool Playing() const override { return playing; }
  // The sound played once has ended.
  void finish_once() {
    if (!looping) playing = false;
  }
};

class JournalFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/owl-journals-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
    CFG_SET_DEFAULTS();
    CFG_LOG_FOLDER = dir.string() + "/";
    PROG_DIR = dir.string() + "/";
    IS_ADMIN = false;
    clock.set_wall(local_instant(2026, 3, 14, 9, 26, 53));
    plat::set_default_clock(&clock);
    DEBUG_MODE = true;
    (void)mlog_take_pending();
  }
  void TearDown() override {
    for (int n : used) DEV_CLEAR_FULL(DEVS[n]);
    CFG_SET_DEFAULTS();
    IS_ADMIN = false;
    DEBUG_MODE = false;
    plat::set_default_clock(nullptr);
    std::filesystem::remove_all(dir);
  }

  std::filesystem::path log_dir() const { return dir / "log"; }
  std::string today() const { return plat::fmt_date(Now()); }
  std::string stamp() const { return plat::fmt_date_time(Now()); }

  // A used, polled node.
  T3UDev& node(int n, const std::string& name, TNodeKind kind, const std::string& ip, const std::string& group,
               const std::string& area = "Область 1") {
    T3UDev& d = DEVS[n];
    DEV_CLEAR_FULL(d);
    d.Used = true;
    d.Poll = true;
    d.Name = name;
    d.DevType = kind;
    d.Thr.IP = ip;
    d.Thr.Trakt = 3;
    d.Thr.Pair = "A";
    host.group_of[name] = group;
    host.area_of[name] = area;
    used.push_back(n);
    return d;
  }
  // A present board in slot with parameters {name, value, unit}.
  static void board(T3UDev& d, int slot, const std::string& model,
                    const std::vector<std::array<std::string, 3>>& params = {}) {
    TSLOTS& s = d.Slots[slot];
    s.Present = true;
    s.Name = model;
    int i = 0;
    for (const auto& p : params) {
      TSLOT_PARAMS& par = s.Params[++i];
      par.SetTexts(p[0], p[2], "");
      par.Value = p[1];
    }
    s.ParCount = i;
  }

  std::filesystem::path dir;
  plat::ManualClock clock;
  FakeHost host;
  std::vector<int> used;
};

}  // namespace jtest
