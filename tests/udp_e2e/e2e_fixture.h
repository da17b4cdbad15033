// A headless station for the end-to-end tests: a program folder and a runtime folder of
// its own, a hand-driven main queue, the request and receive timers stepped by Pump, and
// a station side that records what the engine reports.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cfg_globals.h"
#include "decoder_bridge.h"
#include "main_queue.h"
#include "mlog.h"
#include "net/udp_socket.h"
#include "node_model.h"
#include "notify.h"
#include "poll_hooks.h"
#include "poll_threads.h"
#include "recording_notify.h"
#include "session.h"
#include "thr_http.h"
#include "traps.h"
#include "udp_poll.h"

namespace e2e {

namespace fs = std::filesystem;

using Event = test_support::NotifyEvent;
using Station = test_support::RecordingNotify;

// A free UDP port on 127.0.0.1 whose next port is free as well (the relay port).
inline uint16_t FreePortPair() {
  for (int i = 0; i < 50; ++i) {
    plat::UdpSocket a, b;
    if (!a.open("127.0.0.1", 0)) continue;
    const uint16_t p = a.local_port();
    if (p < 65535 && b.open("127.0.0.1", uint16_t(p + 1))) return p;
  }
  return 0;
}

class StationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ow-e2e-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    top = tmpl;
    fs::create_directories(top + "/prog");
    saved_prog_dir = PROG_DIR;
    PROG_DIR = top + "/prog/";
    ::setenv("OWLWATCH_RUNTIME_DIR", (top + "/run").c_str(), 1);
    fake_log = top + "/decoder.log";
    ::setenv("LINKWATCH_FAKE_LOG", fake_log.c_str(), 1);

    CFG_SET_DEFAULTS();
    ClearTable();
    ResetPollHooks();
    PollHooks().SetCmd = &PAK_SET_CMD;  // as the station installs it
    PollHooks().PingPeriodMs = 200;  // the UDP kinds release their buffers five times faster
    DEBUG_MODE = false;
    mlog_take_pending();
    SetStationNotify(&station);
    SetPollQueue(&queue);
    LOCAL_IP = "127.0.0.1";
    RELAY_DEV = 0;
    UPS_SUBCODE = 1;
    CFG_SRV_PORT = FreePortPair();
    ASSERT_NE(CFG_SRV_PORT, 0);
    CFG_RELAY_PORT = uint16_t(CFG_SRV_PORT + 1);
  }

  void TearDown() override {
    for (int n = 1; n <= DEV_MAX; ++n)
      if (DEV_THREADS[n]) DEV_THREADS[n]->Terminate();
    Pump([] { return PollThreadsAlive() == 0; }, 15000);
    EXPECT_EQ(PollThreadsAlive(), 0);
    DECODER_STOP();
    TRAPS_Destroy();
    queue.drain();
    queue.shutdown();
    SetPollQueue(nullptr);
    DECODER_SET_QUEUE(nullptr);
    SetStationNotify(nullptr);
    ResetPollHooks();
    ClearTable();
    CFG_SET_DEFAULTS();
    NO_MONITOR = true;
    LOCAL_IP.clear();
    RELAY_DEV = 0;
    PROG_DIR = saved_prog_dir;
    ::unsetenv("OWLWATCH_RUNTIME_DIR");
    ::unsetenv("LINKWATCH_FAKE_LOG");
    std::error_code ec;
    fs::remove_all(top, ec);
  }

  static void ClearTable() {
    for (int n = 1; n <= DEV_MAX; ++n) {
      DEV_CLEAR_FULL(DEVS[n]);
      DEV_THREADS[n] = nullptr;
      DEV_BUFS[n] = TBUFS{};
    }
  }

  // The fake decoder program as the station's decoder.
  void InstallDecoder() { fs::create_symlink(FAKE_LINKWATCH, top + "/prog/Linkwatch"); }

  // A polled node of a UDP kind with its poll thread running.
  T3UDev& AddUdpNode(int n, TNodeKind kind, const std::string& ip, uint16_t port, int trakt,
                     const std::string& pair) {
    T3UDev& d = DEVS[n];
    DEV_CLEAR_FULL(d);
    d.Used = true;
    d.DevType = kind;
    d.Name = "Узел " + std::to_string(n);
    d.Thr.IP = ip;
    d.Thr.Port = port;
    d.Thr.Trakt = trakt;
    d.Thr.Pair = pair;
    TThrHttp_Create(n, kind);
    DEV_POLL_ONOFF(n, d, 1);
    return d;
  }

  // Serves the main queue and runs the station's timers (receive every 50 ms, UDP
  // requests every 100 ms, UPS requests every 50 ms) until pred holds.
  bool Pump(const std::function<bool()>& pred, int timeout_ms) {
    using clk = std::chrono::steady_clock;
    const auto end = clk::now() + std::chrono::milliseconds(timeout_ms);
    while (clk::now() < end) {
      if (pred()) return true;
      queue.wait_and_drain(5);
      const auto now = clk::now();
      if (now >= next_recv_) {
        TimerRecvTimer();
        UPSUPDSenderTimer();
        next_recv_ = now + std::chrono::milliseconds(50);
      }
      if (now >= next_send_) {
        UPDSenderTimerTimer();
        next_send_ = now + std::chrono::milliseconds(100);
      }
    }
    return pred();
  }
  void PumpFor(int ms) {
    Pump([] { return false; }, ms);
  }

  std::string FakeLog() const {
    std::ifstream in(fake_log);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string top, saved_prog_dir, fake_log;
  Station station;
  plat::ManualQueue queue;

 private:
  std::chrono::steady_clock::time_point next_recv_{}, next_send_{};
};

}  // namespace e2e
