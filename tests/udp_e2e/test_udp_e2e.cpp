#include <atomic>

#include "e2e_fixture.h"
#include "udpdev_sim.h"

using namespace e2e;

namespace {

class UdpRoad : public StationTest {
 protected:
  void SetUp() override {
    StationTest::SetUp();
    // Port 0 leaves the choice of a free port to the simulator, so the keys with the real port can
    // be built only after start. The port of the first unit is used for all three.
    ASSERT_TRUE(sim.add("127.0.0.2:0/3-A:2U"));
    ASSERT_TRUE(sim.add("127.0.0.2:0/4-AB:UPS"));
    ASSERT_TRUE(sim.add("127.0.0.2:0/5-B:TP"));
    std::string err;
    ASSERT_TRUE(sim.start(&err)) << err;
    port = sim.port_of(sim.keys()[0]);
    key2u = "127.0.0.2:" + std::to_string(port) + "/3-A";
    keyups = "127.0.0.2:" + std::to_string(port) + "/4-AB";
    keytp = "127.0.0.2:" + std::to_string(port) + "/5-B";
  }
  void TearDown() override {
    // The station's poll threads end first, while the simulator is still there to answer them.
    StationTest::TearDown();
    sim.stop();
  }
  udpdev::UdpDevSim sim;
  uint16_t port = 0;
  std::string key2u, keyups, keytp;
};

const std::string kAlarm = "Нет синхронизации";

}  // namespace

TEST_F(UdpRoad, Kv2uAlarmAppearsOnceAndClearsOnce) {
  InstallDecoder();
  DECODER_START(queue, "127.0.0.1");
  ASSERT_FALSE(NO_MONITOR.load());
  ASSERT_TRUE(MONITOR_WND) << mlog_take_pending();
  ASSERT_TRUE(IdUDPServer_Active());
  // The 3 and "A" have to match the "/3-A" of the simulated unit, or the requests would name a
  // unit that is not there.
  T3UDev& d = AddUdpNode(1, NK_2U, "127.0.0.2", port, 3, "A");

  // The decoder reports the unit and its boards.
  ASSERT_TRUE(Pump([&] { return d.Slots[1].Name == "ПВ-4" && d.Slots[2].Present && d.Slots[5].Name == "Eth1 + Eth2"; },
                   10000))
      << FakeLog();
  // Slot 22 carries the name of the unit itself, for the UPS and TP units too, while the boards
  // sit in the low slots.
  EXPECT_EQ(d.Slots[22].Name, "KV-2U");
  EXPECT_EQ(d.Slots[1].Name, "ПВ-4");
  EXPECT_EQ(d.Slots[1].Params[2].Value, "48.0");
  EXPECT_EQ(d.Slots[1].Params[2].Units(), "В");
  EXPECT_TRUE(d.LinkOK);
  EXPECT_EQ(d.AlrState, ALRS_NONE);
  // A healthy unit causes no events, so the counts below start from zero.
  EXPECT_TRUE(station.events.empty());

  sim.set_alarm(key2u, 1, 1, kAlarm);
  ASSERT_TRUE(Pump([&] { return station.count(1, kAlarm) > 0; }, 10000));
  PumpFor(1500);  // many more answers with the same alarm
  EXPECT_EQ(station.count(1, kAlarm), 1);
  EXPECT_EQ(d.AlrState, ALRS_PRESENT);
  ASSERT_EQ(station.alerts.size(), 1u);
  EXPECT_NE(station.alerts[0].text.find("Общая авария блока"), std::string::npos);

  // The simulator clears the alarm with an empty text, yet the event expected below carries the
  // old name, so the station has to remember it.
  sim.set_alarm(key2u, 1, 0, "");
  ASSERT_TRUE(Pump([&] { return station.count(0, kAlarm) > 0; }, 10000));
  PumpFor(1000);
  EXPECT_EQ(station.count(0, kAlarm), 1);
  EXPECT_EQ(station.count(1, kAlarm), 1);
  EXPECT_EQ(station.norma, 1);
  EXPECT_EQ(station.events.size(), 2u);
  EXPECT_TRUE(d.LinkOK);
  EXPECT_LT(d.NoAns, 10u);
}

TEST_F(UdpRoad, UpsAndTpUnitsAndSplitJoinedAnswers) {
  InstallDecoder();
  DECODER_START(queue, "127.0.0.1");
  ASSERT_TRUE(MONITOR_WND);
  T3UDev& ups = AddUdpNode(2, NK_UPS, "127.0.0.2", port, 4, "AB");
  T3UDev& tp = AddUdpNode(3, NK_TP, "127.0.0.2", port, 5, "B");
  ASSERT_TRUE(Pump([&] { return ups.Slots[7].Present && ups.Slots[2].Params[1].Value == "АБ"; }, 10000))
      << FakeLog();
  EXPECT_EQ(ups.Slots[22].Name, "UPS");
  EXPECT_EQ(ups.Slots[21].Code, 132);
  ASSERT_TRUE(Pump([&] { return tp.Slots[22].Name == "TP-N"; }, 10000))  << FakeLog().substr(0, 3000);

  // Answers cut into 3-byte datagrams, then two answers per datagram: still taken.
  sim.set_delivery(udpdev::Delivery::Split, 3);
  sim.set_alarm(keyups, 2, 1, "Разряд АБ");
  ASSERT_TRUE(Pump([&] { return station.count(1, "Разряд АБ") > 0; }, 10000));
  sim.set_delivery(udpdev::Delivery::Join);
  sim.set_sensor(keytp, 6, true);
  ASSERT_TRUE(Pump([&] { return station.count(1, "Датчик 6") > 0; }, 10000));
  sim.set_delivery(udpdev::Delivery::Noise);
  sim.set_alarm(keyups, 2, 0, "");
  ASSERT_TRUE(Pump([&] { return station.count(0, "Разряд АБ") > 0; }, 10000));
  PumpFor(500);
  EXPECT_EQ(station.count(1, "Разряд АБ"), 1);
  EXPECT_EQ(station.count(1, "Датчик 6"), 1);
  for (const std::string& k : sim.keys()) EXPECT_EQ(sim.snapshot(k).long_answers, 0u) << k;

  // Damaged answers are dropped: the link goes when nothing valid comes any more.
  CFG_2U_REQ_COUNTER = 15;
  sim.set_delivery(udpdev::Delivery::Corrupt);
  ASSERT_TRUE(Pump([&] { return !tp.LinkOK; }, 10000));
  // One for the UPS and one for the TP unit. The simulated 2U has no node in this test, so its
  // silence is not noticed.
  EXPECT_EQ(station.count(1, "Потеря связи с устройством"), 2);  // both units
  sim.set_delivery(udpdev::Delivery::Plain);
  ASSERT_TRUE(Pump([&] { return tp.LinkOK && ups.LinkOK; }, 10000));
}

TEST_F(UdpRoad, WithoutTheDecoderUnitsAreOnlyPinged) {
  // Static because the lambda below captures nothing, and atomic because the pings come from a
  // poll thread. It outlives the test, so it is set to zero for a repeated run.
  static std::atomic<int> pings{0};
  pings = 0;
  PollHooks().Ping = [](const std::string& host, const std::atomic<bool>&) {
    if (host == "127.0.0.2") ++pings;
    return true;
  };
  DECODER_START(queue, "127.0.0.1");
  EXPECT_TRUE(NO_MONITOR.load());
  ASSERT_EQ(station.warnings.size(), 1u);
  EXPECT_EQ(station.warnings[0],
            "Отсутствует \"Linkwatch\".\rВсе добавленные UPS, TP и KV-устройства будут переведены на пинг.");
  EXPECT_FALSE(IdUDPServer_Active());
  T3UDev& d = AddUdpNode(1, NK_2U, "127.0.0.2", port, 3, "A");
  ASSERT_TRUE(Pump([&] { return pings >= 3; }, 10000));
  EXPECT_TRUE(d.LinkOK);
  EXPECT_FALSE(d.Slots[1].Present);
  EXPECT_EQ(sim.snapshot(key2u).requests, 0u);  // nothing reached the device

  // The decoder appears: the watchdog starts it and opens the UDP server too.
  InstallDecoder();
  DECODER_WATCHDOG(queue, "127.0.0.1");
  EXPECT_FALSE(NO_MONITOR.load());
  EXPECT_TRUE(IdUDPServer_Active());
  const int pinged = pings;
  ASSERT_TRUE(Pump(
      [&] {
        // The decoder may not be up after the first call, so the watchdog is called again on each
        // pass until MONITOR_WND is set.
        if (!MONITOR_WND) DECODER_WATCHDOG(queue, "127.0.0.1");
        return d.Slots[1].Present;
      },
      10000))
      << FakeLog();
  PumpFor(600);
  EXPECT_LE(pings - pinged, 1);  // no more pings once the decoder is there (one may be under way)
  EXPECT_EQ(station.warnings.size(), 1u);

  // It disappears again: reported once, back to ping.
  fs::remove(top + "/prog/Linkwatch");
  // The second call finds the program still gone and must add no warning: one from the start and
  // one from this loss make two.
  DECODER_WATCHDOG(queue, "127.0.0.1");
  DECODER_WATCHDOG(queue, "127.0.0.1");
  EXPECT_TRUE(NO_MONITOR.load());
  EXPECT_EQ(station.warnings.size(), 2u);
  // One ping may already have been counted above, so going past pinged + 2 takes at least two new
  // ones.
  ASSERT_TRUE(Pump([&] { return pings > pinged + 2; }, 10000));
}

TEST_F(UdpRoad, SettingsRequestAndRelayReachTheDecoder) {
  InstallDecoder();
  DECODER_START(queue, "127.0.0.1");
  ASSERT_TRUE(MONITOR_WND);
  T3UDev& d = AddUdpNode(1, NK_2U, "127.0.0.2", port, 3, "A");
  // The number of the node added above, whose answers are to be relayed.
  RELAY_DEV = 1;
  SHOW_MONITOR(d, MONITOR_WND);
  // The unit's answers are copied to the decoder's relay port.
  const std::string settings = "settings Overwarden@UDP//127.0.0.2:" + std::to_string(port);
  ASSERT_TRUE(Pump(
      [&] {
        const std::string log = FakeLog();
        // The newline in front ties the match to the start of a log line, so the same word inside
        // another entry does not count.
        return log.find("\nrelay 127.") != std::string::npos && log.find(settings) != std::string::npos;
      },
      10000))
      << FakeLog() << mlog_take_pending();
  const std::string log = FakeLog();
  // The relay port is handed to the decoder when it starts, before any node is chosen for
  // relaying.
  EXPECT_NE(log.find("start @UDP//127.0.0.1:1001 " + std::to_string(CFG_RELAY_PORT) + " /ovrmode"), std::string::npos)
      << log;

  // The window and the UDP server are gone when the call returns, but the decoder is a separate
  // program and may write its last log lines later, so those are waited for.
  DECODER_STOP();
  EXPECT_FALSE(MONITOR_WND);
  EXPECT_FALSE(IdUDPServer_Active());
  ASSERT_TRUE(Pump([&] { return FakeLog().find("\nend") != std::string::npos; }, 5000)) << FakeLog();
  EXPECT_NE(FakeLog().find("quit"), std::string::npos);
}
