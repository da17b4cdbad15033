// One simulated chassis without its sockets: its state, its sessions and the answer to
// one HTTP request. Every method locks the chassis' own mutex.
#pragma once

#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "chassis_sim/simulator.h"
#include "http.h"

namespace chassis_sim {

struct Reply {
  enum class Kind { Answer, Silent, Reset };
  Kind kind = Kind::Answer;
  int status = 200;
  std::string content_type = "application/json; charset=utf-8";
  std::string body;
  std::string set_cookie;
  int delay_ms = 0;
  bool close = false;
  // for the request log
  std::string target, cmd, json, note, cookie;
};

class Device {
 public:
  Device(ChassisState state, const ServerSettings& server);

  // The answer to one request; steady_ms orders sessions, unix_now is the device clock
  // before skew. Without for_log the reply's target and json (log texts) stay empty.
  Reply handle(const http::Request& req, int64_t steady_ms, int64_t unix_now, bool for_log = true);
  // The answer to a request that could not be parsed (400, 413, 414, 431, 501).
  Reply refuse(int status, const std::string& method, const std::string& target, std::size_t target_len);

  void raise_alarm(Alarm a, int64_t unix_now);
  int clear_alarms(int slot, const std::string& name, const std::string& oid);
  void set_board(const Board& b);
  void remove_board(int slot);
  bool set_value(int slot, const std::string& short_oid, json value);
  void set_faults(const Faults& f);
  Faults faults() const;
  void set_clock_skew(int64_t s);
  void set_session_rules(const SessionRules& r);
  void expire_sessions();
  void set_credentials(const std::string& login, const std::string& password);
  void set_config_xml(std::string text, std::size_t size);
  void count_connection();

  ChassisState snapshot() const;
  ChassisStats stats() const;

 private:
  struct Session {
    uint64_t id = 0;
    int requests = 0;
    int64_t last_ms = 0;
  };

  void serve(const http::Request& req, const std::string& path, const std::string& cmd, const json& cj, bool have_json,
             bool parsed, int64_t steady_ms, int64_t unix_now, Reply& r);
  bool session_ok(const http::Request& req, int64_t steady_ms);
  void do_login(const json& cj, int64_t steady_ms, Reply& r);
  void answer_board(Reply& r);
  void answer_alarms(Reply& r);
  void answer_getmib(const json& cj, bool override_names, Reply& r);
  void answer_snmpget(const json& cj, Reply& r);
  void answer_snmpset(const json& cj, Reply& r);
  void answer_portstat(Reply& r);

  mutable std::mutex mu_;
  ChassisState state_;
  ServerSettings server_;
  ChassisStats stats_;
  std::vector<Session> sessions_;
  uint64_t fault_counter_ = 0;
  std::string board_cache_;
  bool board_dirty_ = true;
  std::mt19937_64 rng_;
};

// Splits ".4.<slot><short OID>"; false when the OID is not of that form.
bool split_full_oid(const std::string& oid, int& slot, std::string& short_oid);

// The request target as logged: path and the query percent-decoded (CP1251 bytes shown
// as UTF-8), with every password masked.
std::string loggable_target(const std::string& target);

}  // namespace chassis_sim
