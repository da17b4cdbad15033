// Prints how long the logged-in 1 s tick takes with 2000 nodes in 200 groups (every
// KV-3U node with 22 boards): idle, and with a tenth of the nodes changing their alarm
// state every tick. Medians and maxima over 200 ticks; the window's side is a host that
// only counts.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "alarm_desk.h"
#include "cfg_globals.h"
#include "journals.h"
#include "map_model.h"
#include "mlog.h"
#include "session_state.h"
#include "station_links.h"
#include "str_utils.h"
#include "tick.h"

namespace {

using Clock = std::chrono::steady_clock;

// The caption is kept so that Caption() returns what the tick last set. plates adds up the sizes
// of the lists it receives, so a node reported on two ticks counts twice, while slots counts
// calls.
struct CountingHost : TickHost {
  std::string caption = "3U-OVERWARDEN";
  std::size_t plates = 0, slots = 0;
  std::string Caption() const override { return caption; }
  void SetCaption(const std::string& c) override { caption = c; }
  void ShowLoginSoon() override {}
  void PlatesChanged(const std::vector<int>& n) override { plates += n.size(); }
  void SlotsChanged(int) override { ++slots; }
};

struct NullPlayer : plat::SoundPlayer {
  void PlayLoop(const std::filesystem::path&) override {}
  void PlayOnce(const std::filesystem::path&) override {}
  void StopLoop() override {}
  void StopAll() override {}
  bool Playing() const override { return false; }
};

struct Figures {
  double median, max;
};

// Only tick.Run() lies between the two clock readings; the changes made by before(i) are left out.
// ticks must be at least 1, since the median and back() read from a filled vector. With 200 ticks
// the median is element 100 of the sorted times, the upper of the two middle ones.
Figures Run(StationTick& tick, int ticks, const std::function<void(int)>& before) {
  std::vector<double> ms;
  for (int i = 0; i < ticks; ++i) {
    if (before) before(i);
    const auto t0 = Clock::now();
    tick.Run();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.back()};
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/owl-bench-tick-XXXXXX";
  const std::filesystem::path dir = ::mkdtemp(tmpl);
  PROG_DIR = dir.string() + "/";
  CFG_SET_DEFAULTS();
  CFG_LOG_FOLDER = PROG_DIR;
  MapModelReset();
  LocalPollControl poll;
  SetPollControl(&poll);
  MapStationHost host;
  journals::Journals j(host);
  NullPlayer player;
  journals::AlarmDesk desk(host, j, &player);
  StationNotifyImpl notify(desk, j);
  SetStationNotify(&notify);
  // One host serves all three runs below, so its counters add up over 5 + 200 + 200 ticks.
  CountingHost view;
  StationTick tick(view, desk);
  tick.SetNetworkProbe([] { return true; });

  MapBatch(true);
  AddArea("Область");
  for (int g = 0; g < 200; ++g) {
    Group_Add("Группа " + std::to_string(g + 1), 16, 16, "");
    for (int k = 0; k < 10; ++k) {
      T3UDev rec;
      DEV_CLEAR_FULL(rec);
      rec.Name = "Узел " + std::to_string(g * 10 + k + 1);
      // Each group gets six NK_3U, two NK_2U and two NK_OTHER nodes, which makes 1200, 400 and 400
      // over the 200 groups.
      rec.DevType = k < 6 ? NK_3U : k < 8 ? NK_2U : NK_OTHER;
      rec.Thr.IP = "127.0." + std::to_string(g / 250) + "." + std::to_string(g % 250 + 1);
      CUR_GROUP = g;
      const int n = Thread_Add(rec, false);
      poll.PollOnOff(n, 1);
      // d refers to the entry in DEVS, so the flags set below change the map itself; rec was only
      // the template for Thread_Add.
      T3UDev& d = DEVS[n];
      d.Pending = false;
      d.LinkOK = true;
      d.Thr.AnsCount = 10;
      d.Thr.LoggedIn = true;
      if (d.DevType == NK_3U)
        for (int s = 1; s <= SLOT_MAX; ++s) {
          d.Slots[s].Present = true;
          d.Slots[s].Name = "VQ-48";
          d.Slots[s].Node = &d.Slots[s];  // as if the tree had an item
        }
    }
  }
  MapBatch(false);
  LOGGED_IN = true;
  IS_ADMIN = true;
  DEBUG_MODE = false;

  // The figures of these five ticks are dropped, which keeps first-time work out of the idle
  // median and maximum.
  Run(tick, 5, {});  // first looks
  const Figures idle = Run(tick, 200, {});
  const Figures busy = Run(tick, 200, [](int i) {
    // Tick 0 touches nodes 1, 11, ... 1991 and tick 9 nodes 10, 20, ... 2000: 200 nodes a tick. A
    // node's turn comes every tenth tick, so its state flips 20 times in the run.
    for (int n = 1 + (i % 10); n <= DEV_MAX; n += 10) {
      T3UDev& d = DEVS[n];
      d.AlrState = d.AlrState == ALRS_PRESENT ? ALRS_NONE : ALRS_PRESENT;
    }
  });
  std::printf("tick, 2000 nodes, idle:            median %.3f ms, max %.3f ms\n", idle.median, idle.max);
  std::printf("tick, 2000 nodes, 200 change/tick: median %.3f ms, max %.3f ms (plates repainted %zu)\n",
              busy.median, busy.max, view.plates);
  // The global pointers refer to locals of main, so they are cleared before those objects are
  // destroyed.
  SetStationNotify(nullptr);
  SetPollControl(nullptr);
  MapModelReset();
  std::filesystem::remove_all(dir);
  return 0;
}
