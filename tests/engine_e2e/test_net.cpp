// The network layer of the poll threads: the HTTP client, the ICMP echo with its name
// lookup, and network presence, inside the test's own network namespace.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "http_stub.h"
#include "net/http_client.h"
#include "net/icmp_echo.h"
#include "net/net_presence.h"
#include "net/resolve.h"
#include "http_api.h"
#include "poll_threads.h"
#include "private_net.h"

using namespace polltest;
using Clock = std::chrono::steady_clock;

// Checks the HTTP client, the ping and the network presence test over real sockets. The HTTP tests
// talk to small stub servers: a lambda picks each answer, and the stub's recorded heads and
// request counts show what the client sent. The other tests depend on the routes, ping setting and
// interfaces of a private namespace and skip without one. Time limits are measured on a steady
// clock, with slack over the nominal values.
extern char** environ;

namespace {

long MsSince(Clock::time_point t0) {
  return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
}

// Gives the tests the same user agent as the chassis client; the other settings keep their
// defaults unless a test changes them.
plat::HttpOptions Options() {
  plat::HttpOptions o;
  o.user_agent = API_USER_AGENT;
  return o;
}

TEST(HttpClient, AnswersAndSessionCookies) {
  HttpStub stub([](const std::string& target) {
    // A prefix match, because the query string follows the path in the target.
    if (target.rfind("/login.php", 0) == 0)
      return StubAnswer{StubAnswer::Raw,
                        "HTTP/1.1 200 OK\r\nSet-Cookie: PHPSESSID=abc123; path=/\r\nContent-Length: 2\r\n\r\n{}"};
    if (target == "/missing") return StubAnswer{StubAnswer::Raw, "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope"};
    return StubAnswer{StubAnswer::Body, "{\"cmd\":\"board\"}"};
  });
  // The same client makes all three requests, since the session cookie lives in the client and not
  // in the stub.
  plat::HttpClient c(Options());
  auto r = c.get(stub.url("/login.php?json=%7B%7D"));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.body, "{}");
  r = c.get(stub.url("/api.php?json=%7B%22cmd%22:%22board%22%7D"));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.body, "{\"cmd\":\"board\"}");
  r = c.get(stub.url("/missing"));
  EXPECT_TRUE(r.ok) << "any status is an answer";
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body, "nope");

  // The heads are in request order: login, board, missing page.
  const auto heads = stub.heads();
  ASSERT_EQ(heads.size(), 3u);
  EXPECT_NE(heads[0].find("User-Agent: Opera/9.80 (Windows NT 6.1; U; ru) Presto/2.10.289 Version/12.00"),
            std::string::npos)
      << heads[0];
  // The cookie is handed out only in the answer to this request, so it cannot be in its head.
  EXPECT_EQ(heads[0].find("Cookie:"), std::string::npos);
  EXPECT_NE(heads[1].find("Cookie: PHPSESSID=abc123"), std::string::npos) << "the session cookie goes back";
  EXPECT_NE(heads[1].find("HTTP/1.1"), std::string::npos);

  // A fresh client has no session.
  plat::HttpClient other(Options());
  ASSERT_TRUE(other.get(stub.url("/api.php")).ok);
  EXPECT_EQ(stub.heads().back().find("Cookie:"), std::string::npos);
}

TEST(HttpClient, NoRedirectsNoOtherProtocolsNoProxyFromTheEnvironment) {
  // The two stubs answer with different bodies, so the body alone tells which way the request
  // went.
  HttpStub target([](const std::string&) { return StubAnswer{StubAnswer::Body, "direct"}; });
  HttpStub proxy([](const std::string&) { return StubAnswer{StubAnswer::Body, "via proxy"}; });
  ::setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
  ::setenv("HTTP_PROXY", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
  // Created while the variables are set, and used before they are removed, so they would be
  // noticed whether read at creation or at the request.
  plat::HttpClient c(Options());
  auto r = c.get(target.url("/x"));
  ::unsetenv("http_proxy");
  ::unsetenv("HTTP_PROXY");
  // The variables are already removed here, so an early return from a failed ASSERT does not leave
  // them to later tests.
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.body, "direct");
  EXPECT_EQ(proxy.requests(), 0);

  HttpStub redirect([&](const std::string&) {
    return StubAnswer{StubAnswer::Raw, "HTTP/1.1 302 Found\r\nLocation: " + target.url("/moved") +
                                           "\r\nContent-Length: 0\r\n\r\n"};
  });
  r = c.get(redirect.url("/"));
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.status, 302);
  // The one request is the earlier fetch of /x; following the redirect would have made it two.
  EXPECT_EQ(target.requests(), 1) << "the redirect is not followed";

  // The password file exists on any ordinary Linux system, so a client that accepted file URLs
  // would succeed on the first of these.
  for (const char* url : {"file:///etc/passwd", "https://127.0.0.1/", "ftp://127.0.0.1/"}) {
    r = c.get(url);
    EXPECT_FALSE(r.ok) << url;
  }
}

TEST(HttpClient, EveryExchangeIsBoundedInTime) {
  HttpStub silent([](const std::string&) { return StubAnswer{StubAnswer::Silent, ""}; });
  plat::HttpOptions o = Options();
  o.timeout_ms = 1500;
  plat::HttpClient c(o);
  auto t0 = Clock::now();
  auto r = c.get(silent.url("/"));
  EXPECT_FALSE(r.ok);
  // The lower bound shows that the timeout ended the exchange and not an early connection error;
  // 100 ms of slack allows for rounding.
  EXPECT_GE(MsSince(t0), 1400);
  EXPECT_LT(MsSince(t0), 4000);

  // Asked to stop, a waiting exchange ends within about a second.
  std::atomic<bool> stop{false};
  o.timeout_ms = 10000;
  // The client watches this flag through a pointer, so the flag must outlive the exchange.
  o.abort = &stop;
  // With a 10 s timeout, an end within 2.5 s can only come from the flag, which is raised after
  // 200 ms.
  plat::HttpClient d(o);
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop = true;
  });
  t0 = Clock::now();
  r = d.get(silent.url("/"));
  // Joined before the checks, so the thread that refers to the local flag is over whatever they
  // find.
  stopper.join();
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.aborted);
  EXPECT_LT(MsSince(t0), 2500);

  // Nobody listening: an immediate failure.
  plat::HttpClient e(Options());
  t0 = Clock::now();
  r = e.get("http://127.0.0.1:1/");
  EXPECT_FALSE(r.ok);
  EXPECT_LT(MsSince(t0), 1000);
}

TEST(HttpClient, OverlongAnswerIsAFailedExchange) {
  // 300 KiB lies between the two limits tried below, 100 KiB and 1 MiB, so the same answer must
  // fail once and pass once.
  const std::string big(300 * 1024, 'x');
  HttpStub stub([&](const std::string&) { return StubAnswer{StubAnswer::Body, big}; });
  plat::HttpOptions o = Options();
  o.max_body = 100 * 1024;
  plat::HttpClient c(o);
  auto r = c.get(stub.url("/"));
  EXPECT_FALSE(r.ok);
  o.max_body = 1024 * 1024;
  plat::HttpClient d(o);
  r = d.get(stub.url("/"));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.body.size(), big.size());
}

// The chassis client cuts a huge answer at API_ANSWER_MAX and fails the exchange,
// while the largest real answer (an snmpget of a full request, about 15 KB) passes.
TEST(HttpClient, ChassisAnswersAreCutFarBelowSixteenMebibytes) {
  const plat::HttpOptions o = API_HttpOptions(nullptr);
  EXPECT_EQ(o.max_body, API_ANSWER_MAX);
  EXPECT_LE(API_ANSWER_MAX, std::size_t(1) << 20);
  EXPECT_EQ(o.user_agent, API_USER_AGENT);
  EXPECT_EQ(o.timeout_ms, 10000);

  // 3 MiB is above the 1 MiB that the limit was just shown not to exceed, so it has to be cut
  // whatever the exact limit is.
  const std::string huge(3u << 20, 'x');
  const std::string largest(64 * 1024, 'y');
  HttpStub stub([&](const std::string& target) {
    return StubAnswer{StubAnswer::Body, target == "/huge" ? huge : largest};
  });
  plat::HttpClient c(o);
  auto r = c.get(stub.url("/huge"));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "answer too long");
  // Reuses the client whose last answer was cut: nothing of that answer may show up in this one.
  r = c.get(stub.url("/ok"));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.body.size(), largest.size());
}

TEST(Pinger, EchoesOnTheLoopbackAndNamesThatResolveToNothing) {
  if (!e2e::private_network()) GTEST_SKIP() << "needs a network namespace of its own";
  EXPECT_TRUE(Pinger("127.0.0.1"));
  EXPECT_TRUE(Pinger("127.0.3.7"));
  EXPECT_TRUE(Pinger("localhost"));

  // No route: nothing answers and the answer is "no" at once.
  auto t0 = Clock::now();
  EXPECT_FALSE(Pinger("10.20.30.40"));
  EXPECT_LT(MsSince(t0), 1500);

  // A name the resolver cannot give an address for: no echo at all.
  uint32_t addr = 0;
  // A reserved name, an empty one, one with a space, and an address whose first number is over
  // 255.
  for (const char* host : {"no-such-node.invalid", "", "bad name", "300.1.1.1"}) {
    SCOPED_TRACE(host);
    EXPECT_FALSE(TranslateStringToTInAddr(host, addr));
    EXPECT_FALSE(Pinger(host));
  }
  ASSERT_TRUE(TranslateStringToTInAddr("10.0.0.5", addr));
  // The address comes back as a host-order number with the first octet on top: 10 is 0A and 5 is
  // 05.
  EXPECT_EQ(addr, 0x0A000005u);
}

TEST(Pinger, DatagramSocketWhereTheSystemAllowsItElseRaw) {
  if (!e2e::private_network()) GTEST_SKIP() << "needs a network namespace of its own";
  const char* range = "/proc/sys/net/ipv4/ping_group_range";
  std::string old;
  {
    std::ifstream in(range);
    std::getline(in, old);
  }
  auto set_range = [&](const std::string& v) {
    std::ofstream out(range);
    out << v;
    // The stream buffers the text, so only the flush shows whether the kernel took the new
    // setting.
    return bool(out.flush());
  };
  // This namespace's own setting: nobody may use ICMP datagram sockets.
  if (!set_range("1 0")) GTEST_SKIP() << "the namespace's ping setting cannot be changed here";
  // Starts as true so that the false expected below must have been written by the call.
  bool datagram = true;
  std::string err;
  const auto r = plat::icmp_echo(0x7F000001u, 1000, nullptr, &err, &datagram);
  if (r == plat::EchoResult::Error) GTEST_SKIP() << "no raw sockets here either: " << err;
  EXPECT_EQ(r, plat::EchoResult::Reply);
  EXPECT_FALSE(datagram);
  // Every group may: the datagram socket is taken.
  ASSERT_TRUE(set_range("0 2147483647"));
  EXPECT_EQ(plat::icmp_echo(0x7F000001u, 1000, nullptr, &err, &datagram), plat::EchoResult::Reply) << err;
  EXPECT_TRUE(datagram);
  EXPECT_TRUE(Pinger("127.0.0.5"));
  // Puts the old range back for the tests that follow in this process.
  set_range(old);
}

TEST(Pinger, EchoWaitEndsWhenAsked) {
  if (!e2e::private_network()) GTEST_SKIP() << "needs a network namespace of its own";
  // Already raised before the call, so the wait has to look at the flag itself and must not sit
  // out its 1000 ms.
  std::atomic<bool> stop{true};
  const auto t0 = Clock::now();
  // A thread that is ending does not wait for the reply.
  EXPECT_EQ(plat::icmp_echo(0x7F000001u, 1000, &stop), plat::EchoResult::Timeout);
  EXPECT_LT(MsSince(t0), 200);
}

// Runs a program found on the PATH and returns its exit code, or -1 if it could not be started or
// was ended by a signal. The child inherits this process's network namespace, so what it changes
// stays in there.
int RunTool(std::vector<std::string> args) {
  std::vector<char*> argv;
  // The pointers lead into args, which must stay unchanged until the spawn; the list has to end
  // with a null.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(NetworkPresence, NeedsAnInterfaceBesidesLoopbackUpWithAnAddress) {
  if (!e2e::private_network()) GTEST_SKIP() << "needs a network namespace of its own";
  EXPECT_FALSE(ShowNetworkStatus()) << "only the loopback is up";
  // A pair of virtual interfaces that exists only inside this namespace.
  if (RunTool({"ip", "link", "add", "owt0", "type", "veth", "peer", "name", "owt1"}) != 0)
    GTEST_SKIP() << "no virtual interfaces here";
  RunTool({"ip", "link", "set", "owt0", "up"});
  RunTool({"ip", "link", "set", "owt1", "up"});
  EXPECT_FALSE(ShowNetworkStatus()) << "up, but no IPv4 address";
  ASSERT_EQ(RunTool({"ip", "addr", "add", "10.77.0.1/24", "dev", "owt0"}), 0);
  // Gives the new address up to a second, 50 tries of 20 ms, to become visible.
  for (int i = 0; i < 50 && !ShowNetworkStatus(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(ShowNetworkStatus());
  RunTool({"ip", "link", "set", "owt0", "down"});
  EXPECT_FALSE(ShowNetworkStatus());
  // Deleting one end of a veth pair removes the other end too.
  RunTool({"ip", "link", "del", "owt0"});
}

}  // namespace
