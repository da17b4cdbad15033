/*
 * Exercises UdpSocket over real loopback sockets. A test opens sockets on port 0, so that the
 * system picks a free port, starts a reader with a handler, and sends to it from a second socket.
 * The handler runs beside the test body, so results cross through Inbox or an atomic counter and
 * the test waits for them. stop() ends the reader but keeps the socket open; close() ends both.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "net/udp_socket.h"

using namespace plat;
using namespace std::chrono_literals;

namespace {

struct Inbox {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<UdpDatagram> got;
  void push(UdpDatagram d) {
    std::lock_guard lk(mu);
    got.push_back(std::move(d));
    cv.notify_all();
  }
  // Waits for at least n datagrams. The predicate is checked before sleeping, so a push that came
  // earlier is not missed.
  bool wait_for(std::size_t n, std::chrono::milliseconds t = 2000ms) {
    std::unique_lock lk(mu);
    return cv.wait_for(lk, t, [&] { return got.size() >= n; });
  }
};

}  // namespace

TEST(UdpSocket, DeliversEveryDatagramWithItsSender) {
  UdpSocket a, b;
  std::string err;
  ASSERT_TRUE(a.open("127.0.0.1", 0, {}, &err)) << err;
  ASSERT_TRUE(b.open("127.0.0.1", 0, {}, &err)) << err;
  EXPECT_NE(a.local_port(), 0);
  EXPECT_EQ(a.local_ip(), "127.0.0.1");
  Inbox inbox;
  ASSERT_TRUE(a.start([&](UdpDatagram d) { inbox.push(std::move(d)); }));
  EXPECT_FALSE(a.start([](UdpDatagram) {}));  // one reader only

  // The explicit length keeps the leading zero byte; without it the string would end there and be
  // empty.
  const std::string binary("\x00\x01\xFF\x80", 4);
  ASSERT_TRUE(b.send_to("127.0.0.1", a.local_port(), binary, &err)) << err;
  // Below the 65507 bytes that one IPv4 UDP datagram can carry, so it must arrive whole.
  ASSERT_TRUE(b.send_to("127.0.0.1", a.local_port(), std::string(65000, 'x'), &err)) << err;
  // An empty datagram is valid in UDP: it must reach the handler and be counted, not be taken for
  // an end of stream.
  ASSERT_TRUE(b.send_to("127.0.0.1", a.local_port(), "", &err)) << err;
  ASSERT_TRUE(inbox.wait_for(3));
  EXPECT_EQ(inbox.got[0].data, binary);
  EXPECT_EQ(inbox.got[0].from_ip, "127.0.0.1");
  EXPECT_EQ(inbox.got[0].from_port, b.local_port());
  EXPECT_EQ(inbox.got[1].data.size(), 65000u);
  EXPECT_TRUE(inbox.got[2].data.empty());
  EXPECT_EQ(a.received_count(), 3u);
}

TEST(UdpSocket, RefusesWhatItCannotDo) {
  UdpSocket a, b;
  std::string err;
  EXPECT_FALSE(a.open("localhost", 0, {}, &err));
  EXPECT_FALSE(a.send_to("127.0.0.1", 9, "x", &err));  // not open
  ASSERT_TRUE(a.open("127.0.0.1", 0, {}, &err));
  EXPECT_FALSE(b.open("127.0.0.1", a.local_port(), {}, &err));  // the port is taken
  EXPECT_FALSE(err.empty());
  // inet_aton would accept this short form, so the refusal shows that four parts are required.
  EXPECT_FALSE(a.send_to("1.2.3", 9, "x", &err));
  // broadcast needs the option
  EXPECT_FALSE(a.send_to("127.255.255.255", 9, "x", &err));
  UdpOptions o;
  o.broadcast = true;
  ASSERT_TRUE(b.open("127.0.0.1", 0, o, &err));
  EXPECT_TRUE(b.send_to("127.255.255.255", 9, "x", &err)) << err;
}

TEST(UdpSocket, BroadcastReachesEveryListener) {
  UdpOptions listen;
  listen.reuse_addr = true;
  UdpSocket l1, l2, sender;
  std::string err;
  ASSERT_TRUE(l1.open("127.255.255.255", 0, listen, &err)) << err;
  const uint16_t port = l1.local_port();
  // Both listeners need reuse_addr to share one address and port.
  ASSERT_TRUE(l2.open("127.255.255.255", port, listen, &err)) << err;
  Inbox i1, i2;
  l1.start([&](UdpDatagram d) { i1.push(std::move(d)); });
  l2.start([&](UdpDatagram d) { i2.push(std::move(d)); });
  UdpOptions o;
  o.broadcast = true;
  ASSERT_TRUE(sender.open("127.0.0.1", 0, o, &err));
  ASSERT_TRUE(sender.send_to("127.255.255.255", port, "hello", &err)) << err;
  ASSERT_TRUE(i1.wait_for(1));
  ASSERT_TRUE(i2.wait_for(1));
  EXPECT_EQ(i2.got[0].data, "hello");
}

TEST(UdpSocket, StopIsQuickAndClean) {
  UdpSocket a;
  ASSERT_TRUE(a.open("127.0.0.1", 0));
  a.start([](UdpDatagram) {});
  EXPECT_TRUE(a.running());
  const auto t0 = std::chrono::steady_clock::now();
  a.stop();
  // No datagram is on its way, so stop() has to wake an idle reader.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 500ms);
  EXPECT_FALSE(a.running());
  EXPECT_TRUE(a.is_open());  // stop keeps the socket
  // and the reader can start again
  Inbox inbox;
  ASSERT_TRUE(a.start([&](UdpDatagram d) { inbox.push(std::move(d)); }));
  UdpSocket b;
  ASSERT_TRUE(b.open("127.0.0.1", 0));
  b.send_to("127.0.0.1", a.local_port(), "again");
  EXPECT_TRUE(inbox.wait_for(1));
  a.close();
  EXPECT_FALSE(a.is_open());
}

TEST(UdpSocket, StopFromTheHandlerAndThrowingHandlers) {
  UdpSocket a, b;
  ASSERT_TRUE(a.open("127.0.0.1", 0));
  ASSERT_TRUE(b.open("127.0.0.1", 0));
  std::atomic<int> calls{0};
  a.start([&](UdpDatagram d) {
    ++calls;
    // Leaving the thread function with an exception would end the whole program, so the reader has
    // to catch it.
    if (d.data == "throw") throw std::runtime_error("handler failed");
    // A thread cannot join itself, so the join is left to close().
    if (d.data == "stop") a.stop();
  });
  b.send_to("127.0.0.1", a.local_port(), "throw");
  b.send_to("127.0.0.1", a.local_port(), "stop");
  for (int i = 0; i < 200 && calls < 2; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(calls.load(), 2);  // the reader lived through the exception
  a.close();                   // joins the reader that stopped itself
  EXPECT_FALSE(a.running());
}
