/*
 * Turns a JSON scenario into checked C++ state: server settings, a template chassis, the chassis
 * list and a timeline. load_file hands the parsed document to from_json, which builds the template
 * first and lays each listed chassis over a copy of it; clones are plain copies with counted-up
 * addresses. The helpers for faults, sessions and boards take a present value as base and change
 * the fields the JSON names, so the simulator's control operations reuse them for partial updates.
 * Input that fails a check throws std::runtime_error.
 */
#include "chassis_sim/scenario.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace chassis_sim {
namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// A missing key and an explicit null both give def, so null in a partial update means no change.
// JSON 3.0 is stored as a floating number and is refused here, just like the text "3".
int get_int(const json& j, const char* key, int def) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return def;
  if (!it->is_number_integer() && !it->is_number_unsigned()) fail(std::string("\"") + key + "\" must be an integer");
  return it->get<int>();
}

int64_t get_i64(const json& j, const char* key, int64_t def) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return def;
  if (!it->is_number_integer() && !it->is_number_unsigned()) fail(std::string("\"") + key + "\" must be an integer");
  return it->get<int64_t>();
}

double get_num(const json& j, const char* key, double def) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return def;
  if (!it->is_number()) fail(std::string("\"") + key + "\" must be a number");
  return it->get<double>();
}

bool get_bool(const json& j, const char* key, bool def) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return def;
  if (!it->is_boolean()) fail(std::string("\"") + key + "\" must be true or false");
  return it->get<bool>();
}

std::string get_str(const json& j, const char* key, const std::string& def) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return def;
  if (!it->is_string()) fail(std::string("\"") + key + "\" must be a text");
  return it->get<std::string>();
}

// Checks the form of a value without changing it. The object form may wrap a plain value, which
// the recursive call checks under the same OID: {"value": [1, 255]} passes and {"value": [256]}
// fails. Null is a legal value.
void check_value(const std::string& oid, const json& v) {
  if (oid.empty() || oid[0] != '.') fail("value OID \"" + oid + "\" must begin with \".\"");
  if (v.is_string() || v.is_number() || v.is_null()) return;
  if (v.is_array()) {
    for (const json& b : v)
      if (!b.is_number_integer() || b.get<int64_t>() < 0 || b.get<int64_t>() > 255)
        fail("byte array of \"" + oid + "\" must hold integers 0..255");
    return;
  }
  if (v.is_object()) {
    if (v.contains("value")) check_value(oid, v["value"]);
    if (v.contains("status") && !v["status"].is_string()) fail("status of \"" + oid + "\" must be a text");
    return;
  }
  fail("value of \"" + oid + "\" must be a text, a number, a byte array, null or an object");
}

}  // namespace

bool parse_ipv4(const std::string& text, uint32_t& out) {
  uint32_t a = 0;
  int parts = 0;
  std::size_t i = 0;
  while (parts < 4) {
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    uint32_t v = 0;
    std::size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      v = v * 10 + uint32_t(text[i] - '0');
      // Testing after every digit keeps v from overflowing on a long run of digits: 256 fails at
      // its third digit and 0001 at its fourth.
      if (++digits > 3 || v > 255) return false;
      ++i;
    }
    a = (a << 8) | v;
    ++parts;
    if (parts < 4) {
      if (i >= text.size() || text[i] != '.') return false;
      ++i;
    }
  }
  if (i != text.size()) return false;
  out = a;
  return true;
}

std::string format_ipv4(uint32_t a) {
  return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." + std::to_string((a >> 8) & 255) +
         "." + std::to_string(a & 255);
}

// f is both the starting point and the result: fields missing in j keep the value passed in. An
// empty "bad_answer" passes the check, so a caller can set it back to empty, while null leaves the
// old one.
Faults faults_from_json(const json& j, Faults f) {
  if (!j.is_object()) fail("\"faults\" must be an object");
  f.silent = get_bool(j, "silent", f.silent);
  f.no_accept = get_bool(j, "no_accept", f.no_accept);
  f.reset = get_bool(j, "reset", f.reset);
  f.bad_answer = get_str(j, "bad_answer", f.bad_answer);
  if (!f.bad_answer.empty() && f.bad_answer != "html" && f.bad_answer != "text" && f.bad_answer != "truncated" &&
      f.bad_answer != "empty" && f.bad_answer != "http500")
    fail("\"bad_answer\" must be one of html, text, truncated, empty, http500");
  f.delay_ms = get_int(j, "delay_ms", f.delay_ms);
  if (f.delay_ms < 0) fail("\"delay_ms\" must not be negative");
  f.only = get_str(j, "only", f.only);
  f.every = get_int(j, "every", f.every);
  if (f.every < 1) fail("\"every\" must be at least 1");
  f.keep_alive = get_bool(j, "keep_alive", f.keep_alive);
  return f;
}

SessionRules session_from_json(const json& j, SessionRules s) {
  if (!j.is_object()) fail("\"session\" must be an object");
  s.max_requests = get_int(j, "max_requests", s.max_requests);
  s.idle_s = get_int(j, "idle_s", s.idle_s);
  return s;
}

// Builds a board from j on top of start, or from a default Board when start is null. A copy is
// changed and returned, which chassis_from_json relies on when it assigns the result to the very
// board start points to.
Board board_from_json(const json& j, const Board* start) {
  if (!j.is_object()) fail("a board must be an object");
  Board b = start ? *start : Board{};
  b.slot = get_int(j, "slot", b.slot);
  if (b.slot < 1 || b.slot > kSlots) fail("board slot must be 1..22");
  const std::string name = get_str(j, "name", b.name);
  // Values belong to the board model, so a changed name drops the old ones and loads the defaults
  // for the new name, unless "defaults" is false. With the same name the old values stay and those
  // in j are merged over them.
  const bool new_model = name != b.name || !start;
  b.name = name;
  if (new_model) {
    b.values.clear();
    b.override_names.clear();
    if (get_bool(j, "defaults", true)) {
      b.values = default_board_values(name);
      b.override_names = default_override_names(name);
    }
  }
  // Naming a board makes it present and an empty name makes it absent, unless "present" says
  // otherwise. Without a "name" the flag stays as it was.
  b.present = get_bool(j, "present", j.contains("name") ? !b.name.empty() : b.present);
  b.variant = get_int(j, "variant", b.variant);
  b.comment = get_str(j, "comment", b.comment);
  b.alarm = get_int(j, "alarm", b.alarm);
  b.last_alarm = get_str(j, "last_alarm", b.last_alarm);
  b.last_alarm_time = get_i64(j, "last_alarm_time", b.last_alarm_time);
  if (auto it = j.find("values"); it != j.end()) {
    if (!it->is_object()) fail("board \"values\" must be an object");
    for (auto& [oid, v] : it->items()) {
      check_value(oid, v);
      b.values[oid] = v;
    }
  }
  if (auto it = j.find("override"); it != j.end()) {
    if (!it->is_object()) fail("board \"override\" must be an object");
    for (auto& [oid, v] : it->items()) {
      if (!v.is_string()) fail("override names must be texts");
      b.override_names[oid] = v.get<std::string>();
    }
  }
  return b;
}

// The OID falls back to one built from the slot, for example ".4.3.1.0" for slot 3. A start of 0
// counts as not given; chassis_from_json passes 0 as default_start too, and the simulator's
// constructor later fills in the time.
Alarm alarm_from_json(const json& j, int64_t default_start) {
  if (!j.is_object()) fail("an alarm must be an object");
  Alarm a;
  a.slot = get_int(j, "slot", 1);
  a.name = get_str(j, "name", "");
  a.oid = get_str(j, "oid", ".4." + std::to_string(a.slot) + ".1.0");
  a.prio = get_int(j, "prio", 1);
  a.start = get_i64(j, "start", 0);
  if (a.start == 0) a.start = default_start;
  return a;
}

// A plain string is the text itself. In an object "text" wins over "file", a file is read whole
// with its bytes unchanged, and an object with neither gives an empty text.
std::string config_xml_from_json(const json& j, const ChassisState& state) {
  if (j.is_string()) return j.get<std::string>();
  if (!j.is_object()) fail("\"config_xml\" must be a text or an object");
  if (j.contains("text")) return get_str(j, "text", "");
  if (j.contains("file")) {
    const std::string path = get_str(j, "file", "");
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot read configuration file " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  return {};
}

// Lays j over c, which from_json passes as a copy of the template. Boards given as an array,
// faults and session are merged field by field, while alarms and ports are replaced as a whole.
ChassisState chassis_from_json(const json& j, ChassisState c) {
  if (!j.is_object()) fail("a chassis must be an object");
  c.address = get_str(j, "address", c.address);
  c.login = get_str(j, "login", c.login);
  c.password = get_str(j, "password", c.password);
  if (auto it = j.find("boards"); it != j.end()) {
    if (it->is_string()) {
      if (*it == "full")
        c.boards = full_board_set();
      else if (*it == "none")
        c.boards = std::vector<Board>(kSlots);
      else
        fail("\"boards\" must be \"full\", \"none\" or an array");
    } else if (it->is_array()) {
      // The board already at this index serves as base only if it carries the same slot number;
      // otherwise the entry starts from a default board. The range check must come before slot - 1
      // is used as index.
      for (const json& bj : *it) {
        if (!bj.is_object() || !bj.contains("slot")) fail("every board needs a \"slot\"");
        const int slot = get_int(bj, "slot", 0);
        if (slot < 1 || slot > kSlots) fail("board slot must be 1..22");
        Board& cur = c.boards[slot - 1];
        cur = board_from_json(bj, cur.slot == slot ? &cur : nullptr);
      }
    } else {
      fail("\"boards\" must be \"full\", \"none\" or an array");
    }
  }
  // Boards made by the "none" branch all carry the same default number, so each gets its own here.
  // The next pass over a copy of this state needs it: the cur.slot == slot test above decides
  // whether a chassis refines the template's board or starts afresh.
  for (int i = 0; i < kSlots; ++i) c.boards[i].slot = i + 1;
  if (auto it = j.find("alarms"); it != j.end()) {
    if (!it->is_array()) fail("\"alarms\" must be an array");
    c.alarms.clear();
    for (const json& aj : *it) c.alarms.push_back(alarm_from_json(aj, 0));
  }
  if (auto it = j.find("ports"); it != j.end()) {
    if (!it->is_array()) fail("\"ports\" must be an array");
    c.ports.clear();
    for (const json& p : *it) {
      if (!p.is_object()) fail("a port must be an object");
      c.ports.push_back(p);
    }
  }
  if (auto it = j.find("config_xml"); it != j.end()) {
    c.config_xml = config_xml_from_json(*it, c);
    if (it->is_object()) c.config_size = std::size_t(get_int(*it, "size", 0));
  }
  c.config_unauth_status = get_int(j, "config_unauth_status", c.config_unauth_status);
  if (auto it = j.find("faults"); it != j.end()) c.faults = faults_from_json(*it, c.faults);
  if (auto it = j.find("session"); it != j.end()) c.session = session_from_json(*it, c.session);
  c.clock_skew_s = get_i64(j, "clock_skew_s", c.clock_skew_s);
  return c;
}

std::vector<ChassisState> Scenario::clone(const ChassisState& tmpl, const std::string& base, int count) {
  uint32_t a = 0;
  if (!parse_ipv4(base, a)) fail("bad base address " + base);
  std::vector<ChassisState> out;
  out.reserve(std::size_t(std::max(count, 0)));
  for (int i = 0; i < count; ++i) {
    while ((a & 255) == 0 || (a & 255) == 255) ++a;
    ChassisState c = tmpl;
    c.address = format_ipv4(a);
    out.push_back(std::move(c));
    ++a;
  }
  return out;
}

// Order matters: the template must be complete before chassis and clones copy it, and addresses
// are checked once both lists are joined, so that a clone running into a listed chassis is found.
Scenario Scenario::from_json(const json& doc) {
  if (!doc.is_object()) fail("a scenario must be a JSON object");
  Scenario s;
  if (auto it = doc.find("server"); it != doc.end()) {
    if (!it->is_object()) fail("\"server\" must be an object");
    s.server.port = get_int(*it, "port", s.server.port);
    s.server.threads = get_int(*it, "threads", s.server.threads);
    s.server.max_target = get_int(*it, "max_target", s.server.max_target);
    s.server.idle_timeout_s = get_int(*it, "idle_timeout_s", s.server.idle_timeout_s);
    s.server.max_sessions = get_int(*it, "max_sessions", s.server.max_sessions);
    s.server.log_capacity = std::size_t(get_i64(*it, "log_capacity", int64_t(s.server.log_capacity)));
    if (s.server.port < 0 || s.server.port > 65535) fail("\"port\" must be 0..65535");
    if (s.server.threads < 1 || s.server.threads > 64) fail("\"threads\" must be 1..64");
    if (s.server.max_target < 16) fail("\"max_target\" must be at least 16");
    if (s.server.max_sessions < 1) fail("\"max_sessions\" must be at least 1");
  }
  ChassisState tmpl;
  tmpl.ports = default_ports();
  if (auto it = doc.find("template"); it != doc.end()) tmpl = chassis_from_json(*it, tmpl);
  s.tmpl = tmpl;
  if (auto it = doc.find("chassis"); it != doc.end()) {
    if (!it->is_array()) fail("\"chassis\" must be an array");
    for (const json& cj : *it) {
      ChassisState c = chassis_from_json(cj, tmpl);
      s.chassis.push_back(std::move(c));
    }
  }
  if (auto it = doc.find("clone"); it != doc.end()) {
    if (!it->is_object()) fail("\"clone\" must be an object");
    auto more = clone(tmpl, get_str(*it, "base", "127.0.1.1"), get_int(*it, "count", 0));
    s.cloned = int(more.size());
    for (auto& c : more) s.chassis.push_back(std::move(c));
  }
  s.check_addresses();
  if (auto it = doc.find("timeline"); it != doc.end()) {
    if (!it->is_object()) fail("\"timeline\" must be an object");
    s.timeline.period_s = get_num(*it, "period_s", 0);
    if (auto ev = it->find("events"); ev != it->end()) {
      if (!ev->is_array()) fail("timeline \"events\" must be an array");
      for (const json& e : *ev) {
        if (!e.is_object() || !e.contains("op")) fail("every timeline event needs an \"op\"");
        TimelineEvent te;
        te.at_s = get_num(e, "at", 0);
        // The event keeps its whole object apart from "at", since Simulator::apply reads the
        // arguments beside "op" from it. Those arguments are checked when the event runs, not
        // here.
        te.op = e;
        te.op.erase("at");
        s.timeline.events.push_back(std::move(te));
      }
    }
  }
  return s;
}

void Scenario::check_addresses() const {
  std::vector<uint32_t> seen;
  for (const ChassisState& c : chassis) {
    uint32_t a = 0;
    if (!parse_ipv4(c.address, a)) fail("chassis address \"" + c.address + "\" is not an IPv4 address");
    if ((a >> 24) != 127) fail("chassis address " + c.address + " is outside 127.0.0.0/8");
    seen.push_back(a);
  }
  std::sort(seen.begin(), seen.end());
  if (auto d = std::adjacent_find(seen.begin(), seen.end()); d != seen.end())
    fail("chassis address " + format_ipv4(*d) + " is given twice");
}

Scenario Scenario::load_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot open scenario file " + path);
  json doc;
  try {
    doc = json::parse(in, nullptr, true, /*ignore_comments=*/true);
  } catch (const json::parse_error& e) {
    fail("scenario file " + path + ": " + e.what());
  }
  // Two handlers are needed: the JSON library's exceptions derive from std::exception and not from
  // std::runtime_error, which fail throws. Both leave as runtime_error with the path in front.
  try {
    return from_json(doc);
  } catch (const json::exception& e) {
    fail("scenario file " + path + ": " + e.what());
  } catch (const std::runtime_error& e) {
    fail("scenario file " + path + ": " + e.what());
  }
}

}  // namespace chassis_sim
