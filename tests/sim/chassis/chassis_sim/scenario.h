// Scenario files: which chassis to simulate, what they hold, and a timeline of changes.
// The format is described in tests/sim/chassis/README.md.
#pragma once

#include <string>
#include <vector>

#include "chassis_sim/model.h"

namespace chassis_sim {

struct ServerSettings {
  int port = 80;              // TCP port of every chassis (0 = a free port each)
  int threads = 2;            // worker threads, each with its own epoll loop
  int max_target = 8192;      // longer request targets get "414 Request-URI Too Long"
  int idle_timeout_s = 120;   // idle keep-alive connections are closed after this
  int max_sessions = 16;      // sessions kept per chassis (the oldest goes first)
  std::size_t log_capacity = 20000;  // request log entries kept in memory (0 = none)
};

struct TimelineEvent {
  double at_s = 0;  // seconds after the start of the cycle
  json op;          // a control operation (see Simulator::apply)
};

struct Timeline {
  double period_s = 0;  // the events repeat with this period; 0 = they run once
  std::vector<TimelineEvent> events;
};

struct Scenario {
  ServerSettings server;
  ChassisState tmpl;                  // the "template" (what clones are made of)
  std::vector<ChassisState> chassis;  // the "chassis" entries, then the clones
  int cloned = 0;                    // how many of `chassis` are clones (at the end)
  Timeline timeline;

  // Parses a scenario JSON document. Throws std::runtime_error with a readable message
  // on anything malformed (unknown board slot, bad address, wrong types ...).
  static Scenario from_json(const json& doc);
  static Scenario load_file(const std::string& path);

  // Throws std::runtime_error when an address is not in 127.0.0.0/8 or is used twice.
  void check_addresses() const;

  // `count` copies of `tmpl` on consecutive addresses from `base` (host octets .0 and
  // .255 are skipped).
  static std::vector<ChassisState> clone(const ChassisState& tmpl, const std::string& base, int count);
};

// A chassis description (a "template" or a "chassis" entry of a scenario) read over a
// starting point; fields the JSON leaves out keep the starting point's values.
ChassisState chassis_from_json(const json& j, ChassisState start = {});
Board board_from_json(const json& j, const Board* start = nullptr);
Alarm alarm_from_json(const json& j, int64_t default_start);
Faults faults_from_json(const json& j, Faults start = {});
SessionRules session_from_json(const json& j, SessionRules start = {});
std::string config_xml_from_json(const json& j, const ChassisState& state);

// IPv4 dotted quad <-> host-order number; false / "" on bad text.
bool parse_ipv4(const std::string& text, uint32_t& out);
std::string format_ipv4(uint32_t addr);

}  // namespace chassis_sim
