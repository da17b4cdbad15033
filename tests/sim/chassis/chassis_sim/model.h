// What one simulated KV-3U chassis holds: its boards with their OID values, its alarm
// list, switch ports, credentials, configuration file, session rules and scripted faults.
// Plain data; the simulator keeps one ChassisState per chassis behind a mutex.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace chassis_sim {

using json = nlohmann::json;

constexpr int kSlots = 22;
constexpr int kPorts = 10;

// The values of a board, short OID -> value. Copies share one map until one of them is
// changed, so that 2000 chassis cloned from one template hold one set of values.
class ValueMap {
 public:
  using Map = std::map<std::string, json>;
  using const_iterator = Map::const_iterator;

  ValueMap() = default;
  ValueMap(Map m) : p_(std::make_shared<Map>(std::move(m))) {}
  ValueMap(std::initializer_list<Map::value_type> il) : ValueMap(Map(il)) {}

  const Map& map() const { return p_ ? *p_ : empty_map(); }
  const_iterator begin() const { return map().begin(); }
  const_iterator end() const { return map().end(); }
  const_iterator find(const std::string& k) const { return map().find(k); }
  std::size_t count(const std::string& k) const { return map().count(k); }
  const json& at(const std::string& k) const { return map().at(k); }
  std::size_t size() const { return map().size(); }
  bool empty() const { return map().empty(); }

  json& operator[](const std::string& k) { return edit()[k]; }
  void erase(const std::string& k) { edit().erase(k); }
  void clear() { p_.reset(); }
  Map& edit() {
    if (!p_)
      p_ = std::make_shared<Map>();
    else if (p_.use_count() > 1)
      p_ = std::make_shared<Map>(*p_);
    return *p_;
  }

 private:
  static const Map& empty_map() {
    static const Map m;
    return m;
  }
  std::shared_ptr<Map> p_;
};

// One board in a slot. `values` maps the short OID (".5.0", ".6.3.1.0", ...) to what an
// "snmpget" answers for ".4.<slot>" + short OID:
//   "text" or 123      -> "value":"text" / "value":"123", status "OK"
//   [1,2,3]            -> an octet string: "value":[1,2,3] when the request sets
//                         strings2data, else a string of those bytes
//   null               -> the OID is left out of the answer altogether
//   {"value":..,"status":"genErr"} -> that value with that status
// An OID the board does not hold answers with status "noSuchInstance".
struct Board {
  int slot = 0;  // 1..22
  bool present = false;
  int variant = 0;
  std::string name;  // model name, e.g. "VQ-48"
  std::string comment;
  int alarm = 0;  // alarm level reported while no alarm of the slot is active
  std::string last_alarm;
  int64_t last_alarm_time = 0;  // Unix seconds
  ValueMap values;
  std::map<std::string, std::string> override_names;  // "getMIBOverride": short OID -> name
};

struct Alarm {
  std::string oid;
  int slot = 1;
  std::string name;
  int64_t start = 0;  // Unix seconds, device clock
  int prio = 1;       // 0 norm, 1 alarm, other values non-urgent
};

// Faults act on the requests they select: those whose command equals `only` (any
// request when empty; "login", "board", "snmpget", ... or "config.xml" for the
// configuration download) and of those every `every`-th one (1 = each).
struct Faults {
  bool silent = false;      // read the request, never answer (connection held open)
  bool no_accept = false;   // stop accepting connections (they wait in the backlog)
  bool reset = false;       // close the connection with a TCP reset instead of answering
  std::string bad_answer;   // "", "html", "text", "truncated", "empty", "http500"
  int delay_ms = 0;         // answer this much later
  std::string only;
  int every = 1;
  bool keep_alive = true;   // false: every answer carries "Connection: close"
};

struct SessionRules {
  int max_requests = 0;  // a session ends after this many commands (0 = never)
  int idle_s = 0;        // a session ends after this long without a command (0 = never)
};

// The ten switch ports a chassis reports by default (ports 0..3 up at 1000M/FD).
std::vector<json> default_ports();

struct ChassisState {
  std::string address;  // IPv4 dotted quad, 127.0.0.0/8
  std::string login = "admin";
  std::string password;
  std::vector<Board> boards = std::vector<Board>(kSlots);  // index = slot - 1
  std::vector<Alarm> alarms;
  std::vector<json> ports = default_ports();  // "portstat" port objects, index = port number
  std::string config_xml;   // body of "/config.xml" after a login; empty = made from the
                            // boards at each download (make_config_xml with config_size)
  std::size_t config_size = 0;
  int config_unauth_status = 200;  // status of "/config.xml" without a session (short page)
  Faults faults;
  SessionRules session;
  int64_t clock_skew_s = 0;  // added to "systime" and to default alarm start times
};

// Model names a chassis reports, by board kind 1..23.
const std::vector<std::string>& board_model_names();

// The values a board of this model answers unless a scenario says otherwise (empty for
// an unknown model), and its "getMIBOverride" names.
ValueMap default_board_values(const std::string& model);
std::map<std::string, std::string> default_override_names(const std::string& model);

// A full chassis: 22 present boards, one of each model (NX-01 in slot 1 ... YM-650 in 22).
std::vector<Board> full_board_set();

// A configuration file for a chassis; `size` > 0 pads or cuts it to exactly that many bytes.
std::string make_config_xml(const ChassisState& state, std::size_t size = 0);

}  // namespace chassis_sim
