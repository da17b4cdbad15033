/*
 * Probes the addresses of a range on several threads and reports hits on the main thread. Start
 * puts the range, the callbacks and the counters into one shared Run; each worker takes the next
 * index from it, probes that address and posts the verdict to the main queue. ScanProbe does an
 * echo, a TCP connect and a login request in that order and stops at the first that fails. Run has
 * two stop flags: the atomic one ends the workers, the plain one silences calls already posted.
 */
#include "ip_scan.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "http_api.h"
#include "net/http_client.h"
#include "net/icmp_echo.h"
#include "ini/ini_file.h"
#include "net/udp_socket.h"
#include "station_settings.h"
#include "text/cp1251.h"

TScanSettings LoadScanSettings() {
  TScanSettings s;
  plat::IniFile ini;
  if (!ini.load(ConfPath())) return s;
  s.login = ini.read_string("Scan", "Login", s.login);
  s.password = ini.read_string("Scan", "Password", s.password);
  return s;
}

std::string TScanRange::address(int octet) const {
  return std::to_string(net >> 24) + "." + std::to_string((net >> 16) & 0xFF) + "." +
         std::to_string((net >> 8) & 0xFF) + "." + std::to_string(octet);
}

TRangeCheck ParseScanRange(const std::string& from, const std::string& to, TScanRange& out) {
  uint32_t a = 0, b = 0;
  if (!plat::parse_ipv4(from, a) || !plat::parse_ipv4(to, b)) return TRangeCheck::Invalid;
  if ((a & 0xFFFFFF00u) != (b & 0xFFFFFF00u)) return TRangeCheck::Invalid;
  // The Invalid returns above leave out unchanged, but an Empty result fills it: last octets 20 to
  // 10 store first 20 and last 10, so count() is -9.
  out.net = a & 0xFFFFFF00u;
  out.first = int(a & 0xFF);
  out.last = int(b & 0xFF);
  return out.last < out.first ? TRangeCheck::Empty : TRangeCheck::Ok;
}

bool LoginAnswerIsChassis(const std::string& body) {
  // A lone "{" has length 1 and is refused; nothing after the first character is parsed.
  return !body.empty() && body[0] == '{' && plat::utf8_length(body) >= 2;
}

int sendCMD(const std::string& ip, const TScanSettings& s, const std::atomic<bool>* abort) {
  plat::HttpOptions o;
  o.connect_timeout_ms = s.connect_timeout_ms;
  o.timeout_ms = s.read_timeout_ms;
  o.keepalive_s = 0;
  o.user_agent = API_USER_AGENT;
  o.max_body = 1u << 20;
  o.abort = abort;
  plat::HttpClient client(o);
  const std::string host = s.port == 80 ? ip : ip + ":" + std::to_string(s.port);
  const plat::HttpResult r = client.get(API_URL_RAW(host, API_LOGIN_PATH(s.login, s.password)));
  return r.ok && LoginAnswerIsChassis(r.body) ? kProbeChassis : kProbeNotFound;
}

namespace {

// A TCP connection to addr:port within the timeout (checked in short slices so that
// abort ends it early).
bool TcpConnects(uint32_t addr, int port, int timeout_ms, const std::atomic<bool>* abort) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(uint16_t(port));
  sa.sin_addr.s_addr = htonl(addr);
  bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
  // A non-blocking connect normally reports EINPROGRESS, and the loop below then finds the
  // outcome; other errors are final.
  if (!ok && errno == EINPROGRESS) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!(abort && abort->load())) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{fd, POLLOUT, 0};
      // Waits at most 50 ms at a time so that an abort is noticed soon; with 20 ms left it waits
      // 20.
      const int n = ::poll(&p, 1, int(std::min<long long>(left.count(), 50)));
      if (n > 0) {
        int err = 0;
        socklen_t len = sizeof err;
        // poll only tells that the attempt has ended; SO_ERROR tells how, with 0 meaning
        // connected.
        ok = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
        break;
      }
      if (n < 0 && errno != EINTR) break;
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace

int ScanProbe(uint32_t addr, const TScanSettings& s, const std::atomic<bool>* abort) {
  if (plat::icmp_echo(addr, s.ping_timeout_ms, abort) != plat::EchoResult::Reply) return kProbeNotFound;
  if (abort && abort->load()) return kProbeNotFound;
  if (!TcpConnects(addr, s.port, s.connect_timeout_ms, abort)) return kProbeNotFound;
  if (abort && abort->load()) return kProbeNotFound;
  const std::string ip = std::to_string(addr >> 24) + "." + std::to_string((addr >> 16) & 0xFF) + "." +
                         std::to_string((addr >> 8) & 0xFF) + "." + std::to_string(addr & 0xFF);
  return sendCMD(ip, s, abort);
}

// ---------------------------------------------------------------------------------

// What the workers of one scan share. Events are touched on the main thread only.
struct TIpScanner::Run {
  TScanRange range;
  Events events;
  std::atomic<int> next{0};
  std::atomic<bool> abort{false};
  int left = 0;            // main thread: addresses not yet reported
  bool cancelled = false;  // main thread
};

TIpScanner::TIpScanner(plat::MainQueue& queue, TScanSettings settings, Probe probe)
    : queue_(queue), settings_(std::move(settings)), probe_(std::move(probe)) {
  if (!probe_) {
    const TScanSettings s = settings_;
    probe_ = [s](uint32_t addr, const std::atomic<bool>& abort) { return ScanProbe(addr, s, &abort); };
  }
}

TIpScanner::~TIpScanner() {
  // Cancel comes first so that the workers see abort; Join alone would wait for the whole range to
  // be probed.
  Cancel();
  Join();
}

void TIpScanner::Join() {
  for (std::thread& t : workers_)
    if (t.joinable()) t.join();
  workers_.clear();
}

void TIpScanner::Cancel() {
  if (!run_) return;
  run_->abort = true;
  run_->cancelled = true;
}

bool TIpScanner::busy() const { return run_ && !run_->cancelled && run_->left > 0; }

void TIpScanner::Start(const TScanRange& range, Events events) {
  // Calls of the old scan still in the queue hold their own Run, now marked cancelled, so they
  // cannot change the new scan's count.
  Cancel();
  Join();
  plat::http_global_init();
  auto run = std::make_shared<Run>();
  run->range = range;
  run->events = std::move(events);
  run->left = range.count();
  run_ = run;
  if (run->events.running) run->events.running(run->left);
  // Five addresses with a pool of 32 start five workers; max keeps at least one when either number
  // is below 1.
  const int workers = std::max(1, std::min(settings_.pool, range.count()));
  for (int w = 0; w < workers; ++w) {
    workers_.emplace_back([this, run] {
      for (;;) {
        // The atomic increment hands each index to one worker, so no address is probed twice.
        const int i = run->next.fetch_add(1);
        if (i >= run->range.count() || run->abort) return;
        const int octet = run->range.first + i;
        const int verdict = probe_(run->range.net | uint32_t(octet), run->abort);
        const std::string ip = run->range.address(octet);
        // The posted call captures run and not this, so it stays valid when it is executed after
        // the scanner is destroyed.
        queue_.post([run, verdict, ip] {
          if (run->cancelled) return;
          // Reported before the count drops, so a hit on the final address still comes before
          // finished.
          if (verdict == kProbeChassis && run->events.found) run->events.found(ip);
          --run->left;
          if (run->events.running) run->events.running(run->left);
          if (run->left == 0 && run->events.finished) run->events.finished();
        });
      }
    });
  }
}
