// The configurator against simulated modules over real UDP on the loopback interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <random>

#include "clock_timer.h"
#include "fakes.h"
#include "main_form.h"
#include "main_queue.h"
#include "module_sim.h"
#include "packet.h"
#include "private_net.h"
#include "udp_transport.h"

using namespace jib;
using jibtest::loopback_host;

namespace {

// The main form on a real UDP socket; datagrams reach it through a queue drained by the
// test thread, which is also the thread the timer ticks on.
struct Live {
  plat::ManualQueue queue;
  plat::SystemClock clock;
  jibtest::RecordingUi ui;
  UdpTransport transport{"127.0.0.1", [this](plat::UdpDatagram d) {
                           queue.post([this, d = std::move(d)] { form.IdUDPServer1UDPRead(d.data, d.from_ip, d.from_port); });
                         }};
  ClockTimer timer{clock};
  TMainForm form{ui, transport, timer};

  Live() {
    EXPECT_TRUE(form.FormCreate({}, "/nonexistent/Jibcraft.INI", 0));
    form.FormShow();
  }
  ~Live() { transport.Close(); }

  bool run_until(const std::function<bool()>& done, int timeout_ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      queue.wait_and_drain(5);
      timer.FireIfDue([this] { form.Timer1Timer(); });
    }
    return true;
  }
  bool idle() const { return form.ExchangeState == esIdle && !timer.Enabled(); }
  // Runs a little longer so that late datagrams arrive.
  void settle(int ms) {
    run_until([] { return false; }, ms);
  }
};

modsim::SimConfig sim_at(int host, const std::string& password = "") {
  modsim::SimConfig c;
  c.ip = loopback_host(host);
  c.password = password;
  return c;
}

}  // namespace

TEST(EndToEnd, ReadChangeWriteAndReadBack) {
  modsim::ModuleSim sim(sim_at(2, "secret"));
  std::string err;
  ASSERT_TRUE(sim.start(&err)) << err;
  const std::string first = loopback_host(2), moved = loopback_host(5);

  Live live;
  MainFields& f = live.form.f;
  live.form.SetLocalIP(first);
  live.form.SetPassword("secret");
  live.form.btnReadClick();
  ASSERT_TRUE(live.run_until([&] { return live.form.found.FoundCount == 1; }));
  EXPECT_TRUE(live.idle());
  EXPECT_EQ(f.txtLocalIP, first);
  EXPECT_EQ(f.cboBaudRate, 11);
  EXPECT_EQ(f.txtNewLocalPort, "1001");
  EXPECT_EQ(f.caption, "Jibcraft ver 1.13  Xelbox:  v.12      MAC Adress: 02-4E-B7-00-00-01");

  f.txtNewLocalIP = moved;
  f.txtNewLocalPort = "4001";
  f.CheckRemoteIPs = true;
  f.row(1) = {true, "10.0.0.9", "5000", "0"};
  live.form.btnWriteClick();
  ASSERT_TRUE(live.run_until([&] { return live.idle(); })) << "write did not end";
  ASSERT_EQ(live.ui.messages.size(), 1u);
  EXPECT_EQ(live.ui.messages[0].text, "Запись конфигурации успешно завершена.");
  EXPECT_EQ(sim.stats().writes, 1);
  EXPECT_EQ(f.txtLocalIP, moved);  // the next exchange goes to the new address

  // the module moves to its new address after confirming; read it back there
  ASSERT_TRUE(live.run_until([&] { return sim.ip() == moved; }, 2000));
  live.form.f.txtNewLocalPort = "1";  // spoil the field: the read must bring 4001 back
  live.form.btnReadClick();
  ASSERT_TRUE(live.run_until([&] { return live.form.found.FoundCount == 1; }));
  EXPECT_EQ(f.txtLocalIP, moved);
  EXPECT_EQ(f.txtNewLocalPort, "4001");
  EXPECT_TRUE(f.CheckRemoteIPs);
  EXPECT_TRUE(f.row(1).chk);
  EXPECT_EQ(f.row(1).ip, "10.0.0.9");
  EXPECT_EQ(f.row(1).port, "5000");
  EXPECT_EQ(live.ui.messages.size(), 1u);
  sim.stop();
}

TEST(EndToEnd, SearchOnLoopbackFindsTwoModules) {
  uint16_t port = 6876;
  if (!jibtest::private_network()) port = uint16_t(20000 + std::random_device{}() % 20000);
  ::setenv("JIBCRAFT_SEARCH_ADDRESS", "127.255.255.255", 1);
  std::vector<std::unique_ptr<modsim::ModuleSim>> sims;
  for (int host : {2, 3}) {
    auto c = sim_at(host);
    c.port = port;
    c.broadcast = "127.255.255.255";
    c.version = uint8_t(host);
    sims.push_back(std::make_unique<modsim::ModuleSim>(c));
    std::string err;
    ASSERT_TRUE(sims.back()->start(&err)) << err;
  }
  // a third module elsewhere that listens to no broadcast
  modsim::ModuleSim quiet(sim_at(4));
  ASSERT_TRUE(quiet.start());

  Live live;
  live.form.f.txtLocalPort = std::to_string(port);
  live.form.ButFindClick();
  EXPECT_EQ(live.form.f.txtLocalIP, "127.255.255.255");
  ASSERT_TRUE(live.run_until([&] { return live.form.found.FoundCount == 2; }));
  live.settle(300);
  EXPECT_EQ(live.form.found.FoundCount, 2);
  std::vector<std::string> ips = {live.form.found.Entry(1).IP, live.form.found.Entry(2).IP};
  std::sort(ips.begin(), ips.end());
  EXPECT_EQ(ips, (std::vector<std::string>{loopback_host(2), loopback_host(3)}));
  EXPECT_EQ(live.form.f.txtLocalIP, live.form.found.Entry(1).IP);  // the first one is shown
  EXPECT_EQ(quiet.stats().reads, 0);

  // a write never goes to the broadcast address
  live.form.SetLocalIP("127.255.255.255");
  live.form.f.cboBaudRate = 11;
  live.form.btnWriteClick();
  live.settle(100);
  for (auto& s : sims) EXPECT_EQ(s->stats().write_opens, 0);
  for (auto& s : sims) s->stop();
  ::unsetenv("JIBCRAFT_SEARCH_ADDRESS");
}

TEST(EndToEnd, DroppedAndBrokenRepliesAreRetried) {
  modsim::ModuleSim sim(sim_at(2));
  ASSERT_TRUE(sim.start());
  modsim::Faults faults;
  faults.drop_requests = 1;
  faults.bad_checksum = 1;
  sim.set_faults(faults);

  Live live;
  live.form.SetLocalIP(loopback_host(2));
  live.form.btnReadClick();
  ASSERT_TRUE(live.run_until([&] { return live.form.found.FoundCount == 1; }, 6000));
  EXPECT_EQ(sim.stats().reads, 2);  // one dropped, one answered with a broken checksum, one good
  EXPECT_TRUE(live.ui.messages.empty());

  faults = {};
  faults.short_replies = 1;
  sim.set_faults(faults);
  live.form.btnReadClick();
  ASSERT_TRUE(live.run_until([&] { return live.form.found.FoundCount == 1; }, 6000));
  EXPECT_EQ(sim.stats().reads, 4);
  sim.stop();
}

TEST(EndToEnd, WriteThroughDuplicatesDelaysAndForeignTickets) {
  modsim::ModuleSim sim(sim_at(2, "pw"));
  ASSERT_TRUE(sim.start());
  modsim::Faults faults;
  faults.duplicate = true;
  faults.foreign_ticket = true;
  faults.delay_ms = 200;
  sim.set_faults(faults);

  Live live;
  live.form.SetLocalIP(loopback_host(2));
  live.form.SetPassword("pw");
  live.form.f.cboBaudRate = 16;
  live.form.f.txtNewLocalIP = loopback_host(2);
  live.form.f.txtNewPassword = "pw2";
  live.form.btnWriteClick();  // the password question is answered with OK
  ASSERT_TRUE(live.run_until([&] { return live.idle(); }, 8000));
  live.settle(500);  // the duplicates arrive and change nothing
  ASSERT_EQ(live.ui.messages.size(), 1u);
  EXPECT_EQ(live.ui.messages[0].text, "Запись конфигурации успешно завершена.");
  EXPECT_EQ(sim.stats().writes, 1);
  EXPECT_EQ(sim.password(), "pw2");
  EXPECT_EQ(live.form.f.txtPassword, "pw2");
  const std::string written = sim.last_written();
  ASSERT_EQ(written.size(), kPacketSize);
  EXPECT_EQ(GetWord(written, off::kDivisor), 5);  // 115200
  EXPECT_TRUE(live.idle());
  sim.stop();
}

TEST(EndToEnd, RepliesFromAnotherModuleAreIgnored) {
  modsim::ModuleSim asked(sim_at(2, "right"));
  ASSERT_TRUE(asked.start());

  Live live;
  live.form.SetLocalIP(loopback_host(2));
  live.form.btnReadClick();
  live.run_until([&] { return live.form.f.ProgressBar1 >= 1; });
  // the other module answers as if asked, from its own address
  plat::UdpSocket stray;
  ASSERT_TRUE(stray.open(loopback_host(3), 0));
  stray.send_to("127.0.0.1", live.transport.LocalPort(), jibtest::sample_reply(127, 0, 0, 3));
  live.settle(300);
  EXPECT_EQ(live.form.found.FoundCount, 0);
  EXPECT_EQ(live.form.ExchangeState, esRead);
  EXPECT_EQ(asked.stats().rejected, 1);  // the empty password is refused
  asked.stop();
}
