// The exit wait (and the wait while nodes are deleted): each node still present is asked
// to go, and once a second the list of those still there is shown; the wait ends as soon
// as none is left (it looks every WAIT_CHECK_MS), or at the latest at its deadline (a
// thread that never ends must not keep the station from closing).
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
// Check_Close: modes 0 and 2 ask every used node not yet asked for its deletion and,
// with list, list every used node; other modes never finish. The exit (mode 0) also
// tells the thread of every node asked to end (the deletion the tick starts otherwise).
TCloseCheck Check_Close(int mode, bool list = true);

// How long the exit waits for the poll threads at most.
constexpr int EXIT_DEADLINE_MS = 20000;
// How often the wait looks whether every node is gone, and how often it lists them.
constexpr int WAIT_CHECK_MS = 100;
constexpr int WAIT_LIST_MS = 1000;
