// The exit wait (and the wait while nodes are deleted): every second each node still
// present is asked to go, and the list of those still there is shown; the wait ends
// when none is left, or at the latest at its deadline (a thread that never ends must not
// keep the station from closing).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Caption of the wait window for a mode.
std::string WaitCaption(int mode);
// True when the wait window of the mode checks the nodes every second (0 and 2).
bool WaitChecksNodes(int mode);

struct TCloseCheck {
  bool done = false;               // no used node is left
  std::vector<std::string> lines;  // "[n] IP name" of every node still present
};
// Check_Close: modes 0 and 2 ask every used node not yet asked for its deletion and list
// every used node; other modes never finish.
TCloseCheck Check_Close(int mode);

// How long the exit waits for the poll threads at most.
constexpr int EXIT_DEADLINE_MS = 20000;
