// Shared pieces of the poll thread and receive loop tests: a station that records what
// the engine reports, a clean node table, and a hand-driven main queue.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cfg_globals.h"
#include "main_queue.h"
#include "mlog.h"
#include "node_model.h"
#include "notify.h"
#include "poll_hooks.h"
#include "poll_threads.h"
#include "recording_notify.h"
#include "thr_http.h"

namespace polltest {

using Event = test_support::NotifyEvent;
// The station side: records every report; removes a node like the station does when its
// poll thread has ended.
using RecordingNotify = test_support::RecordingNotify;

inline const std::string kLost = "Потеря связи с устройством";
inline const std::string kUp = "Связь с устройством установлена";

// Every test starts with free entries, default settings and hooks, and a queue of its
// own; at the end every poll thread is gone.
class PollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CFG_SET_DEFAULTS();
    ClearTable();
    ResetPollHooks();
    NO_MONITOR = true;
    DEBUG_MODE = false;
    mlog_take_pending();
    SetStationNotify(&notify);
    SetPollQueue(&queue);
  }
  void TearDown() override {
    for (int n = 1; n <= DEV_MAX; ++n)
      if (DEV_THREADS[n]) DEV_THREADS[n]->Terminate();
    EXPECT_TRUE(PumpUntil([] { return PollThreadsAlive() == 0; }, 15000)) << "poll threads left running";
    queue.shutdown();
    SetPollQueue(nullptr);
    SetStationNotify(nullptr);
    ResetPollHooks();
    ClearTable();
    CFG_SET_DEFAULTS();
    NO_MONITOR = true;
    DEBUG_MODE = false;
  }

  static void ClearTable() {
    for (int n = 1; n <= DEV_MAX; ++n) {
      DEV_CLEAR_FULL(DEVS[n]);
      DEV_THREADS[n] = nullptr;
      DEV_BUFS[n] = TBUFS{};
    }
  }

  static T3UDev& Add(int n, TNodeKind kind, const std::string& ip = "127.0.0.1") {
    T3UDev& d = DEVS[n];
    DEV_CLEAR_FULL(d);
    d.Used = true;
    d.DevType = kind;
    d.Name = "node" + std::to_string(n);
    d.Thr.IP = ip;
    return d;
  }

  // Serves the main queue (and the receive timer every 50 ms when recv is set) until
  // pred holds or timeout_ms has passed.
  bool PumpUntil(const std::function<bool()>& pred, int timeout_ms, bool recv = false) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    auto next_recv = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end) {
      if (pred()) return true;
      queue.wait_and_drain(5);
      if (recv && std::chrono::steady_clock::now() >= next_recv) {
        TimerRecvTimer();
        next_recv = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
      }
    }
    return pred();
  }
  void PumpFor(int ms, bool recv = false) {
    PumpUntil([] { return false; }, ms, recv);
  }

  RecordingNotify notify;
  plat::ManualQueue queue;
};

}  // namespace polltest
