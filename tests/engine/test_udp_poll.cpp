#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cfg_globals.h"
#include "main_queue.h"
#include "net/udp_socket.h"
#include "session_test_support.h"
#include "udp_frame.h"
#include "udp_poll.h"

namespace {

struct Sent {
  std::string ip;
  uint16_t port;
  std::string bytes;
};
std::vector<Sent> g_sent;
void Capture(const std::string& ip, uint16_t port, std::string_view bytes) {
  g_sent.push_back({ip, port, std::string(bytes)});
}

// The line message inside a captured frame (address, command, payload).
std::string Msg(const Sent& s) {
  std::string buf = s.bytes, frame;
  EXPECT_TRUE(ExtractMsg(buf, frame));
  EXPECT_EQ(CHSbin(frame), 0);
  return frame.substr(1, frame.size() - 3);
}

class UdpPoll : public sesstest::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    g_sent.clear();
    SetUdpSink(&Capture);
    UPS_SUBCODE = 0;
    RELAY_DEV = 0;
  }
  void TearDown() override {
    SetUdpSink(nullptr);
    IdUDPServer_Close();
    RELAY_DEV = 0;
    LOCAL_IP.clear();
    for (int n = 1; n <= DEV_MAX; ++n) DEV_BUFS[n] = TBUFS{};
    EngineFixture::TearDown();
  }
  static T3UDev& Add(int n, TNodeKind kind, const char* ip, int trakt, const char* pair = "A") {
    T3UDev& d = DEVS[n];
    d.Used = true;
    d.Poll = true;
    d.DevType = kind;
    d.Name = "Узел " + std::to_string(n);
    d.Thr.IP = ip;
    d.Thr.Port = 1001;
    d.Thr.Trakt = trakt;
    d.Thr.Pair = pair;
    return d;
  }
  // Commands sent in n ticks of the request timer.
  static std::vector<int> Commands(int ticks) {
    std::vector<int> cmds;
    for (int i = 0; i < ticks; ++i) {
      g_sent.clear();
      UPDSenderTimerTimer();
      cmds.push_back(g_sent.empty() ? -1 : uint8_t(Msg(g_sent[0])[1]));
    }
    return cmds;
  }
};

}  // namespace

TEST_F(UdpPoll, RequestCycleFollowsThePresentSlots) {
  T3UDev& d = Add(7, NK_2U, "10.0.0.5", 3);
  // Until the decoder reports present slots every tick asks command 0.
  EXPECT_EQ(Commands(3), (std::vector<int>{0, 0, 0}));
  for (int k : {1, 2, 5}) d.Slots[k].Present = true;
  // Slots 1, 2 and 5 of an ordinary unit: commands 1, 2, 12, then the next cycle.
  EXPECT_EQ(Commands(5), (std::vector<int>{0, 1, 2, 12, 0}));
  ASSERT_FALSE(g_sent.empty());
  EXPECT_EQ(g_sent[0].ip, "10.0.0.5");
  EXPECT_EQ(g_sent[0].port, 1001);
  EXPECT_EQ(Msg(g_sent[0]), std::string("\x03\x00", 2));

  // A present slot without a table entry takes its turn silently.
  for (int k = 1; k <= SLOT_MAX; ++k) d.Slots[k].Present = false;
  refresh_2u(7);
  d.Slots[11].Present = true;
  EXPECT_EQ(Commands(3), (std::vector<int>{0, -1, 0}));
}

TEST_F(UdpPoll, SlotTablesOfUpsAndOrdinaryUnits) {
  T3UDev plain;
  struct Row {
    int slot;
    int cmd;
  };
  for (Row r : {Row{1, 1}, Row{4, 4}, Row{5, 12}, Row{6, 13}, Row{7, 15}, Row{8, 16}, Row{9, 20}, Row{10, 21}}) {
    uint8_t cmd = 0;
    std::string payload;
    ASSERT_TRUE(UDP_SLOT_REQUEST(plain, r.slot, cmd, payload)) << r.slot;
    EXPECT_EQ(cmd, r.cmd);
    EXPECT_TRUE(payload.empty());
  }
  uint8_t cmd;
  std::string payload;
  EXPECT_FALSE(UDP_SLOT_REQUEST(plain, 11, cmd, payload));

  for (int how = 0; how < 2; ++how) {
    T3UDev ups;
    if (how == 0)
      ups.Slots[SLOT_MAX].Name = "UPS-48";           // the model name contains "UPS"
    else
      ups.Slots[SLOT_MAX].Params[1].Value = "21";  // or the model code is 21
    struct Bcd {
      int slot;
      int byte;
    };
    for (Bcd b : {Bcd{1, 0x00}, Bcd{10, 0x09}, Bcd{11, 0x10}, Bcd{16, 0x15}}) {
      ASSERT_TRUE(UDP_SLOT_REQUEST(ups, b.slot, cmd, payload)) << b.slot;
      EXPECT_EQ(cmd, 1);
      EXPECT_EQ(payload, std::string(1, char(b.byte)));
    }
    EXPECT_FALSE(UDP_SLOT_REQUEST(ups, 17, cmd, payload));
  }
}

TEST_F(UdpPoll, TpUnitsGetNoSlotRequests) {
  T3UDev& d = Add(3, NK_TP, "10.0.0.6", 1);
  d.Slots[SLOT_MAX].Name = "TP-N";
  d.Slots[SLOT_MAX].Present = true;
  d.Slots[1].Present = true;
  // Command 0, then nothing while slot 1 waits in vain, then command 0 again.
  const std::vector<int> cmds = Commands(4);
  EXPECT_EQ(cmds[0], 0);
  EXPECT_EQ(cmds[1], -1);
}

TEST_F(UdpPoll, OnlyUsedPolledUdpNodesAreAsked) {
  Add(1, NK_2U, "10.0.0.1", 1);
  Add(2, NK_1U, "10.0.0.2", 1);
  Add(3, NK_UPS, "10.0.0.3", 1);
  Add(4, NK_TP, "10.0.0.4", 1);
  Add(5, NK_3U, "10.0.0.5", 1);
  Add(6, NK_OTHER, "10.0.0.6", 1);
  Add(7, NK_2U, "10.0.0.7", 1).Poll = false;
  Add(8, NK_2U, "10.0.0.8", 1).Used = false;
  UPDSenderTimerTimer();
  std::vector<std::string> ips;
  for (const Sent& s : g_sent) ips.push_back(s.ip);
  EXPECT_EQ(ips, (std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"}));
}

TEST_F(UdpPoll, ChannelsAndCounters) {
  T3UDev& ab = Add(1, NK_2U, "10.0.0.1", 5, "AB");
  T3UDev& b = Add(2, NK_2U, "10.0.0.2", 5, "B");
  UPDSenderTimerTimer();
  ASSERT_EQ(g_sent.size(), 3u);
  // "AB": two datagrams, identical but for bit 7 of the address byte and the check byte.
  EXPECT_EQ(Msg(g_sent[0]), std::string("\x05\x00", 2));
  EXPECT_EQ(Msg(g_sent[1]), std::string("\x85\x00", 2));
  EXPECT_EQ(ab.NoAns, 1u);
  EXPECT_EQ(ab.Thr.Tick, 2);
  // Trakt 5 on channel B: address byte 0x85.
  EXPECT_EQ(Msg(g_sent[2]), std::string("\x85\x00", 2));
  EXPECT_EQ(b.NoAns, 1u);
  EXPECT_EQ(b.Thr.Tick, 1);
}

TEST_F(UdpPoll, UnansweredRequestsLoseTheLink) {
  CFG_2U_REQ_COUNTER = 3;
  T3UDev& d = Add(1, NK_2U, "10.0.0.1", 1);
  for (int i = 0; i < 2; ++i) UPDSenderTimerTimer();
  EXPECT_TRUE(d.LinkOK);
  UPDSenderTimerTimer();  // the 3rd unanswered request reaches the limit
  EXPECT_FALSE(d.LinkOK);
  ASSERT_EQ(notify.events.size(), 1u);
  EXPECT_EQ(notify.events[0].text, "Потеря связи с устройством");
}

TEST_F(UdpPoll, WithoutServerNothingGoesOutButRequestsCount) {
  SetUdpSink(nullptr);  // no server open
  T3UDev& d = Add(1, NK_2U, "10.0.0.1", 1);
  UPDSenderTimerTimer();
  EXPECT_TRUE(g_sent.empty());
  EXPECT_EQ(d.NoAns, 1u);
  EXPECT_EQ(d.Thr.Tick, 1);
  // A node without a usable address or port sends nothing either.
  SetUdpSink(&Capture);
  Add(2, NK_2U, "host.example", 1);
  Add(3, NK_2U, "10.0.0.3", 1).Thr.Port = 0;
  UPDSenderTimerTimer();
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].ip, "10.0.0.1");
  EXPECT_EQ(DEVS[2].NoAns, 1u);
}

TEST_F(UdpPoll, UpsSubCodes) {
  T3UDev& plain = Add(1, NK_UPS, "10.0.0.1", 1);
  plain.Slots[SLOT_MAX].Name = "UPS";
  T3UDev& other = Add(2, NK_UPS, "10.0.0.2", 1);
  other.Slots[SLOT_MAX].Name = "UPS-2";
  Add(3, NK_2U, "10.0.0.3", 1);
  std::vector<std::pair<std::string, int>> seen;
  for (int tick = 0; tick < 9; ++tick) {
    g_sent.clear();
    UPSUPDSenderTimer();
    for (const Sent& s : g_sent) {
      const std::string m = Msg(s);
      EXPECT_EQ(uint8_t(m[1]), 24);
      seen.push_back({s.ip, uint8_t(m[2])});
    }
  }
  // Tick 1 sends nothing (sub-code 0); then 1..7, 1.
  std::vector<std::pair<std::string, int>> want;
  for (int sub : {1, 2, 3, 4, 5, 6, 7, 1}) {
    if (sub <= 4) want.push_back({"10.0.0.1", sub});
    want.push_back({"10.0.0.2", sub});
  }
  EXPECT_EQ(seen, want);
}

TEST_F(UdpPoll, DatagramsReachEveryNodeOfTheAddress) {
  Add(1, NK_2U, "10.0.0.9", 1);
  Add(2, NK_UPS, "10.0.0.9", 2);
  Add(3, NK_3U, "10.0.0.9", 0);      // not a UDP kind
  Add(4, NK_2U, "10.0.0.10", 1).Poll = false;  // not polled: still gathers
  UDP_INDEX_REFRESH();  // as the request timer does every tick
  IdUDPServerUDPRead("abc", "10.0.0.9");
  IdUDPServerUDPRead("de", "10.0.0.9");
  IdUDPServerUDPRead("xy", "10.0.0.10");
  IdUDPServerUDPRead("zz", "10.0.0.11");
  EXPECT_EQ(DEV_BUFS[1].Buf, "abcde");
  EXPECT_EQ(DEV_BUFS[2].Buf, "abcde");
  EXPECT_EQ(DEV_BUFS[3].Buf, "");
  EXPECT_EQ(DEV_BUFS[4].Buf, "xy");
  EXPECT_EQ(DEV_BUFS[1].Len, 0);  // only the node's thread releases the buffer
  EXPECT_TRUE(g_sent.empty());

  // A readdressed node is found at its new address after the next timer tick; in between
  // it no longer takes its old address's datagrams.
  DEVS[2].Thr.IP = "10.0.0.12";
  IdUDPServerUDPRead("1", "10.0.0.9");
  IdUDPServerUDPRead("2", "10.0.0.12");
  EXPECT_EQ(DEV_BUFS[2].Buf, "abcde");
  UDP_INDEX_REFRESH();
  IdUDPServerUDPRead("3", "10.0.0.12");
  EXPECT_EQ(DEV_BUFS[2].Buf, "abcde3");
  EXPECT_EQ(DEV_BUFS[1].Buf, "abcde1");

  // The buffer stays bounded between two releases.
  IdUDPServerUDPRead(std::string(UDP_NODE_BUF_CAP, 'q'), "10.0.0.9");
  EXPECT_EQ(DEV_BUFS[1].Buf, "abcde1");
}

TEST_F(UdpPoll, RelayCopyOfTheSettingsNode) {
  Add(1, NK_2U, "10.0.0.9", 1);
  Add(2, NK_2U, "10.0.0.9", 2);
  UDP_INDEX_REFRESH();
  LOCAL_IP = "127.0.0.1";
  CFG_RELAY_PORT = 12346;
  IdUDPServerUDPRead("a", "10.0.0.9");
  EXPECT_TRUE(g_sent.empty());
  RELAY_DEV = 2;
  IdUDPServerUDPRead("~b~", "10.0.0.9");
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].ip, "127.0.0.1");
  EXPECT_EQ(g_sent[0].port, 12346);
  EXPECT_EQ(g_sent[0].bytes, "~b~");
  LOCAL_IP.clear();  // no local address: no relay
  IdUDPServerUDPRead("c", "10.0.0.9");
  EXPECT_EQ(g_sent.size(), 1u);
}

TEST_F(UdpPoll, ServerOnLoopbackGathersByAddress) {
  SetUdpSink(nullptr);
  plat::ManualQueue queue;
  std::string err;
  ASSERT_TRUE(IdUDPServer_Open(queue, "127.0.0.1", 0, &err)) << err;
  ASSERT_TRUE(IdUDPServer_Active());
  Add(1, NK_2U, "127.0.0.3", 1);
  UDP_INDEX_REFRESH();
  plat::UdpSocket dev;
  ASSERT_TRUE(dev.open("127.0.0.3", 0));
  ASSERT_TRUE(dev.send_to("127.0.0.1", IdUDPServer_Port(), "~\x01~"));
  ASSERT_TRUE(dev.send_to("127.0.0.1", IdUDPServer_Port(), "more"));
  for (int i = 0; i < 100 && DEV_BUFS[1].Buf.size() < 7; ++i) queue.wait_and_drain(20);
  EXPECT_EQ(DEV_BUFS[1].Buf, "~\x01~more");

  // The request goes out from the server's port to the node.
  std::string got;
  std::mutex mu;
  plat::UdpSocket node;
  ASSERT_TRUE(node.open("127.0.0.3", 0));
  node.start([&](plat::UdpDatagram dg) {
    std::lock_guard lk(mu);
    got = dg.data;
  });
  DEVS[1].Thr.Port = node.local_port();
  UPDSenderTimerTimer();
  for (int i = 0; i < 100; ++i) {
    {
      std::lock_guard lk(mu);
      if (!got.empty()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::lock_guard lk(mu);
  EXPECT_EQ(got, UDP_FRAME(std::string("\x01\x00", 2)));
  IdUDPServer_Close();
  EXPECT_FALSE(IdUDPServer_Active());
}

TEST(LocalAddress, IsDottedOrEmpty) {
  const std::string ip = GetLocalIP();
  EXPECT_TRUE(ip.empty() || IsIPv4Text(ip)) << ip;
}
