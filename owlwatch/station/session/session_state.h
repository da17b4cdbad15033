// The state of a station run that the windows, the tick and the journals share: who is
// logged in, whether exit has begun, the tick's time and thread count, the network
// mark. IS_ADMIN, CUR_DEV and the time texts are the engine's (notify.h), DEBUG_MODE the
// debug log's, NO_MONITOR the decoder bridge's, LOCAL_IP the UDP code's.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "time/tdatetime.h"

// A user has logged in at least once since start.
extern bool LOGGED_IN;
// Name of the logged-in ordinary user; "---" before any login.
extern std::string CUR_USER;
// Exit has begun: no alarm sound is played any more.
extern bool CLOSING;
// The computer had no network connection at the last tick.
extern bool NO_LAN;
// Time of the current logged-in tick (local).
extern plat::TDateTime NOW_TIME;
// Number of nodes with a live poll thread, as text.
extern std::string THREAD_COUNT_TEXT;
// What the wait window waits for: 0 exit, 1 map loading, 2 deleting nodes, other a plain
// wait.
extern uint8_t WAIT_MODE;

// Back to the state of a fresh start (nobody logged in, not closing, no network loss
// seen yet).
void SessionReset();
