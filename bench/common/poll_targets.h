// The targets of a station polling 2000 chassis with every parameter, as the poll
// benches print them: each figure with its target and "met" or "NOT MET".
#pragma once

#include <cstdio>

namespace bench {

// The met / not-met word of a target.
inline const char* met(bool ok) { return ok ? "met" : "NOT MET"; }

struct PollFigures {
  double rate = 0, expected = 0;  // requests/s
  double p99_ms = 0;
  bool probed = true;  // main-queue waits were measured
  double rss_mb = 0;
  int nodes = 0;
  double cpu_ratio = 0;  // station CPU per request / bare libcurl's; 0 = not measured
};

inline void print_poll_targets(const PollFigures& f) {
  std::printf("targets:\n");
  std::printf("  requests/s >= 95 %% of expected:           %5.1f %%  %s\n", 100.0 * f.rate / f.expected,
              met(f.rate >= 0.95 * f.expected));
  std::printf("  main-queue latency p99 < 50 ms:            %5.1f ms %s\n", f.p99_ms,
              f.probed ? met(f.p99_ms < 50.0) : "NOT MET (no probe)");
  if (f.nodes == 2000)
    std::printf("  resident memory <= 300 MB (2000 chassis):  %5.0f MB %s\n", f.rss_mb, met(f.rss_mb <= 300.0));
  else
    std::printf("  resident memory <= 300 MB (2000 chassis):  %5.0f MB (not judged: %d chassis)\n", f.rss_mb, f.nodes);
  if (f.cpu_ratio > 0)
    std::printf("  station CPU <= 1.5 x bare libcurl:         %5.2f x  %s\n", f.cpu_ratio, met(f.cpu_ratio <= 1.5));
  else
    std::printf("  station CPU <= 1.5 x bare libcurl:         not judged (no bare libcurl run)\n");
}

}  // namespace bench
