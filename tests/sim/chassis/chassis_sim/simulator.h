// A set of simulated KV-3U chassis served by one process: each chassis listens on its own
// loopback address, speaks the device HTTP API (login, ntplist, board, alarms, getMIB,
// getMIBOverride, snmpget, portstat, snmpset, saveall, "/config.xml") over keep-alive
// HTTP/1.1, and can be changed and broken at run time. A small pool of threads, each with
// its own epoll loop, serves every connection.
//
// Every control method may be called from any thread except the simulator's own workers.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chassis_sim/model.h"
#include "chassis_sim/scenario.h"

namespace plat {
class Clock;
}

namespace chassis_sim {

// One request as the simulator saw it. Passwords never appear: the "password" member of
// a command reads "***" in `target` and `json`.
struct LogEntry {
  uint64_t seq = 0;  // 1, 2, 3 ... in the order the requests were handled
  std::chrono::system_clock::time_point time;
  int chassis = -1;     // index of the chassis
  std::string address;  // the chassis' address
  std::string peer;     // client address:port
  std::string method;   // "GET", "POST", ...
  std::string target;   // path and query, the query percent-decoded
  std::string cmd;      // "login", "board", ..., "config.xml"; "" for other requests
  std::string json;     // the command JSON as decoded (empty when there was none)
  int status = 0;       // HTTP status answered; 0 = no answer (silence, reset)
  std::string note;     // outcome or fault: "ok", "wrong password", "not logged in",
                        // "silent", "reset", "html", "delay 500", "target too long" ...
  std::string cookie;   // the request's Cookie header as sent ("" without one)
};

struct ChassisStats {
  uint64_t connections = 0;      // connections accepted
  uint64_t requests = 0;         // HTTP requests read
  uint64_t logins = 0;           // successful logins
  uint64_t login_failures = 0;   // wrong login or password
  uint64_t not_logged_in = 0;    // commands refused for want of a session
  uint64_t commands = 0;         // API commands answered inside a session
  uint64_t snmpget = 0;
  uint64_t saveall = 0;
  uint64_t config_downloads = 0; // "/config.xml" served to a session
  uint64_t faults = 0;           // requests a fault acted on
  uint64_t too_long = 0;         // 414 answers
};

struct Options {
  // Clock of the devices ("systime", start times of raised alarms). nullptr = the system
  // clock. Clock skew is added on top.
  const plat::Clock* clock = nullptr;
  // Append every request to this file as one tab-separated line ("" = no file).
  std::string log_file;
  // Raise the soft limit of open files to the hard limit at start (a chassis needs one
  // descriptor for listening and one per connection).
  bool raise_fd_limit = true;
};

class Simulator {
 public:
  explicit Simulator(Scenario scenario, Options options = {});
  ~Simulator();  // stops
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Binds every chassis, starts the workers and the scenario's timeline. On failure
  // nothing is left running and *error says which chassis could not be bound and why.
  bool start(std::string* error = nullptr);
  // Closes every socket and joins every thread; returns within about a second.
  void stop();
  bool running() const;
  // CPU time the worker threads have used since the first start (updated five times a
  // second), so that a bench running the simulator in-process can take it off its figures.
  double cpu_seconds() const;

  // Chassis are numbered 0..size()-1 in scenario order.
  int size() const;
  int index_of(const std::string& address) const;  // -1 when unknown
  std::string address(int i) const;
  int port(int i) const;         // the bound port (the scenario's port until started)
  std::string url(int i) const;  // "http://127.0.0.2" (port 80) or "http://127.0.0.2:41234"

  // --- run-time changes; i is a chassis index (out of range: no effect) ---
  // Adds an alarm; a start of 0 becomes the device's current time. The slot's board then
  // reports the alarm as its last alarm and its alarm level follows its active alarms.
  void raise_alarm(int i, Alarm alarm);
  // Removes the alarms that match every given field (slot 0, name "" and oid "" match
  // any); returns how many went.
  int clear_alarms(int i, int slot = 0, const std::string& name = "", const std::string& oid = "");
  // Replaces the board of b.slot (a new model: give it default_board_values or use
  // apply({"op":"board_set",...}), which fills them in).
  void set_board(int i, const Board& b);
  void remove_board(int i, int slot);  // the slot reports no board
  // Sets one value of a board (see Board::values for the forms); null leaves the OID out.
  void set_value(int i, int slot, const std::string& short_oid, json value);
  void set_faults(int i, const Faults& faults);
  Faults faults(int i) const;
  void set_clock_skew(int i, int64_t seconds);
  void set_session_rules(int i, const SessionRules& rules);
  void expire_sessions(int i);  // every session of the chassis ends ("not logged in")
  void set_credentials(int i, const std::string& login, const std::string& password);
  void set_config_xml(int i, std::string text, std::size_t size = 0);
  // Closes the chassis' listening socket and its connections (connections are then
  // refused), and opens it again on the same address and port.
  bool stop_chassis(int i);
  bool start_chassis(int i, std::string* error = nullptr);
  bool chassis_running(int i) const;

  ChassisState snapshot(int i) const;
  ChassisStats stats(int i) const;
  int open_connections(int i) const;

  // A control operation as JSON, e.g. {"op":"alarm_raise","chassis":"127.0.0.2",
  // "alarm":{"slot":3,"name":"..."}}; see README.md for the list. Returns
  // {"ok":true,...} or {"ok":false,"error":"..."}; never throws.
  json apply(const json& op);

  // --- request log ---
  std::vector<LogEntry> log(uint64_t since_seq = 0) const;  // entries with seq > since_seq
  uint64_t last_seq() const;
  void clear_log();
  // Waits until an entry after since_seq satisfies pred; false on timeout.
  bool wait_for_log(const std::function<bool(const LogEntry&)>& pred, std::chrono::milliseconds timeout,
                    uint64_t since_seq = 0) const;
  static std::string format_log_line(const LogEntry& e);  // the file form, without line end

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Moves the calling thread (and the threads it starts later) into a network namespace of
// its own with the loopback interface up: chassis can then listen on port 80 of any
// 127.x.y.z without meeting other programs' sockets, and without root (a user namespace
// is made when not root; that needs a process with no other thread yet). Meant for
// test programs; false with *error when the system does not allow it.
bool enter_private_network(std::string* error = nullptr);

// The control port of the simulator program: HTTP on a local address; every request
// carries one operation (or an array of them) for Simulator::apply, as the body of a
// POST or as ?json=<percent-encoded JSON> of a GET. Answers the result as JSON.
class ControlServer {
 public:
  explicit ControlServer(Simulator& sim);
  ~ControlServer();
  // port 0 = a free port; false with *error when the port cannot be bound.
  bool start(const std::string& address, int port, std::string* error = nullptr);
  int port() const;
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace chassis_sim
