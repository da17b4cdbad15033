// The heap of a program that runs thousands of threads.
//
// glibc keeps a small cache of freed blocks in every thread (up to 7 blocks of each
// size up to 1 KiB) that no other thread can use. A poll thread sleeps most of the time
// with its cache full: with 2000 of them that is some 70 MB of memory held for nothing.
// glibc reads that setting only from the environment when a program starts, so the
// program starts itself once more with the cache switched off
// (GLIBC_TUNABLES=glibc.malloc.tcache_count=0) and then puts the environment back as it
// was, so that the programs it starts get the user's own. A user who has set the cache
// size is left as is.
//
// The same start also fixes the heap's trim and mapping thresholds (unless the user set
// one of them), so that free memory at the end of the threads' arenas goes back to the
// system.
#pragma once

#include <string>

namespace plat {

// What the start of the program does, from GLIBC_TUNABLES and the marker of the second
// start (nullptr = not set).
struct HeapTuningStep {
  enum Kind { Nothing, Restart, Restore };
  Kind kind = Nothing;
  // Restart: the environment of the second start. Restore: the environment to put back.
  bool tunables_set = false;  // false: GLIBC_TUNABLES is to be unset
  std::string tunables;
  std::string marker;  // Restart only
};
HeapTuningStep HeapTuningPlan(const char* tunables, const char* marker);

// The environment variable that marks the second start and holds the first one's
// GLIBC_TUNABLES ("-" when it was not set, else "=" and the value).
inline constexpr const char* kHeapTunedVar = "OWLWATCH_HEAP_TUNED";

// First thing in main(), before any thread is started: starts the program again with
// the per-thread cache off (does not return then), or on the second start puts the
// environment back. When the program cannot start itself it goes on as it is.
void TuneHeapForManyThreads(char** argv);

// Gives the operating system back the whole free pages inside the heap, those of every
// thread's arena included. glibc returns only the free tail of an arena by itself; the
// holes a poll thread's exchanges leave between the blocks its HTTP handle keeps stay
// resident until this is called. Any thread; it holds each arena's lock in turn for a
// moment, so call it seldom (every few seconds at most).
void ReturnFreeHeapPages();

}  // namespace plat
