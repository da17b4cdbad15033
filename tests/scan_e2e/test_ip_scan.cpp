// The address-range scan: the range check, the login verdict, the probe of one address
// against simulated chassis (a JSON answer, an HTML answer, no web server, no echo
// reply), and the scanner's pool, results and cancellation.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>

#include "chassis_sim/simulator.h"
#include "ip_scan.h"
#include "main_queue.h"
#include "private_net.h"
#include "silent_net.h"

namespace {

uint32_t Addr(const std::string& ip) {
  TScanRange r;
  EXPECT_EQ(ParseScanRange(ip, ip, r), TRangeCheck::Ok);
  return r.net | uint32_t(r.first);
}

}  // namespace

TEST(ScanRange, OneSlash24OnlyAndNothingBackwards) {
  struct Case {
    const char* from;
    const char* to;
    TRangeCheck check;
    int first, last;
  };
  const Case cases[] = {
      {"10.0.0.1", "10.0.0.254", TRangeCheck::Ok, 1, 254},
      {"192.168.5.7", "192.168.5.7", TRangeCheck::Ok, 7, 7},
      {"10.0.0.0", "10.0.0.255", TRangeCheck::Ok, 0, 255},
      {"10.0.0.250", "10.0.0.5", TRangeCheck::Empty, 250, 5},  // starts nothing
      {"10.0.0.1", "10.0.1.1", TRangeCheck::Invalid, 0, 0},   // "Недопустимый диапазон"
      {"10.0.0.1", "11.0.0.1", TRangeCheck::Invalid, 0, 0},
      {"10.0.0", "10.0.0.9", TRangeCheck::Invalid, 0, 0},
      {"10.0.0.1", "10.0.0.256", TRangeCheck::Invalid, 0, 0},
      {"", "", TRangeCheck::Invalid, 0, 0},
      {"host.example", "10.0.0.9", TRangeCheck::Invalid, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " - " + c.to);
    TScanRange r;
    EXPECT_EQ(ParseScanRange(c.from, c.to, r), c.check);
    if (c.check != TRangeCheck::Invalid) {
      EXPECT_EQ(r.first, c.first);
      EXPECT_EQ(r.last, c.last);
    }
  }
  TScanRange r;
  ASSERT_EQ(ParseScanRange("172.16.30.10", "172.16.30.12", r), TRangeCheck::Ok);
  EXPECT_EQ(r.count(), 3);
  EXPECT_EQ(r.address(11), "172.16.30.11");
}

TEST(ScanVerdict, AJsonObjectIsAChassis) {
  EXPECT_TRUE(LoginAnswerIsChassis("{\"cmd\":\"login\",\"error2\":\"x\"}"));  // even a refused login
  EXPECT_TRUE(LoginAnswerIsChassis("{}"));
  EXPECT_TRUE(LoginAnswerIsChassis("{ж"));
  EXPECT_FALSE(LoginAnswerIsChassis("{"));
  EXPECT_FALSE(LoginAnswerIsChassis(""));
  EXPECT_FALSE(LoginAnswerIsChassis("<html><body>{}</body></html>"));
  EXPECT_FALSE(LoginAnswerIsChassis(" {}"));
}

// The scanner with a stand-in probe: results arrive through the queue, at most `pool`
// probes run at once, and a cancelled scan delivers nothing more.
TEST(Scanner, PoolResultsAndCancel) {
  plat::ManualQueue queue;
  std::atomic<int> now{0}, peak{0};
  TScanSettings s;
  s.pool = 32;
  TIpScanner scanner(queue, s, [&](uint32_t addr, const std::atomic<bool>& abort) {
    const int n = ++now;
    int p = peak.load();
    while (n > p && !peak.compare_exchange_weak(p, n)) {
    }
    for (int i = 0; i < 10 && !abort; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    --now;
    return (addr & 0xFF) % 25 == 0 ? kProbeChassis : kProbeNotFound;
  });
  TScanRange r;
  ASSERT_EQ(ParseScanRange("10.1.2.1", "10.1.2.255", r), TRangeCheck::Ok);
  std::set<std::string> found;
  std::vector<int> running;
  bool finished = false;
  scanner.Start(r, {[&](int n) { running.push_back(n); }, [&](const std::string& ip) { found.insert(ip); },
                    [&] { finished = true; }});
  EXPECT_TRUE(scanner.busy());
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!finished && std::chrono::steady_clock::now() < end) queue.wait_and_drain(50);
  ASSERT_TRUE(finished);
  EXPECT_FALSE(scanner.busy());
  EXPECT_LE(peak.load(), 32);
  EXPECT_GE(peak.load(), 2);
  EXPECT_EQ(found, (std::set<std::string>{"10.1.2.25", "10.1.2.50", "10.1.2.75", "10.1.2.100", "10.1.2.125",
                                          "10.1.2.150", "10.1.2.175", "10.1.2.200", "10.1.2.225", "10.1.2.250"}));
  ASSERT_EQ(running.size(), 256u);  // 255 at the start, then one less per address
  EXPECT_EQ(running.front(), 255);
  EXPECT_EQ(running.back(), 0);

  // A second scan cancelled at once: its probes stop early and nothing reaches the
  // main thread any more.
  int events = 0;
  scanner.Start(r, {[&](int) { ++events; }, [&](const std::string&) { ++events; }, [&] { ++events; }});
  events = 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  scanner.Cancel();
  EXPECT_FALSE(scanner.busy());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  queue.drain();
  EXPECT_EQ(events, 0);
}

// Simulated chassis in 127.77.0.0/24 of a private namespace, the rest of it silent.
class ProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!e2e::private_network()) GTEST_SKIP() << "no network namespace of our own";
    static bool routed = scan_test::MakeSilentNet("127.77.0", {5, 6, 7, 8});
    if (!routed) GTEST_SKIP() << "no routes for a silent network";
    chassis_sim::Scenario sc;
    sc.server.port = 80;
    for (const char* a : {"127.77.0.5", "127.77.0.6", "127.77.0.8"}) {
      chassis_sim::ChassisState c;
      c.address = a;
      c.boards = chassis_sim::full_board_set();
      sc.chassis.push_back(c);
    }
    sc.chassis[1].faults.bad_answer = "html";
    sc.chassis[2].password = "secret";  // the probe's empty password is refused
    sim = std::make_unique<chassis_sim::Simulator>(std::move(sc));
    std::string err;
    ASSERT_TRUE(sim->start(&err)) << err;
    settings.ping_timeout_ms = 300;
    settings.connect_timeout_ms = 300;
    settings.read_timeout_ms = 1000;
  }
  void TearDown() override {
    if (sim) sim->stop();
  }
  std::unique_ptr<chassis_sim::Simulator> sim;
  TScanSettings settings;
};

TEST_F(ProbeTest, VerdictsByWhatAnswers) {
  EXPECT_EQ(ScanProbe(Addr("127.77.0.5"), settings), kProbeChassis);    // a JSON login answer
  EXPECT_EQ(ScanProbe(Addr("127.77.0.6"), settings), kProbeNotFound);   // an HTML page
  EXPECT_EQ(ScanProbe(Addr("127.77.0.7"), settings), kProbeNotFound);   // echo, no web server
  EXPECT_EQ(ScanProbe(Addr("127.77.0.8"), settings), kProbeChassis);    // login refused, still JSON
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(ScanProbe(Addr("127.77.0.9"), settings), kProbeNotFound);   // no echo reply
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
  EXPECT_GE(ms.count(), 250);  // it waited for the echo, then gave up
  EXPECT_LT(ms.count(), 1500);
}

TEST_F(ProbeTest, TheLoginProbeUsesTheScanSettings) {
  settings.login = "admin";
  settings.password = "secret";
  EXPECT_EQ(sendCMD("127.77.0.8", settings), kProbeChassis);
  bool seen = false;
  for (const auto& e : sim->log()) {
    if (e.address != "127.77.0.8" || e.cmd != "login") continue;
    seen = true;
    EXPECT_NE(e.json.find("\"login\":\"admin\""), std::string::npos) << e.json;
  }
  EXPECT_TRUE(seen);
  EXPECT_EQ(sim->stats(2).logins, 1u);
}

TEST_F(ProbeTest, ScannerFindsTheChassisOfARange) {
  plat::ManualQueue queue;
  TIpScanner scanner(queue, settings);
  TScanRange r;
  ASSERT_EQ(ParseScanRange("127.77.0.1", "127.77.0.12", r), TRangeCheck::Ok);
  std::set<std::string> found;
  bool finished = false;
  scanner.Start(r, {{}, [&](const std::string& ip) { found.insert(ip); }, [&] { finished = true; }});
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!finished && std::chrono::steady_clock::now() < end) queue.wait_and_drain(50);
  ASSERT_TRUE(finished);
  EXPECT_EQ(found, (std::set<std::string>{"127.77.0.5", "127.77.0.8"}));
}
