#include "proc/heap_tuning.h"

#include <gtest/gtest.h>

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

}  // namespace
