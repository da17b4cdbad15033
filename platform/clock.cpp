/*
 * An atomic pointer holds the current clock, whose owner must keep it alive.
 */
#include "clock.h"

namespace plat {
namespace {
SystemClock g_system;
std::atomic<Clock*> g_clock{&g_system};
}  // namespace

Clock& default_clock() { return *g_clock.load(); }
void set_default_clock(Clock* clock) { g_clock.store(clock ? clock : &g_system); }

}  // namespace plat
