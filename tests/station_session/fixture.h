// A fresh station without a window for every test: a temporary program and log folder,
// a hand-driven clock, the real journals and alarm desk with a recording sound player,
// the map model with a poll control that keeps flags only, and a tick host that records.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "alarm_desk.h"
#include "cfg_globals.h"
#include "clock.h"
#include "journals.h"
#include "map_model.h"
#include "mlog.h"
#include "notify.h"
#include "session_state.h"
#include "sound/sound_player.h"
#include "station_links.h"
#include "station_settings.h"
#include "str_utils.h"
#include "text/cp1251.h"
#include "tick.h"
#include "time/tdatetime.h"

namespace sesstest {

// Records each call as one line of text with the folder cut off, so the expected strings don't
// depend on the temporary path: PlayLoop on "<dir>/alarm.wav" is kept as "loop alarm.wav".
class FakePlayer : public plat::SoundPlayer {
 public:
  std::vector<std::string> calls;
  // True from PlayLoop until StopLoop or StopAll. PlayOnce leaves it alone, so Playing() answers
  // for the loop only.
  bool looping = false;
  void PlayLoop(const std::filesystem::path& f) override {
    calls.push_back("loop " + f.filename().string());
    looping = true;
  }
  void PlayOnce(const std::filesystem::path& f) override { calls.push_back("once " + f.filename().string()); }
  void StopLoop() override {
    calls.push_back("stoploop");
    looping = false;
  }
  void StopAll() override {
    calls.push_back("stopall");
    looping = false;
  }
  bool Playing() const override { return looping; }
};

class FakeTickHost : public TickHost {
 public:
  std::string caption = "3U-OVERWARDEN 2.0";
  int login_asks = 0, save_timer = 0, alert_timer = 0, tree = 0, watchdog = 0;
  std::vector<int> slots_changed, plates;
  // The last text per panel. A panel that was never written has no entry, which lets a test tell
  // "not written" from "written empty".
  std::map<int, std::string> status;
  std::vector<std::string> memo;
  std::vector<bool> network;
  // Makes StatusText throw before it stores anything, to stand for a duty that fails in the middle
  // of a tick.
  bool throw_in_status = false;
  // The view gives every present slot an item when its slots change.
  bool give_items = true;

  std::string Caption() const override { return caption; }
  void SetCaption(const std::string& c) override { caption = c; }
  void ShowLoginSoon() override { ++login_asks; }
  void EnableSaveTimer() override { ++save_timer; }
  // Notes the node, then gives each present slot without an item its own address as a non-null
  // marker. Nothing here sets Node back to null, so a null seen after a board has gone comes from
  // the tick.
  void SlotsChanged(int node) override {
    slots_changed.push_back(node);
    if (!give_items) return;
    for (int s = 1; s <= SLOT_MAX; ++s) {
      TSLOTS& slot = DEVS[node].Slots[s];
      if (slot.Present && !slot.Node) slot.Node = &slot;
    }
  }
  // Appends, so a test that wants the plates of a single tick clears the list first.
  void PlatesChanged(const std::vector<int>& n) override { plates.insert(plates.end(), n.begin(), n.end()); }
  void NetworkChanged(bool no_lan) override { network.push_back(no_lan); }
  void StatusText(int panel, const std::string& text) override {
    if (throw_in_status) throw std::runtime_error("status bar gone");
    status[panel] = text;
  }
  void DecoderWatchdog() override { ++watchdog; }
  void RefreshTree() override { ++tree; }
  void MemoAppend(const std::string& t) override { memo.push_back(t); }
  void EnableAlertTimer() override { ++alert_timer; }
};

// The instant at which the local wall clock reads the given time.
inline std::chrono::system_clock::time_point local_instant(int y, int mo, int d, int h, int mi, int s) {
  plat::CivilTime c;
  c.year = y, c.month = mo, c.day = d, c.hour = h, c.minute = mi, c.second = s;
  // The conversion goes through the local time zone, so texts formatted in local time read the
  // same on a machine in any zone.
  return plat::tp_from_local_tdt(plat::tdt_from_civil(c));
}

// A missing or unreadable file gives an empty string, so a test can expect "" where nothing was
// logged. The bytes are turned from cp1251 into UTF-8 to compare with the literals in the tests.
inline std::string file_text(const std::filesystem::path& p) {
  std::string b;
  if (!plat::read_file(p, b)) return {};
  return plat::cp1251_to_utf8(b);
}

class StationFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp puts the real name over the X characters in place.
    char tmpl[] = "/tmp/owl-session-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
    PROG_DIR = dir.string() + "/";
    CFG_SET_DEFAULTS();
    // Set after the defaults so that they can't replace it; the journals must write inside the
    // temporary folder.
    CFG_LOG_FOLDER = PROG_DIR;
    MapModelReset();
    SessionReset();
    MAP_MODIFIED = false;
    ALARM_SOUND = false;
    DEBUG_MODE = false;
    // The clock stands at 10:20:30 until a test advances it, so stamps in logs and panels can be
    // compared exactly.
    clock.set_wall(local_instant(2026, 5, 4, 10, 20, 30));
    plat::set_default_clock(&clock);
    (void)mlog_take_pending();
    // The order follows the constructor arguments: the desk takes the journals, the notifier takes
    // both, the adapter takes the journals. Each must exist before it is passed on.
    journals = std::make_unique<journals::Journals>(host);
    desk = std::make_unique<journals::AlarmDesk>(host, *journals, &player);
    notify = std::make_unique<StationNotifyImpl>(*desk, *journals);
    adapter = std::make_unique<JournalsAdapter>(*journals);
    SetStationNotify(notify.get());
    SetJournal(adapter.get());
    SetPollControl(&poll);
    tick = std::make_unique<StationTick>(view, *desk, clock);
    // The flag is read at each call through the captured fixture, so a test only flips
    // network_alive to cut or restore the network.
    tick->SetNetworkProbe([this] { return network_alive; });
    // These become area 0 and group 0, the indexes the tests use directly.
    AddArea("Центр");
    Group_Add("Станция 1", 16, 16, "");
  }
  // The global pointers are cleared first, since the objects behind them die with the fixture and
  // must not be reached from a later test.
  void TearDown() override {
    SetStationNotify(nullptr);
    SetJournal(nullptr);
    SetPollControl(nullptr);
    MapModelReset();
    SessionReset();
    CFG_SET_DEFAULTS();
    plat::set_default_clock(nullptr);
    std::filesystem::remove_all(dir);
  }

  // A polled node of a kind in the group "Станция 1".
  int Node(const std::string& name, int kind, const std::string& ip = "127.0.0.1") {
    T3UDev rec;
    DEV_CLEAR_FULL(rec);
    rec.Name = name;
    rec.DevType = TNodeKind(kind);
    rec.Thr.IP = ip;
    // Thread_Add gets no group argument; the current group decides where the node goes. A test
    // that needs another group has to add its node itself.
    CUR_GROUP = 0;
    const int n = Thread_Add(rec, false);
    PollControl().PollOnOff(n, 1);
    return n;
  }
  // Sets the flags directly, so no password is needed and CUR_USER stays as it was.
  void LogIn() {
    LOGGED_IN = true;
    IS_ADMIN = true;
  }
  std::string action_log() const {
    // The file name carries the local date of the hand-driven clock, so after moving the clock
    // past midnight this reads the next day's file.
    return file_text(dir / "log" / ("ActionLog_" + plat::fmt_date(plat::tdt_local(clock.now())) + ".action"));
  }
  std::string alarm_log() const {
    return file_text(dir / "log" / ("Alarms_" + plat::fmt_date(plat::tdt_local(clock.now())) + ".alarms"));
  }
  // Event texts of the alarm grid, newest first.
  std::vector<std::string> grid_events() const {
    std::vector<std::string> v;
    for (std::size_t r = 0; r < desk->grid().size(); ++r) v.push_back(std::string(desk->grid().Cell(r, 7)));
    return v;
  }

  // Members are destroyed in reverse order: the tick, adapter, notifier, desk and journals go
  // before the view, player, host and clock declared above them, which they were built on.
  std::filesystem::path dir;
  plat::ManualClock clock;
  MapStationHost host;
  FakePlayer player;
  FakeTickHost view;
  LocalPollControl poll;
  bool network_alive = true;
  std::unique_ptr<journals::Journals> journals;
  std::unique_ptr<journals::AlarmDesk> desk;
  std::unique_ptr<StationNotifyImpl> notify;
  std::unique_ptr<JournalsAdapter> adapter;
  std::unique_ptr<StationTick> tick;
};

}  // namespace sesstest
