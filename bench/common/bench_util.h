// What the benchmark programs share: memory figures of this process, and one child
// process per scenario (so that one scenario's peak memory does not colour the next).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// Milliseconds between two moments.
inline double ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// The median of a non-empty list (the upper one of an even count).
inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A kB figure of /proc/self/status, key with its colon ("VmRSS:", "VmHWM:"); -1 if absent.
inline long status_kb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(key);
  while (std::getline(in, line))
    if (line.compare(0, n, key) == 0) return std::atol(line.c_str() + n);
  return -1;
}

// The value of an option that takes a positive number: argv[k + 1], k moved onto it.
// False when it is missing or not positive.
inline bool positive_arg(int argc, char** argv, int& k, int& out) {
  if (k + 1 >= argc) return false;
  out = std::atoi(argv[++k]);
  return out > 0;
}

// The p-quantile (0..1) of a list, nearest rank; 0 for an empty list.
inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t i = std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5));
  return v[i];
}

// CPU seconds one thread of a process has run (the scheduler's exact figure); 0 when gone.
inline double thread_cpu_seconds(long pid, long tid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/schedstat");
  unsigned long long ns = 0;
  in >> ns;
  return double(ns) / 1e9;
}

// Runs run(name) for each scenario in a child process of its own; 0 when every one
// ended with 0.
template <class Run>
int run_each_in_child(std::initializer_list<const char*> scenarios, Run run) {
  int rc = 0;
  for (const char* scenario : scenarios) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) _exit(run(scenario));
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) rc = 1;
  }
  return rc;
}

}  // namespace bench
