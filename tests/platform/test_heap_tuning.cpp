#include "proc/heap_tuning.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using plat::HeapTuningPlan;
using plat::HeapTuningStep;

// The first start asks for the second one with the per-thread cache off and remembers
// the user's settings; the second puts them back exactly (unset stays unset); a user who
// chose a cache size keeps it.
TEST(HeapTuning, FirstStartRestartsAndTheSecondPutsTheEnvironmentBack) {
  struct Case {
    const char* tunables;
    const char* marker;
    HeapTuningStep::Kind kind;
    bool set;
    const char* want_tunables;
    const char* want_marker;
  };
  const Case cases[] = {
      {nullptr, nullptr, HeapTuningStep::Restart, true, "glibc.malloc.tcache_count=0", "-"},
      {"", nullptr, HeapTuningStep::Restart, true, "glibc.malloc.tcache_count=0", "="},
      {"glibc.malloc.arena_max=4", nullptr, HeapTuningStep::Restart, true,
       "glibc.malloc.arena_max=4:glibc.malloc.tcache_count=0", "=glibc.malloc.arena_max=4"},
      {"glibc.malloc.tcache_count=3", nullptr, HeapTuningStep::Nothing, false, "", ""},
      {"glibc.malloc.tcache_count=0", "-", HeapTuningStep::Restore, false, "", ""},
      {"glibc.malloc.tcache_count=0", "=", HeapTuningStep::Restore, true, "", ""},
      {"a=4:glibc.malloc.tcache_count=0", "=a=4", HeapTuningStep::Restore, true, "a=4", ""},
      {"x=1", "garbage", HeapTuningStep::Restore, true, "x=1", ""},
      {nullptr, "garbage", HeapTuningStep::Restore, false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tunables ? c.tunables : "(unset)") + " / " + (c.marker ? c.marker : "(unset)"));
    const HeapTuningStep s = HeapTuningPlan(c.tunables, c.marker);
    EXPECT_EQ(s.kind, c.kind);
    if (c.kind == HeapTuningStep::Nothing) continue;
    EXPECT_EQ(s.tunables_set, c.set);
    EXPECT_EQ(s.tunables, c.want_tunables);
    EXPECT_EQ(s.marker, c.want_marker);
  }
}

// What the probe program printed when started with the given environment prefix.
std::string RunProbe(const std::string& env) {
  const std::string cmd = env + " " + HEAP_RESTART_PROBE;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return "";
  char line[512] = {};
  const bool got = std::fgets(line, sizeof line, p) != nullptr;
  ::pclose(p);
  std::string s = got ? line : "";
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// The real start: the program starts itself again under its own name (the process list
// shows it as it is called, not as "exe"), and the programs it starts get the user's
// environment back.
TEST(HeapTuning, RestartedProgramKeepsItsNameAndTheUsersEnvironment) {
  const std::string name = std::string("heap_restart_probe").substr(0, 15);  // the kernel keeps 15
  EXPECT_EQ(RunProbe("env -u GLIBC_TUNABLES -u OWLWATCH_HEAP_TUNED"), name + "|1|(unset)");
  EXPECT_EQ(RunProbe("env -u OWLWATCH_HEAP_TUNED GLIBC_TUNABLES=glibc.malloc.arena_max=4"),
            name + "|1|glibc.malloc.arena_max=4");
  EXPECT_EQ(RunProbe("env -u OWLWATCH_HEAP_TUNED GLIBC_TUNABLES=glibc.malloc.tcache_count=3"),
            name + "|0|glibc.malloc.tcache_count=3");
}

}  // namespace
