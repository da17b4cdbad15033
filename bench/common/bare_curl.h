// The yardstick of the poll benches: the same requests a station made, sent by a bare
// libcurl loop (one thread and one client per chassis, one GET every pause, the chassis'
// login first), so that the station's CPU per request can be set against it.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "http_api.h"
#include "net/http_client.h"

namespace bench {

struct BareFigures {
  double seconds = 0;
  double cpu = 0;  // CPU seconds the loop used while counting
  uint64_t polls = 0;
  uint64_t failures = 0;
};

// login[i] (may be empty) and urls[i] (cycled; empty = the chassis is not polled) of
// chassis i; pause_ms between two requests of one chassis. Runs warmup_s without
// counting, then seconds counting; cpu() reads the CPU seconds to charge to the loop.
inline BareFigures run_bare_curl(const std::vector<std::string>& login, const std::vector<std::vector<std::string>>& urls,
                                 int pause_ms, int warmup_s, int seconds, const std::function<double()>& cpu) {
  using Clock = std::chrono::steady_clock;
  std::atomic<bool> stop{false};
  std::atomic<bool> counting{false};
  std::atomic<uint64_t> answers{0}, failures{0};
  std::vector<std::thread> threads;
  threads.reserve(urls.size());
  const auto pause = std::chrono::milliseconds(pause_ms);
  for (std::size_t i = 0; i < urls.size(); ++i) {
    threads.emplace_back([&, i] {
      plat::HttpOptions o;
      o.user_agent = API_USER_AGENT;
      o.abort = &stop;
      plat::HttpClient c(o);
      if (i < login.size() && !login[i].empty()) c.get(login[i]);
      const std::vector<std::string>& mine = urls[i];
      if (mine.empty()) return;
      std::size_t k = 0;
      auto next = Clock::now() + std::chrono::milliseconds(long(i) % std::max(1, pause_ms));
      while (!stop.load()) {
        std::this_thread::sleep_until(next);
        next += pause;
        if (stop.load()) break;
        const bool ok = c.get(mine[k]).ok;
        k = (k + 1) % mine.size();
        if (counting.load()) (ok ? answers : failures).fetch_add(1);
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(warmup_s));
  BareFigures f;
  const double c0 = cpu();
  const auto t0 = Clock::now();
  counting = true;
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  counting = false;
  f.cpu = cpu() - c0;
  f.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  f.polls = answers.load() + failures.load();
  f.failures = failures.load();
  stop = true;
  for (auto& t : threads) t.join();
  return f;
}

}  // namespace bench
