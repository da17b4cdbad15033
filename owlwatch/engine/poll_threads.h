// Poll threads: one TThrHttp per node in DEV_THREADS. A thread only waits and does the
// slow work (an HTTP GET, an ICMP echo); every decision and every touch of node data
// happens on the main thread, where each step arrives through the main queue in
// OnResHTTP. The receive timer (TimerRecvTimer) drains the released receive buffers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "main_queue.h"
#include "node_model.h"

class TThrHttp;

// The queue through which poll threads hand their steps to the main thread. Set once at
// start (the station's window queue, a LoopQueue in headless programs, a ManualQueue in
// tests) before any thread is created.
void SetPollQueue(plat::MainQueue* queue);
plat::MainQueue* PollQueue();

// Creates the poll thread of a node (mode = the node's kind), paused, and stores it in
// DEV_THREADS[node]. Its steps go to OnResHTTP.
TThrHttp* TThrHttp_Create(int node, int mode);
// The node's kind changed: its old thread ends without removing the node (its last
// reports are refused), a new thread for the new kind takes its place in DEV_THREADS and
// runs unless the old one was paused.
void Thread_ChangeKind(int node, int kind);

// Polling on/off: mode 0 off, 1 on, 2 toggle, 3 restore PollSaved; other modes change
// nothing but still log and clear. Off clears the node's state (DEV_CLEAR_PARAMS).
void DEV_POLL_ONOFF(int node, T3UDev& dev, int mode);

// Starts the deletion of a node: polling on, DelReq, tree text "Удаление..." (through
// the station). The 1 s tick then calls Thread_DelStart.
void Thread_NeedDest(int node);
// Asks the node's thread to end (DelStarted := true).
void Thread_DelStart(int node);
// True when thr is empty (with the important debug line "Thr_term: not assigned").
bool Thr_Assigned(TThrHttp* thr);
// Number of poll threads still alive (for the exit wait window).
int PollThreadsAlive();

// The result event of every poll thread (main thread).
void OnResHTTP(TThrHttp* sender, int node, TThrCmd step, std::string& Data, std::string& Err);
// One pass of the receive timer over all nodes (main thread).
void TimerRecvTimer();
// The receive timer's work for one node at once (main thread): an answer handed over
// by a poll thread is taken without waiting for the next pass (PollHooks().TakeAtOnce).
void RecvTakeNow(int node);

// One ICMP echo, timeout 1000 ms; true when the host answered. A host that cannot be
// resolved counts as not reachable (nothing is sent).
bool Pinger(std::string_view host);
// A host name or dotted address as an IPv4 address (host byte order); false when none.
bool TranslateStringToTInAddr(std::string_view host, uint32_t& addr);
// True when a non-loopback interface is up with an IPv4 address.
bool ShowNetworkStatus();

// Tells the DSL board in a slot of a chassis node to gather the regenerator data of a
// line (1 = pair A, 2 = pair B): a login and an "snmpset" request, sent from a worker
// thread; the slot's DataTime is set on the main thread once both are over (also when
// they failed). Returns at once. A node outside 1..DEV_MAX or a slot outside 1..22
// throws std::out_of_range.
void DKvar6(int node, int slot, int line);

