// Plug-in points of the poll threads and the receive loop, and their rhythm.
//
// The receive path calls the session, the regenerator list and the UDP line code through
// these pointers so that each part can be replaced in tests. By default they are the
// engine's PAK_SET_CMD, PAK_GET_INF, PAK_GET_INF_HTTP and REG_ALLDK_OFF; ExtractMsg and
// SendUdpMonitor are installed by the UDP line code. A null pointer means "not there":
// no request (SetCmd), nothing decoded (GetInf), nothing marked (RegAllDkOff), no frame
// taken out of a receive buffer (ExtractMsg), nothing sent on (SendUdpMonitor).
// Everything here is set on the main thread before the threads run.
#pragma once

#include <pthread.h>

#include <atomic>
#include <functional>
#include <string>

#include "node_model.h"

struct TPollHooks {
  // The next request of a node (step 0): PAK_SET_CMD.
  std::string (*SetCmd)(int node, T3UDev& dev) = nullptr;
  // One answer or one missing answer of a node: PAK_GET_INF.
  void (*GetInf)(int node, T3UDev& dev, bool has_answer, const std::string& text) = nullptr;
  // One answer with the HTTP status it came with: PAK_GET_INF_HTTP. When null, answers
  // go to GetInf.
  void (*GetInfHttp)(int node, T3UDev& dev, long http_status, const std::string& body) = nullptr;
  // Marks the regenerators of every DSL board of a node undetermined: REG_ALLDK_OFF.
  void (*RegAllDkOff)(int node, const T3UDev& dev) = nullptr;
  // UDP kinds: takes the next complete frame out of a receive buffer (the buffer keeps
  // the rest): ExtractMsg.
  bool (*ExtractMsg)(std::string& buf, std::string& msg) = nullptr;
  // UDP kinds: one checked frame of a node to the outside decoder: SEND_UDP_MONITOR.
  void (*SendUdpMonitor)(int node, const std::string& frame) = nullptr;

  // The slow work of a poll thread; tests put fakes here. Ping: one echo, true when the
  // host answered; abort ends the wait early. Null = the real echo (Pinger).
  bool (*Ping)(const std::string& host, const std::atomic<bool>& abort) = nullptr;
  // Starts the system thread of a poll thread, as pthread_create (0 or an error
  // number). Null = pthread_create.
  int (*CreateThread)(pthread_t* id, const pthread_attr_t* attr, void* (*run)(void*), void* arg) = nullptr;

  // An answer or echo result handed over by a poll thread is taken into the node at
  // once (the receive timer's work for that one node, RecvTakeNow) instead of at the
  // next pass of the receive timer: the decoding is spread in small pieces over the
  // main loop rather than done for hundreds of nodes in one pass. The receive timer
  // still takes whatever is left, and the datagrams of the UDP kinds.
  bool TakeAtOnce = true;

  // Rhythm of the threads: KV-3U and regenerator nodes ask every HttpPeriodMs, the
  // others every PingPeriodMs.
  int HttpPeriodMs = 100;
  int PingPeriodMs = 1000;
};

// The hooks in force (main thread writes, poll threads read the timing and Ping).
TPollHooks& PollHooks();
// Back to the defaults (the engine's own functions).
void ResetPollHooks();

// Queues fn for the main thread through the poll queue (SetPollQueue); false when there
// is none or it takes no more work. Safe from any thread, also while the queue is
// replaced.
bool PostToMain(std::function<void()> fn);
