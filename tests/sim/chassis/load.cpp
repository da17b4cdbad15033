// chassis-sim-load: drives simulated chassis with keep-alive libcurl clients (one
// connection per chassis, the station's request mix) and prints the rate reached, the
// latency and the CPU time the simulator used.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <queue>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "chassis_sim/simulator.h"
#include "text/cp1251.h"

using namespace chassis_sim;
using Clock = std::chrono::steady_clock;

namespace {

// Measures a set of simulated chassis under load, started in this process or already running
// elsewhere. main turns the chassis into base URLs, deals them out to client threads, and each
// thread runs drive (libcurl) or drive_raw (sockets and epoll) until a common end time. Both walk
// a chassis through a login and then a repeating cycle of commands, and go back to the login after
// a failure. Each thread writes to its own Result, which main merges only after joining, so no
// lock is needed. The simulator's request and CPU counters are read after a warm-up second and
// again after the join, and the printed rates come from the differences.
const char kUsage[] =
    "usage: chassis-sim-load [options]\n"
    "  --chassis N        chassis to drive (default 2000)\n"
    "  --rate R           requests per second per chassis, 0 = as fast as possible (default 2)\n"
    "  --seconds S        length of the measurement (default 10)\n"
    "  --threads T        client threads, each with a curl multi handle (default 4)\n"
    "  --sim-threads W    simulator worker threads (default 2)\n"
    "  --base ADDR        first chassis address (default 127.0.90.1)\n"
    "  --port P           chassis port (default 0 = a free port each; in-process only)\n"
    "  --external PID     drive an already running chassis-sim (its --base, --count and\n"
    "                     --port must match) and read its CPU time from /proc/PID\n"
    "  --client K         curl (libcurl multi, the default) or raw (plain sockets + epoll)\n";

// What one client thread has counted. Logins count in done but add no entry to latency_ms, and
// only the first failure keeps its text.
struct Result {
  uint64_t done = 0, failed = 0;
  std::string first_failure;
  std::vector<double> latency_ms;
};

// One chassis as the curl client sees it. main copies these into the groups while h is still null;
// once drive has run its setup, libcurl holds pointers to the Handle and its body, so the vector
// must not be resized until the handles are cleaned up.
struct Handle {
  CURL* h = nullptr;
  std::string base;
  int step = 0;  // 0 = login, then the cycle
  Clock::time_point due, sent;
  bool busy = false;
  std::string body;
};

size_t sink(char* p, size_t n, size_t m, void* ud) {
  static_cast<std::string*>(ud)->append(p, n * m);
  return n * m;
}

// Builds the four commands of the cycle: board, alarms, snmpget, portstat. The snmpget asks for 36
// OIDs: 2 slots x 6, such as ".4.2.5.0", then 8 x 3 for slot 4, such as ".4.4.5.1.1.0". The second
// loop can put a comma before each entry because the first has already filled the list.
std::vector<std::string> cycle_urls() {
  std::string varlist;
  for (int slot : {2, 3})
    for (const char* oid : {".5.0", ".6.0", ".7.0", ".9.0", ".10.0", ".11.0"})
      varlist += std::string(varlist.empty() ? "" : ",") + "\".4." + std::to_string(slot) + oid + "\"";
  for (int n = 1; n <= 8; ++n)
    for (const char* part : {".5.", ".6.", ".8."})
      varlist += ",\".4.4" + std::string(part) + std::to_string(n) + ".1.0\"";
  return {plat::Url_Encode("/api.php?json={\"cmd\":\"board\"}"), plat::Url_Encode("/api.php?json={\"cmd\":\"alarms\"}"),
          plat::Url_Encode("/api.php?json={\"cmd\":\"snmpget\",\"strings2data\":true,\"varlist\":[" + varlist + "]}"),
          plat::Url_Encode("/api.php?json={\"cmd\":\"portstat\"}")};
}

// Runs one thread's chassis over a single multi handle. Each pass starts the requests that are
// due, lets libcurl move data, books the finished transfers and sleeps until something is due or a
// socket is active. A Handle has at most one request in flight, so a slow chassis lowers its own
// rate instead of piling up requests.
void drive(std::vector<Handle>& hs, double rate, Clock::time_point start, Clock::time_point end, Result& res) {
  static const std::vector<std::string> urls = cycle_urls();
  static const std::string login = plat::Url_Encode("/login.php?json={\"cmd\":\"login\",\"login\":\"admin\",\"password\":\"\"}");
  CURLM* multi = curl_multi_init();
  // Finished handles leave the multi between requests, and their idle connections stay in its
  // cache. The limit is set from the number of chassis so that these connections are not evicted
  // and reopened: 500 handles give 1016.
  curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, long(hs.size() * 2 + 16));
  const auto period = rate > 0 ? std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate))
                               : Clock::duration::zero();
  for (std::size_t i = 0; i < hs.size(); ++i) {
    Handle& h = hs[i];
    h.h = curl_easy_init();
    // An empty file name switches on the cookie engine without reading a file. The cookie set by
    // the login then goes out with the later commands of this handle.
    curl_easy_setopt(h.h, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(h.h, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(h.h, CURLOPT_WRITEFUNCTION, sink);
    curl_easy_setopt(h.h, CURLOPT_WRITEDATA, &h.body);
    curl_easy_setopt(h.h, CURLOPT_PRIVATE, &h);
    // Spread the first requests over one period.
    h.due = start + (rate > 0 ? std::chrono::duration_cast<Clock::duration>(period * double(i) / double(hs.size()))
                              : Clock::duration::zero());
  }
  int running = 0;
  while (true) {
    const auto now = Clock::now();
    if (now >= end) break;
    auto next = end;
    for (Handle& h : hs) {
      if (h.busy) continue;
      if (h.due <= now) {
        // Step 0 logs in; steps 1 to 4 take urls[0] to urls[3], and step 5 is urls[0] again.
        const std::string& path = h.step == 0 ? login : urls[std::size_t(h.step - 1) % urls.size()];
        const std::string url = h.base + path;
        curl_easy_setopt(h.h, CURLOPT_URL, url.c_str());
        h.body.clear();
        h.sent = now;
        h.busy = true;
        curl_multi_add_handle(multi, h.h);
      } else {
        next = std::min(next, h.due);
      }
    }
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
      if (m->msg != CURLMSG_DONE) continue;
      Handle* h = nullptr;
      curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &h);
      curl_multi_remove_handle(multi, h->h);
      const auto t = Clock::now();
      h->busy = false;
      if (m->data.result == CURLE_OK && !h->body.empty() && h->body[0] == '{') {
        ++res.done;
        if (h->step > 0) res.latency_ms.push_back(std::chrono::duration<double, std::milli>(t - h->sent).count());
        ++h->step;
      } else {
        if (res.first_failure.empty())
          res.first_failure = m->data.result != CURLE_OK ? curl_easy_strerror(m->data.result) : h->body.substr(0, 80);
        ++res.failed;
        h->step = 0;
      }
      // Keeps to the schedule, but lets a chassis fall at most one period behind. At rate 2, a
      // request due at 1000 ms and answered at 1040 gives max(1500, 540) = 1500. Answered at 4000
      // it gives 3500, so the next goes out at once without a burst for all the missed ones. At
      // rate 0 the next request is due immediately.
      h->due = rate > 0 ? std::max(h->due + period, t - period) : t;
    }
    // Rounded up, so that the loop does not wake a fraction of a millisecond early and spin. Due
    // times set in the loop above are not yet in next; the 50 ms cap bounds how long they can
    // wait.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
    curl_multi_poll(multi, nullptr, 0, int(std::clamp<long>(long(wait), 0, 50)), nullptr);
  }
  for (Handle& h : hs) {
    // A handle must leave the multi before it is cleaned up. Requests cut off here by the end time
    // count neither as done nor as failed.
    if (h.busy) curl_multi_remove_handle(multi, h.h);
    curl_easy_cleanup(h.h);
  }
  curl_multi_cleanup(multi);
}

// The same request mix over plain non-blocking sockets and one epoll loop per thread:
// the client costs next to nothing, so the simulator's own limit shows.
struct RawConn {
  int fd = -1;
  std::string addr;
  int port = 80;
  std::string cookie, in, out;
  std::size_t out_off = 0;
  int step = 0;
  bool busy = false;
  Clock::time_point due, sent;
};

// Starts a non-blocking connect and registers the socket with epoll. index must be the position of
// c in the caller's vector, since events carry it back to find the connection. EINPROGRESS is the
// normal result; the completed connect shows up later as EPOLLOUT.
bool raw_open(RawConn& c, int ep, std::size_t index) {
  c.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(uint16_t(c.port));
  ::inet_pton(AF_INET, c.addr.c_str(), &sa.sin_addr);
  if (::connect(c.fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 && errno != EINPROGRESS) {
    ::close(c.fd);
    c.fd = -1;
    return false;
  }
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLOUT;
  ev.data.u64 = index;
  ::epoll_ctl(ep, EPOLL_CTL_ADD, c.fd, &ev);
  return true;
}

// Same schedule and cycle as drive, but due times sit in a heap, so a pass touches only the
// connections that are due or have events instead of scanning them all.
void drive_raw(std::vector<RawConn>& cs, double rate, Clock::time_point start, Clock::time_point end, Result& res) {
  static const std::vector<std::string> urls = cycle_urls();
  static const std::string login = plat::Url_Encode("/login.php?json={\"cmd\":\"login\",\"login\":\"admin\",\"password\":\"\"}");
  const int ep = ::epoll_create1(EPOLL_CLOEXEC);
  const auto period = rate > 0 ? std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate))
                               : Clock::duration::zero();
  using Due = std::pair<Clock::time_point, std::size_t>;
  // std::greater puts the earliest due time on top.
  std::priority_queue<Due, std::vector<Due>, std::greater<Due>> queue;
  for (std::size_t i = 0; i < cs.size(); ++i) {
    cs[i].due = start + (rate > 0 ? std::chrono::duration_cast<Clock::duration>(period * double(i) / double(cs.size()))
                                  : Clock::duration::zero());
    queue.emplace(cs[i].due, i);
    raw_open(cs[i], ep, i);
  }
  // Counts the failure and starts the connection afresh. Only address and port survive, so cookie,
  // buffers and step are reset and the next request is a login. The old descriptor is closed
  // before c is overwritten, which would lose it. The 100 ms pause keeps a refusing chassis from
  // causing a tight loop of reconnects.
  auto fail = [&](RawConn& c, std::size_t i, const char* why) {
    if (res.first_failure.empty()) res.first_failure = why;
    ++res.failed;
    if (c.fd >= 0) ::close(c.fd);
    RawConn fresh;
    fresh.addr = c.addr;
    fresh.port = c.port;
    c = std::move(fresh);
    c.due = Clock::now() + std::chrono::milliseconds(100);
    queue.emplace(c.due, i);
    raw_open(c, ep, i);
  };
  // Sends as much as the socket takes and remembers the position in out_off. A request that falls
  // due before the connect completes stays in out and is sent at the first EPOLLOUT.
  auto flush = [&](RawConn& c) {
    while (c.out_off < c.out.size()) {
      const ssize_t n = ::send(c.fd, c.out.data() + c.out_off, c.out.size() - c.out_off, MSG_NOSIGNAL);
      if (n <= 0) return;
      c.out_off += std::size_t(n);
    }
  };
  epoll_event evs[256];
  while (Clock::now() < end) {
    auto now = Clock::now();
    while (!queue.empty() && queue.top().first <= now) {
      const std::size_t i = queue.top().second;
      queue.pop();
      RawConn& c = cs[i];
      if (c.busy || c.fd < 0) continue;
      const std::string& path = c.step == 0 ? login : urls[std::size_t(c.step - 1) % urls.size()];
      c.out = "GET " + path + " HTTP/1.1\r\nHost: " + c.addr + "\r\n" +
              (c.cookie.empty() ? std::string() : "Cookie: " + c.cookie + "\r\n") + "\r\n";
      c.out_off = 0;
      c.busy = true;
      c.sent = now;
      flush(c);
    }
    int wait = 50;
    if (!queue.empty())
      wait = int(std::clamp<long>(long(std::chrono::ceil<std::chrono::milliseconds>(queue.top().first - now).count()), 0, 50));
    const int n = ::epoll_wait(ep, evs, 256, wait);
    for (int k = 0; k < n; ++k) {
      const std::size_t i = std::size_t(evs[k].data.u64);
      RawConn& c = cs[i];
      if (c.fd < 0) continue;
      if (evs[k].events & EPOLLOUT) {
        flush(c);
        if (c.out_off == c.out.size()) {
          // Epoll is level-triggered here and a connected socket is nearly always writable.
          // Without dropping EPOLLOUT, epoll_wait would return at once on every pass.
          epoll_event ev{};
          ev.events = EPOLLIN;
          ev.data.u64 = i;
          ::epoll_ctl(ep, EPOLL_CTL_MOD, c.fd, &ev);
        }
      }
      // EPOLLHUP and EPOLLERR arrive without being asked for. They go on to recv, whose 0 or error
      // then leads to fail.
      if (!(evs[k].events & (EPOLLIN | EPOLLHUP | EPOLLERR))) continue;
      char buf[65536];
      ssize_t got = ::recv(c.fd, buf, sizeof buf, 0);
      if (got <= 0) {
        if (got < 0 && errno == EAGAIN) continue;
        fail(c, i, "connection closed");
        continue;
      }
      c.in.append(buf, std::size_t(got));
      // An answer may arrive in pieces. Until the header and the full body are in c.in, the code
      // just waits for the next event and parses again from the start.
      const std::size_t he = c.in.find("\r\n\r\n");
      if (he == std::string::npos) continue;
      const std::size_t cl = c.in.find("Content-Length: ");
      // A match beyond the header's end belongs to the body and does not count.
      if (cl == std::string::npos || cl > he) {
        fail(c, i, "no Content-Length");
        continue;
      }
      const std::size_t len = std::stoul(c.in.substr(cl + 16));
      // With the blank line found at 100 and a length of 50, the answer is complete at 154 bytes.
      if (c.in.size() < he + 4 + len) continue;
      const std::size_t sc = c.in.find("Set-Cookie: ");
      // Keeps the part up to the first semicolon: with "Set-Cookie: sid=abc; Path=/" at 40, the
      // value starts at 52, the semicolon is at 59, and 59 - 40 - 12 = 7 characters remain.
      if (sc != std::string::npos && sc < he) c.cookie = c.in.substr(sc + 12, c.in.find(';', sc) - sc - 12);
      // Must be worked out before the erase below, which shifts the offsets. An answer that begins
      // with an "error" member is a failure too, so a lost session leads through fail to a new
      // login.
      const bool ok = len > 0 && c.in[he + 4] == '{' && c.in.compare(he + 4, 9, "{\"error\":") != 0;
      c.in.erase(0, he + 4 + len);
      c.busy = false;
      const auto t = Clock::now();
      if (!ok) {
        fail(c, i, "answer not a JSON command answer");
        continue;
      }
      ++res.done;
      if (c.step > 0) res.latency_ms.push_back(std::chrono::duration<double, std::milli>(t - c.sent).count());
      ++c.step;
      c.due = rate > 0 ? std::max(c.due + period, t - period) : t;
      queue.emplace(c.due, i);
    }
  }
  for (RawConn& c : cs)
    if (c.fd >= 0) ::close(c.fd);
  ::close(ep);
}

// Reads user plus system time of another process from its stat line, or 0 when that cannot be
// read. The process name in parentheses may itself contain spaces or parentheses, so parsing
// starts after the last one, at field 3; fields 14 and 15 are the times in clock ticks.
double process_cpu_seconds(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 2));
  std::string f;
  double utime = 0, stime = 0;
  for (int k = 3; k <= 15 && rest >> f; ++k) {
    if (k == 14) utime = std::stod(f);
    if (k == 15) stime = std::stod(f);
  }
  return (utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Covers every thread of this process, hence the simulator's workers too when it runs in-process.
double self_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  long chassis = 2000, threads = 4, sim_threads = 2, port = 0, external = 0;
  double rate = 2, seconds = 10;
  std::string base = "127.0.90.1", client = "curl";
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    // Each option takes a value, so a last argument without one is an error. "--help" is let
    // through only to reach the usage text in the final else.
    if (k + 1 >= argc && a != "--help") {
      std::fputs(kUsage, stderr);
      return 2;
    }
    if (a == "--chassis") chassis = std::atol(argv[++k]);
    else if (a == "--rate") rate = std::atof(argv[++k]);
    else if (a == "--seconds") seconds = std::atof(argv[++k]);
    else if (a == "--threads") threads = std::atol(argv[++k]);
    else if (a == "--sim-threads") sim_threads = std::atol(argv[++k]);
    else if (a == "--base") base = argv[++k];
    else if (a == "--port") port = std::atol(argv[++k]);
    else if (a == "--external") external = std::atol(argv[++k]);
    else if (a == "--client") client = argv[++k];
    else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  // atol and atof turn text that is not a number into 0, so "--chassis abc" is refused here, while
  // "--rate abc" means as fast as possible.
  if (chassis < 1 || threads < 1 || seconds <= 0 || rate < 0 || (client != "curl" && client != "raw")) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // Done before any thread exists, as global initialisation is not thread-safe in every libcurl
  // build.
  curl_global_init(CURL_GLOBAL_DEFAULT);

  std::unique_ptr<Simulator> sim;
  std::vector<std::string> bases;
  if (!external) {
    Scenario s;
    s.server.port = int(port);
    s.server.threads = int(sim_threads);
    // Turns off the in-memory request log, so that its cost does not enter the measurement.
    s.server.log_capacity = 0;
    ChassisState tmpl;
    tmpl.boards = full_board_set();
    s.chassis = Scenario::clone(tmpl, base, int(chassis));
    sim = std::make_unique<Simulator>(s);
    std::string err;
    if (!sim->start(&err)) {
      std::fprintf(stderr, "chassis-sim-load: %s\n", err.c_str());
      return 1;
    }
    for (int i = 0; i < sim->size(); ++i) bases.push_back(sim->url(i));
  } else {
    // Cloned only for the addresses, so that the same octets are skipped as in a simulator that
    // clones its chassis from the same base.
    ChassisState tmpl;
    for (const ChassisState& c : Scenario::clone(tmpl, base, int(chassis)))
      bases.push_back("http://" + c.address + (port && port != 80 ? ":" + std::to_string(port) : ""));
  }

  std::vector<std::vector<Handle>> groups(static_cast<std::size_t>(threads));
  std::vector<std::vector<RawConn>> raw_groups(static_cast<std::size_t>(threads));
  for (std::size_t i = 0; i < bases.size(); ++i) {
    Handle h;
    h.base = bases[i];
    // Dealt out in turn: 2000 chassis on 4 threads give 500 each. Both kinds of client are
    // prepared, and the threads use the one asked for.
    groups[i % std::size_t(threads)].push_back(h);
    RawConn c;
    const std::string hostport = bases[i].substr(7);
    const std::size_t colon = hostport.find(':');
    c.addr = hostport.substr(0, colon);
    c.port = colon == std::string::npos ? 80 : std::stoi(hostport.substr(colon + 1));
    raw_groups[i % std::size_t(threads)].push_back(c);
  }
  std::vector<Result> results(groups.size());
  // A warm-up second (logins, first connections), then the measured span.
  const auto start = Clock::now();
  const auto measure_from = start + std::chrono::seconds(1);
  const auto end = measure_from + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::vector<std::thread> ts;
  for (std::size_t t = 0; t < groups.size(); ++t)
    ts.emplace_back([&, t] {
      if (client == "raw")
        drive_raw(raw_groups[t], rate, start, end, results[t]);
      else
        drive(groups[t], rate, start, end, results[t]);
    });

  std::this_thread::sleep_until(measure_from);
  uint64_t done0 = 0;
  // Counting is done by the clients; the snapshot at the start of the span comes from the
  // simulator's own request counters when in-process.
  auto sim_requests = [&] {
    uint64_t n = 0;
    if (sim)
      for (int i = 0; i < sim->size(); ++i) n += sim->stats(i).requests;
    return n;
  };
  done0 = sim_requests();
  const double cpu0 = sim ? sim->cpu_seconds() : process_cpu_seconds(external);
  const double self0 = self_cpu_seconds();
  for (auto& th : ts) th.join();
  // Taken after the join, so it includes the time the threads needed to finish and is slightly
  // longer than the seconds asked for.
  const double span = std::chrono::duration<double>(Clock::now() - measure_from).count();
  const double cpu1 = sim ? sim->cpu_seconds() : process_cpu_seconds(external);
  const double self1 = self_cpu_seconds();
  const uint64_t done1 = sim_requests();

  Result all;
  for (auto& r : results) {
    all.done += r.done;
    all.failed += r.failed;
    if (all.first_failure.empty()) all.first_failure = r.first_failure;
    all.latency_ms.insert(all.latency_ms.end(), r.latency_ms.begin(), r.latency_ms.end());
  }
  std::sort(all.latency_ms.begin(), all.latency_ms.end());
  auto pct = [&](double p) {
    // Takes the sample at the truncated position of the sorted list: for 1000 samples p99 is 0.99
    // x 999 = 989.01, so index 989.
    return all.latency_ms.empty() ? 0.0 : all.latency_ms[std::size_t(p * double(all.latency_ms.size() - 1))];
  };
  const double sim_cpu = cpu1 - cpu0;
  // In-process, the simulator's counters cover just the span. The clients' own totals also include
  // the warm-up, so for an external simulator they are divided by one second more: 44000 done over
  // a 10 s span is 4000 a second.
  const double served = sim ? double(done1 - done0) / span : double(all.done) / (span + 1.0);
  std::printf("chassis            %ld (%s, %ld %s client threads, %ld simulator threads)\n", chassis,
              external ? "external" : "in-process", threads, client.c_str(), sim_threads);
  std::printf("asked rate         %s\n", rate > 0 ? (std::to_string(rate * double(chassis)) + " requests/s").c_str() : "as fast as possible");
  std::printf("served             %.0f requests/s over %.1f s\n", served, span);
  std::printf("failed             %llu%s%s\n", static_cast<unsigned long long>(all.failed),
              all.failed ? ", first: " : "", all.first_failure.c_str());
  std::printf("latency            p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", pct(0.5), pct(0.99), pct(1.0));
  // CPU time is set against the requests served in the span: 2 s at 4000 a second over 10 s is 20
  // % of a core and 50 us a request.
  std::printf("simulator CPU      %.2f s = %.1f %% of one core (%.1f us a request)\n", sim_cpu, 100.0 * sim_cpu / span,
              served > 0 ? 1e6 * sim_cpu / (served * span) : 0.0);
  std::printf("process CPU        %.2f s (clients%s)\n", self1 - self0, sim ? " and simulator" : "");
  if (sim) sim->stop();
  curl_global_cleanup();
  // A single failed request, even during the warm-up, makes the exit status 1.
  return all.failed == 0 ? 0 : 1;
}
