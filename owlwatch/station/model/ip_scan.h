// The address-range scan: which addresses of one /24 network answer like a KV-3U
// chassis. Each address gets a probe: an ICMP echo, a TCP connection to port 80 and the
// login request of the chassis' HTTP API with the scan's own login and password (never
// a node's); an address whose login answer is a JSON object counts as a chassis.
//
// Threads: TIpScanner runs the probes on a pool of at most TScanSettings::pool worker
// threads it owns; every probe has its connect and read timeouts. Results reach the
// main thread only through the main queue, as posted calls, and only while the scan
// has not been cancelled: a window that cancels its scan (closing, program exit) never
// hears from it again. The scanner's destructor cancels and joins its workers.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "main_queue.h"

struct TScanSettings {
  std::string login = "admin";  // the probe's login request
  std::string password;         // empty by default
  int ping_timeout_ms = 1000;
  int connect_timeout_ms = 1000;
  int read_timeout_ms = 2000;   // the whole HTTP exchange
  int pool = 32;                // probes at once
  int port = 80;
};

// The scan's settings from config.ini, section "[Scan]": "Login" (default "admin") and
// "Password" (default empty); the file is only read. A missing file or key gives the
// default.
TScanSettings LoadScanSettings();

// A range of one /24 network: net holds the first three octets (host byte order, the
// last octet 0); first..last are the fourth octets.
struct TScanRange {
  uint32_t net = 0;
  int first = 0, last = 0;
  int count() const { return last - first + 1; }
  std::string address(int octet) const;
};

enum class TRangeCheck { Ok, Invalid, Empty };
// Both texts must be IPv4 addresses of one /24 network (else Invalid, "Недопустимый
// диапазон"); a last address below the first gives Empty (nothing starts).
TRangeCheck ParseScanRange(const std::string& from, const std::string& to, TScanRange& out);

// The probe's verdicts: 1 not found, 2 a chassis answered.
constexpr int kProbeNotFound = 1, kProbeChassis = 2;
// The login answer counts as a chassis when, read as UTF-8, it has at least two
// characters and begins with "{".
bool LoginAnswerIsChassis(const std::string& body);
// sendCMD: the login request to ip:port; 1 or 2.
int sendCMD(const std::string& ip, const TScanSettings& s, const std::atomic<bool>* abort = nullptr);
// The whole probe of one address (host byte order): echo, TCP connect, login; 1 or 2.
int ScanProbe(uint32_t addr, const TScanSettings& s, const std::atomic<bool>* abort = nullptr);

class TIpScanner {
 public:
  struct Events {
    std::function<void(int running)> running;        // addresses not yet done
    std::function<void(const std::string& ip)> found;
    std::function<void()> finished;                  // after the last address
  };
  // probe may stand in for ScanProbe (tests); it must honour abort.
  using Probe = std::function<int(uint32_t addr, const std::atomic<bool>& abort)>;
  TIpScanner(plat::MainQueue& queue, TScanSettings settings, Probe probe = {});
  ~TIpScanner();
  TIpScanner(const TIpScanner&) = delete;
  TIpScanner& operator=(const TIpScanner&) = delete;

  // Main thread. Starts a scan of the range (a running scan is cancelled first).
  void Start(const TScanRange& range, Events events);
  // Main thread. Stops the scan: the probes end early and no event is delivered any more.
  void Cancel();
  bool busy() const;

 private:
  struct Run;
  void Join();
  plat::MainQueue& queue_;
  TScanSettings settings_;
  Probe probe_;
  std::shared_ptr<Run> run_;
  std::vector<std::thread> workers_;
};
