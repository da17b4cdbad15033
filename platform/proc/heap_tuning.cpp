#include "proc/heap_tuning.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace plat {

namespace {

constexpr std::string_view kCacheOff = "glibc.malloc.tcache_count=0";
// Blocks up to 1 MiB (a long answer) come from the arena rather than from a mapping of
// their own, which every thread would have to drop again; an arena keeps at most 512 KiB
// free at its end. Lower values save little more and cost processor time.
constexpr int kMmapThreshold = 1 << 20;
constexpr int kTrimThreshold = 512 * 1024;

void apply_env(bool set, const std::string& value) {
  if (set)
    ::setenv("GLIBC_TUNABLES", value.c_str(), 1);
  else
    ::unsetenv("GLIBC_TUNABLES");
}

}  // namespace

HeapTuningStep HeapTuningPlan(const char* tunables, const char* marker) {
  HeapTuningStep step;
  if (marker) {
    const std::string_view m(marker);
    step.kind = HeapTuningStep::Restore;
    if (!m.empty() && m[0] == '=') {
      step.tunables_set = true;
      step.tunables = std::string(m.substr(1));
    } else if (m != "-") {
      // Not ours to read: the settings stay as they are, the marker goes.
      step.tunables_set = tunables != nullptr;
      step.tunables = tunables ? tunables : "";
    }
    return step;
  }
  const std::string_view t = tunables ? tunables : "";
  if (t.find("glibc.malloc.tcache_count") != std::string_view::npos) return step;  // the user's choice
  step.kind = HeapTuningStep::Restart;
  step.tunables_set = true;
  step.tunables = t.empty() ? std::string(kCacheOff) : std::string(t) + ":" + std::string(kCacheOff);
  step.marker = tunables ? "=" + std::string(t) : "-";
  return step;
}

void TuneHeapForManyThreads(char** argv) {
  const char* tunables = ::getenv("GLIBC_TUNABLES");
  const std::string before = tunables ? tunables : "";
  const bool had = tunables != nullptr;
  const HeapTuningStep step = HeapTuningPlan(tunables, ::getenv(kHeapTunedVar));
  // When a large block that glibc mapped on its own is freed, glibc raises its trim
  // threshold to twice that block's size, for every arena: after a few blocks of some MB
  // (a map, a long answer) each of the 60-odd thread arenas may keep that much free
  // memory at its end for good, and malloc_trim does not reach the end of a thread's
  // arena. Fixed thresholds keep them short: some 30 MB less at 2000 nodes.
  if (before.find("glibc.malloc.trim_threshold") == std::string::npos &&
      before.find("glibc.malloc.mmap_threshold") == std::string::npos) {
    ::mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
    ::mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
  }
  switch (step.kind) {
    case HeapTuningStep::Nothing:
      return;
    case HeapTuningStep::Restore:
      apply_env(step.tunables_set, step.tunables);
      ::unsetenv(kHeapTunedVar);
      return;
    case HeapTuningStep::Restart:
      if (!argv || !argv[0]) return;
      apply_env(true, step.tunables);
      ::setenv(kHeapTunedVar, step.marker.c_str(), 1);
      {
        // By its own path, so that the program keeps its name in the process list (started
        // as /proc/self/exe it would be called "exe"); that link when the file is gone.
        char self[4096];
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        const bool named = n > 0 && std::string_view(self, std::size_t(n)).find(" (deleted)") == std::string_view::npos;
        if (named) self[n] = '\0';
        ::execv(named ? self : "/proc/self/exe", argv);
      }
      // Not started again: go on with the usual heap and the environment as it was.
      apply_env(had, before);
      ::unsetenv(kHeapTunedVar);
      return;
  }
}

void ReturnFreeHeapPages() { ::malloc_trim(0); }

}  // namespace plat
