/*
 * Answers HTTP requests as one simulated chassis and holds all of its state: boards, alarms,
 * ports, sessions, faults and counters. A request enters through handle(), which finds the JSON
 * command, decides whether a fault strikes, lets serve() build the answer and then spoils or
 * delays it if asked; requests turned down earlier go to refuse(). Every command but login needs a
 * session, which do_login() creates and session_ok() checks. The public methods take mu_, while
 * serve() and the helpers below it expect it to be held already, so they must not call a public
 * method. Changes to boards or alarms that show in the board list have to set board_dirty_,
 * because that answer is cached.
 */
#include "device.h"

#include <algorithm>
#include <cstdio>

#include "text/cp1251.h"

namespace chassis_sim {
namespace {

const char kWrongPassword[] = "неверное имя или пароль";

const char kLoginPage[] =
    "<html><head><meta charset=\"utf-8\"><title>Авторизация</title></head><body>"
    "<form method=\"post\" action=\"/login.php\">Логин <input name=\"login\"> "
    "Пароль <input type=\"password\" name=\"password\"> <input type=\"submit\" value=\"Вход\">"
    "</form></body></html>\n";

const char kNotFoundPage[] =
    "<html><head><title>404 Not Found</title></head><body><h1>Not Found</h1></body></html>\n";

const char kErrorPage[] =
    "<html><head><title>Ошибка</title></head><body><h1>Внутренняя ошибка сервера</h1>"
    "<p>Попробуйте повторить запрос позже.</p></body></html>\n";

// Gives strings without quotes, null as empty text and anything else as JSON text, so a password
// sent as the number 1234 compares equal to "1234".
std::string text_of(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "";
  return v.dump();
}

// Texts that came as CP1251 bytes but happen to be valid UTF-8 still match.
bool same_text(const std::string& sent, const std::string& expected) {
  return sent == expected || plat::cp1251_to_utf8(sent) == expected;
}

// Accepts 3 as well as "3". Text is limited to 9 digits, which keeps stoi from overflowing
// (999999999 fits in an int); a sign, a space or any other type gives def.
int int_of(const json& v, int def) {
  if (v.is_number_integer() || v.is_number_unsigned()) return v.get<int>();
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    if (!s.empty() && s.size() < 10 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::stoi(s);
  }
  return def;
}

// Works on a copy, because do_login still needs the real password from the same object. Only a
// password key at the top level is masked.
std::string masked_json(const json& cj) {
  json m = cj;
  if (m.is_object() && m.contains("password")) m["password"] = "***";
  return m.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The key is written without escaping, so it has to be a plain literal; the value is escaped.
void put_str(std::string& out, const char* key, std::string_view v) {
  out += '"';
  out += key;
  out += "\":\"";
  http::json_escape(out, v);
  out += '"';
}

// Writes a byte array in one of two forms: as a JSON array when strings2data is set, otherwise as
// a quoted string with one character per byte.
void put_value(std::string& out, const json& v, bool strings2data) {
  if (v.is_array()) {
    if (strings2data) {
      out += v.dump();
    } else {
      std::string bytes;
      // Keeps the low 8 bits of each number, so 300 becomes 44 and -1 becomes 255; an element that
      // is no integer becomes a zero byte, which keeps the length.
      for (const json& b : v) bytes.push_back(b.is_number_integer() ? char(b.get<int64_t>() & 255) : '\0');
      out += '"';
      http::json_escape_bytes(out, bytes);
      out += '"';
    }
  } else {
    out += '"';
    http::json_escape(out, text_of(v));
    out += '"';
  }
}

}  // namespace

// Splits .4.7.6.1.1.0 into slot 7 and .6.1.1.0, with the leading dot kept to match the keys of
// Board::values. At most 4 digits are read, so a longer slot number fails the test for the dot.
// The slot's range is left to the caller, and on false neither output is changed.
bool split_full_oid(const std::string& oid, int& slot, std::string& short_oid) {
  if (oid.rfind(".4.", 0) != 0) return false;
  std::size_t i = 3;
  int s = 0;
  std::size_t digits = 0;
  while (i < oid.size() && oid[i] >= '0' && oid[i] <= '9' && digits < 4) {
    s = s * 10 + (oid[i] - '0');
    ++i;
    ++digits;
  }
  if (digits == 0 || i >= oid.size() || oid[i] != '.') return false;
  slot = s;
  short_oid = oid.substr(i);
  return true;
}

// Decodes the query before masking, so that mask_password sees plain text and not percent escapes,
// and turns CP1251 into UTF-8 so that the log stays readable. A target without a query is returned
// as it came.
std::string loggable_target(const std::string& target) {
  const std::size_t q = target.find('?');
  if (q == std::string::npos) return target;
  std::string query = http::percent_decode(std::string_view(target).substr(q + 1), true);
  if (!http::valid_utf8(query)) query = plat::cp1251_to_utf8(query);
  return target.substr(0, q + 1) + http::mask_password(query);
}

Device::Device(ChassisState state, const ServerSettings& server)
    : state_(std::move(state)), server_(server), rng_(std::random_device{}()) {
  // Fixes the rule the rest of the class indexes by: there are exactly kSlots boards, and
  // boards[i] is slot i + 1. Surplus boards are dropped, missing ones become empty, and slot
  // numbers given by the scenario are overwritten.
  state_.boards.resize(kSlots);
  for (int i = 0; i < kSlots; ++i) state_.boards[i].slot = i + 1;
}

// Answers a request that does not reach handle(). The connection is closed afterwards, and the
// request counts in the statistics like any other.
Reply Device::refuse(int status, const std::string& method, const std::string& target, std::size_t target_len) {
  std::lock_guard lk(mu_);
  ++stats_.requests;
  Reply r;
  r.status = status;
  r.close = true;
  r.content_type = "text/html";
  r.body = std::string("<html><head><title>") + std::to_string(status) + " " + http::reason(status) +
           "</title></head><body><h1>" + http::reason(status) + "</h1></body></html>\n";
  r.target = loggable_target(target);
  // Cut after masking and only for the log; the note for 414 gives the length from target_len
  // instead.
  if (r.target.size() > 200) r.target = r.target.substr(0, 200) + "...";
  (void)method;
  if (status == 414) {
    ++stats_.too_long;
    r.note = "target too long (" + std::to_string(target_len) + " bytes)";
  } else {
    r.note = "bad request";
  }
  return r;
}

// Holds the lock for the whole request, so each answer comes from one consistent state and
// requests to the same chassis run one after another.
Reply Device::handle(const http::Request& req, int64_t steady_ms, int64_t unix_now, bool for_log) {
  std::lock_guard lk(mu_);
  ++stats_.requests;
  Reply r;
  std::string target = req.target;
  if (target.rfind("http://", 0) == 0) {  // absolute form
    // 7 is the length of the scheme prefix, so the search finds the slash after the host name; a
    // target with no such slash means the root page.
    const std::size_t slash = target.find('/', 7);
    target = slash == std::string::npos ? "/" : target.substr(slash);
  }
  const std::size_t q = target.find('?');
  const std::string path = target.substr(0, q);
  const std::string query = q == std::string::npos ? std::string() : target.substr(q + 1);
  if (for_log) r.target = loggable_target(target);
  if (const std::string* c = req.header("cookie"); for_log && c != nullptr) r.cookie = *c;

  std::string cmd, jtext;
  json cj;
  bool have_json = false, parsed = false;
  if (path == "/api.php" || path == "/login.php") {
    // The JSON may come as a field of the POST body, as a field of the query or as the whole
    // query. The first source that has it wins, so a POST without the field can still use its
    // query.
    if (req.method == "POST") have_json = http::form_field(req.body, "json", jtext);
    if (!have_json) have_json = http::form_field(query, "json", jtext);
    if (!have_json) {
      // A bare JSON object as the whole query.
      std::string bare = http::percent_decode(query, false);
      if (!bare.empty() && bare.front() == '{') {
        jtext = std::move(bare);
        have_json = true;
      }
    }
    if (have_json) {
      if (!http::valid_utf8(jtext)) jtext = plat::cp1251_to_utf8(jtext);
      cj = json::parse(jtext, nullptr, false);
      // Valid JSON that is no object, such as an array or a number, is treated like broken JSON
      // and answered with "bad json".
      parsed = !cj.is_discarded() && cj.is_object();
      if (parsed) {
        auto it = cj.find("cmd");
        if (it != cj.end() && it->is_string()) cmd = it->get<std::string>();
        if (for_log) r.json = masked_json(cj);
      } else if (for_log) {
        r.json = http::mask_password(jtext);
      }
    }
  } else if (path == "/config.xml") {
    // Gives the download a command name, so that the fault filter f.only can pick it like an API
    // command.
    cmd = "config.xml";
  }
  r.cmd = cmd;

  const Faults& f = state_.faults;
  bool hit = false;
  // The counter advances only for requests that match f.only, so every = 3 strikes the 3rd, 6th
  // and 9th matching request. max keeps an every of 0 from dividing by zero and makes it mean each
  // request.
  if ((f.silent || f.reset || !f.bad_answer.empty() || f.delay_ms > 0) && (f.only.empty() || f.only == cmd)) {
    ++fault_counter_;
    hit = fault_counter_ % uint64_t(std::max(f.every, 1)) == 0;
  }
  if (hit) {
    ++stats_.faults;
    // Silent and reset return before serve(), so the command has no effect: no login, no stored
    // value, no use of the session. Silent wins if both are set.
    if (f.silent) {
      r.kind = Reply::Kind::Silent;
      r.status = 0;
      r.note = "silent";
      return r;
    }
    if (f.reset) {
      r.kind = Reply::Kind::Reset;
      r.status = 0;
      r.note = "reset";
      return r;
    }
  }

  serve(req, path, cmd, cj, have_json, parsed, steady_ms, unix_now, r);

  // Delay and bad answers are applied after serve(), so the command has already taken effect; an
  // snmpset answered with an error page has still stored its values.
  if (hit) {
    if (f.delay_ms > 0) {
      r.delay_ms = f.delay_ms;
      r.note += " delay " + std::to_string(f.delay_ms);
    }
    if (!f.bad_answer.empty()) {
      // The client does not learn the new session id, although do_login has already stored that
      // session.
      r.set_cookie.clear();
      r.note += " " + f.bad_answer;
      if (f.bad_answer == "html") {
        r.content_type = "text/html; charset=utf-8";
        r.body = kErrorPage;
      } else if (f.bad_answer == "text") {
        r.content_type = "text/plain";
        r.body = "Service temporarily unavailable\n";
      } else if (f.bad_answer == "truncated") {
        r.body.resize(r.body.size() / 2);
      } else if (f.bad_answer == "empty") {
        r.body.clear();
      } else if (f.bad_answer == "http500") {
        r.status = 500;
        r.content_type = "text/html; charset=utf-8";
        r.body = kErrorPage;
      }
    }
  }
  if (!f.keep_alive || !req.keep_alive) r.close = true;
  return r;
}

// Checks the method, then the JSON, then the session, and dispatches on cmd. Command errors are
// reported in the JSON body and leave the HTTP status alone.
void Device::serve(const http::Request& req, const std::string& path, const std::string& cmd, const json& cj,
                   bool have_json, bool parsed, int64_t steady_ms, int64_t unix_now, Reply& r) {
  if (req.method != "GET" && req.method != "POST") {
    r.status = 405;
    r.content_type = "text/html";
    r.body = "<html><body><h1>Method Not Allowed</h1></body></html>\n";
    r.note = "method not allowed";
    return;
  }
  if (path == "/api.php" || path == "/login.php") {
    if (!have_json) {
      r.body = "{\"error\":\"no command\"}";
      r.note = "no command";
      return;
    }
    if (!parsed) {
      r.body = "{\"error\":\"bad json\"}";
      r.note = "bad json";
      return;
    }
    if (cmd == "login") {
      // Has to come before the session check, since a client without a session could not get one
      // otherwise.
      do_login(cj, steady_ms, r);
      return;
    }
    if (!session_ok(req, steady_ms)) {
      ++stats_.not_logged_in;
      r.body = "{\"error\":\"not logged in\",\"cmd\":\"";
      http::json_escape(r.body, cmd);
      r.body += "\"}";
      r.note = "not logged in";
      return;
    }
    // Counts commands sent with a valid session, unknown ones included; logins have their own
    // counters.
    ++stats_.commands;
    r.note = "ok";
    if (cmd == "ntplist") {
      r.body = "{\"cmd\":\"ntplist\",\"systime\":" + std::to_string(unix_now + state_.clock_skew_s) + "}";
    } else if (cmd == "board") {
      answer_board(r);
    } else if (cmd == "alarms") {
      answer_alarms(r);
    } else if (cmd == "getMIB") {
      answer_getmib(cj, false, r);
    } else if (cmd == "getMIBOverride") {
      answer_getmib(cj, true, r);
    } else if (cmd == "snmpget") {
      ++stats_.snmpget;
      answer_snmpget(cj, r);
    } else if (cmd == "snmpset") {
      answer_snmpset(cj, r);
    } else if (cmd == "portstat") {
      answer_portstat(r);
    } else if (cmd == "saveall") {
      ++stats_.saveall;
      r.body = "{\"cmd\":\"saveall\",\"result\":\"OK\"}";
    } else {
      r.body = "{\"cmd\":\"";
      http::json_escape(r.body, cmd);
      r.body += "\",\"error\":\"unknown command\"}";
      r.note = "unknown command";
    }
    return;
  }
  if (path == "/config.xml") {
    if (!session_ok(req, steady_ms)) {
      ++stats_.not_logged_in;
      r.status = state_.config_unauth_status;
      r.content_type = "text/html; charset=utf-8";
      r.body = kLoginPage;
      r.note = "not logged in";
      return;
    }
    ++stats_.config_downloads;
    r.content_type = "application/xml";
    // A text set through set_config_xml wins; config_size affects only the generated file.
    r.body = state_.config_xml.empty() ? make_config_xml(state_, state_.config_size) : state_.config_xml;
    r.note = "ok";
    return;
  }
  r.content_type = "text/html; charset=utf-8";
  if (path == "/" || path == "/index.html" || path == "/login.html") {
    r.body = kLoginPage;
    r.note = "page";
  } else {
    r.status = 404;
    r.body = kNotFoundPage;
    r.note = "not found";
  }
}

// Finds the session named by the sid cookie and charges this request to it, so it must be called
// once per request. With several valid sid entries the last one counts.
bool Device::session_ok(const http::Request& req, int64_t steady_ms) {
  const std::string* cookie = req.header("cookie");
  if (!cookie) return false;
  // "a=1; sid=0123abcd; b=2"
  uint64_t id = 0;
  bool found = false;
  std::size_t pos = 0;
  while (pos < cookie->size()) {
    std::size_t end = cookie->find(';', pos);
    if (end == std::string::npos) end = cookie->size();
    std::string part = cookie->substr(pos, end - pos);
    const std::size_t b = part.find_first_not_of(' ');
    if (b != std::string::npos && part.compare(b, 4, "sid=") == 0) {
      const std::string v = part.substr(b + 4);
      // Takes 1 to 16 lowercase hex digits, which fit in 64 bits, so stoull cannot throw; other
      // values are skipped as if absent.
      if (!v.empty() && v.size() <= 16 && v.find_first_not_of("0123456789abcdef") == std::string::npos) {
        id = std::stoull(v, nullptr, 16);
        found = true;
      }
    }
    pos = end + 1;
  }
  if (!found) return false;
  for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
    if (it->id != id) continue;
    // A limit of 0 turns its rule off. With idle_s = 60 a pause of exactly 60000 ms still passes
    // and 60001 does not; with max_requests = 3 the fourth request is refused and removes the
    // session.
    const bool idle = state_.session.idle_s > 0 && steady_ms - it->last_ms > int64_t(state_.session.idle_s) * 1000;
    const bool used_up = state_.session.max_requests > 0 && it->requests >= state_.session.max_requests;
    if (idle || used_up) {
      sessions_.erase(it);
      return false;
    }
    ++it->requests;
    it->last_ms = steady_ms;
    return true;
  }
  return false;
}

// Each successful login opens a new session and leaves earlier ones alone, until the limit is
// passed. Missing fields count as empty text.
void Device::do_login(const json& cj, int64_t steady_ms, Reply& r) {
  const std::string login = cj.contains("login") ? text_of(cj["login"]) : std::string();
  const std::string password = cj.contains("password") ? text_of(cj["password"]) : std::string();
  if (!same_text(login, state_.login) || !same_text(password, state_.password)) {
    ++stats_.login_failures;
    r.body = std::string("{\"cmd\":\"login\",\"error2\":\"") + kWrongPassword + "\"}";
    r.note = "wrong password";
    return;
  }
  ++stats_.logins;
  Session s;
  do {
    s.id = rng_();
  } while (s.id == 0);
  s.last_ms = steady_ms;
  sessions_.push_back(s);
  // New sessions go to the back, so the front is the oldest login, however recently it was used:
  // with a limit of 2, the third login ends the first.
  if (int(sessions_.size()) > server_.max_sessions) sessions_.erase(sessions_.begin());
  char sid[17];
  // 16 zero-padded lowercase digits, the form session_ok accepts; the 17th byte of sid is for the
  // terminator.
  std::snprintf(sid, sizeof sid, "%016llx", static_cast<unsigned long long>(s.id));
  r.set_cookie = std::string("sid=") + sid + "; path=/";
  r.body = "{\"cmd\":\"login\",\"result\":\"OK\"}";
  r.note = "ok";
}

// Rebuilds the list only after a change and otherwise sends the cached text. answer_snmpset and
// set_value need not mark it dirty, because board values do not appear in it.
void Device::answer_board(Reply& r) {
  if (board_dirty_) {
    std::string& o = board_cache_;
    o = "{\"cmd\":\"board\",\"boards\":[";
    for (int i = 0; i < kSlots; ++i) {
      const Board& b = state_.boards[i];
      if (i) o += ',';
      o += "{\"slot\":" + std::to_string(i + 1);
      if (!b.present) {
        o += ",\"present\":false,\"variant\":0,\"name\":\"\",\"comment\":\"\",\"alarm\":0,\"last_alarm\":\"\","
             "\"last_alarm_time\":0}";
        continue;
      }
      int level = b.alarm;
      // Priority 1 overrides any level; otherwise the first non-zero level stays. Starting from 0,
      // priorities 3 then 2 give 3, and 3 then 1 give 1.
      for (const Alarm& a : state_.alarms) {
        if (a.slot != i + 1) continue;
        if (a.prio == 1)
          level = 1;
        else if (level == 0)
          level = a.prio;
      }
      o += ",\"present\":true,\"variant\":" + std::to_string(b.variant) + ",";
      put_str(o, "name", b.name);
      o += ',';
      put_str(o, "comment", b.comment);
      o += ",\"alarm\":" + std::to_string(level) + ",";
      put_str(o, "last_alarm", b.last_alarm);
      o += ",\"last_alarm_time\":" + std::to_string(b.last_alarm_time) + "}";
    }
    o += "]}";
    board_dirty_ = false;
  }
  r.body = board_cache_;
}

void Device::answer_alarms(Reply& r) {
  std::string& o = r.body;
  o = "{\"cmd\":\"alarms\",\"alarms\":[";
  bool first = true;
  for (const Alarm& a : state_.alarms) {
    if (!first) o += ',';
    first = false;
    o += '{';
    put_str(o, "oid", a.oid);
    o += ",\"slot\":" + std::to_string(a.slot) + ",";
    put_str(o, "name", a.name);
    o += ",\"start\":" + std::to_string(a.start) + ",\"prio\":" + std::to_string(a.prio) + "}";
  }
  o += "]}";
}

void Device::answer_getmib(const json& cj, bool override_names, Reply& r) {
  const char* cmd = override_names ? "getMIBOverride" : "getMIB";
  // A missing or unreadable slot becomes 0, which the range check below refuses.
  const int slot = cj.contains("slot") ? int_of(cj["slot"], 0) : 0;
  std::string& o = r.body;
  if (slot < 1 || slot > kSlots) {
    o = std::string("{\"cmd\":\"") + cmd + "\",\"error\":\"bad slot\"}";
    r.note = "bad slot";
    return;
  }
  const Board& b = state_.boards[slot - 1];
  o = std::string("{\"cmd\":\"") + cmd + "\",\"slot\":" + std::to_string(slot) + ",";
  if (override_names) {
    o += "\"MIBOverride\":{";
    bool first = true;
    if (b.present) {
      for (const auto& [oid, name] : b.override_names) {
        if (!first) o += ',';
        first = false;
        o += '"';
        http::json_escape(o, oid);
        o += "\":\"";
        http::json_escape(o, name);
        o += '"';
      }
    }
    o += "}}";
  } else {
    o += "\"MIB\":[";
    bool first = true;
    // An empty slot is no error; it gives an empty list. Null values are listed here, although
    // snmpget leaves them out.
    if (b.present) {
      for (const auto& [oid, v] : b.values) {
        if (!first) o += ',';
        first = false;
        o += '"';
        http::json_escape(o, oid);
        o += '"';
      }
    }
    o += "]}";
  }
}

// Answers each requested OID in one of three ways: a null value is omitted, an unknown OID or
// absent board gives empty text with noSuchInstance, and anything else gives its value. Items that
// are not strings are skipped.
void Device::answer_snmpget(const json& cj, Reply& r) {
  auto vl = cj.find("varlist");
  if (vl == cj.end() || !vl->is_array()) {
    r.body = "{\"cmd\":\"snmpget\",\"error\":\"no varlist\"}";
    r.note = "no varlist";
    return;
  }
  bool s2d = false;
  // Accepts both true and the text "true"; anything else counts as false.
  if (auto it = cj.find("strings2data"); it != cj.end()) s2d = (it->is_boolean() && it->get<bool>()) || (it->is_string() && *it == "true");
  std::string& o = r.body;
  o = "{\"cmd\":\"snmpget\",\"result\":{";
  std::vector<std::string> done;
  bool first = true;
  for (const json& item : *vl) {
    if (!item.is_string()) continue;
    const std::string oid = item.get<std::string>();
    // The answer is an object keyed by OID, so a repeated OID would produce the same key twice.
    if (std::find(done.begin(), done.end(), oid) != done.end()) continue;
    done.push_back(oid);
    int slot = 0;
    std::string short_oid;
    const json* value = nullptr;
    if (split_full_oid(oid, slot, short_oid) && slot >= 1 && slot <= kSlots && state_.boards[slot - 1].present) {
      const auto& vals = state_.boards[slot - 1].values;
      auto it = vals.find(short_oid);
      if (it != vals.end()) {
        value = &it->second;
        if (value->is_null()) continue;  // left out of the answer
      }
    }
    if (!first) o += ',';
    first = false;
    o += '"';
    http::json_escape(o, oid);
    o += "\":{";
    put_str(o, "oid", oid);
    o += ",\"value\":";
    std::string status = "OK";
    if (!value) {
      o += "\"\"";
      status = "noSuchInstance";
    } else if (value->is_object()) {
      // A value stored as an object carries its own status, which lets a scenario return an error
      // for one OID; without a status it stays OK, and without a value the text is empty.
      auto v = value->find("value");
      put_value(o, v == value->end() ? json("") : *v, s2d);
      if (auto st = value->find("status"); st != value->end() && st->is_string()) status = st->get<std::string>();
    } else {
      put_value(o, *value, s2d);
    }
    o += ',';
    put_str(o, "status", status);
    o += '}';
  }
  o += "}}";
}

// Here varlist is an object from OID to new value. Values are stored as text, so 35 becomes "35"
// and null becomes an empty string. On a present board an OID it did not have is added and not
// refused; an absent board gives noSuchObject.
void Device::answer_snmpset(const json& cj, Reply& r) {
  auto vl = cj.find("varlist");
  if (vl == cj.end() || !vl->is_object()) {
    r.body = "{\"cmd\":\"snmpset\",\"error\":\"no varlist\"}";
    r.note = "no varlist";
    return;
  }
  std::string& o = r.body;
  o = "{\"cmd\":\"snmpset\",\"result\":{";
  bool first = true;
  for (auto& [oid, v] : vl->items()) {
    int slot = 0;
    std::string short_oid;
    std::string status = "OK";
    if (split_full_oid(oid, slot, short_oid) && slot >= 1 && slot <= kSlots && state_.boards[slot - 1].present)
      state_.boards[slot - 1].values[short_oid] = v.is_string() ? v : json(text_of(v));
    else
      status = "noSuchObject";
    if (!first) o += ',';
    first = false;
    o += '"';
    http::json_escape(o, oid);
    o += "\":{";
    put_str(o, "oid", oid);
    o += ',';
    put_str(o, "value", text_of(v));
    o += ',';
    put_str(o, "status", status);
    o += '}';
  }
  o += "}}";
}

void Device::answer_portstat(Reply& r) {
  // Traffic flows on linked ports between two questions.
  for (std::size_t p = 0; p < state_.ports.size(); ++p) {
    json& port = state_.ports[p];
    auto st = port.find("status");
    // Only ports whose status is an integer with bit 0 set gain traffic; the others keep their
    // counters.
    if (st == port.end() || !st->is_number_integer() || (st->get<int64_t>() & 1) == 0) continue;
    // The steps depend on the port index, so ports grow apart: on each call UcRx rises by 1000 on
    // port 0 and by 1003 on port 3. Counters that a port lacks are not created.
    for (auto [key, step] : {std::pair{"UcRx", 1000 + p}, {"UcTx", 800 + p}, {"BcRx", 3}}) {
      auto it = port.find(key);
      // Tested first because is_number_integer is true for unsigned numbers as well.
      if (it != port.end() && it->is_number_unsigned())
        *it = it->get<uint64_t>() + step;
      else if (it != port.end() && it->is_number_integer())
        *it = it->get<int64_t>() + int64_t(step);
    }
  }
  std::string& o = r.body;
  o = "{\"cmd\":\"portstat\",\"ports\":[";
  for (std::size_t p = 0; p < state_.ports.size(); ++p) {
    if (p) o += ',';
    o += state_.ports[p].dump(-1, ' ', false, json::error_handler_t::replace);
  }
  o += "]}";
}

void Device::raise_alarm(Alarm a, int64_t unix_now) {
  std::lock_guard lk(mu_);
  // A start of 0 means now by the chassis clock, skew included, so the alarm agrees with the time
  // ntplist reports.
  if (a.start == 0) a.start = unix_now + state_.clock_skew_s;
  if (a.oid.empty()) a.oid = ".4." + std::to_string(a.slot) + ".1.0";
  // An alarm with a slot outside the range is still listed, but no board records it. The name is
  // copied before the alarm is moved into the list.
  if (a.slot >= 1 && a.slot <= kSlots) {
    Board& b = state_.boards[a.slot - 1];
    b.last_alarm = a.name;
    b.last_alarm_time = a.start;
  }
  state_.alarms.push_back(std::move(a));
  board_dirty_ = true;
}

// Slot 0 and empty texts match everything, and all given conditions have to hold, so (0, "", "")
// clears the whole list. Returns how many went; the boards keep their last_alarm.
int Device::clear_alarms(int slot, const std::string& name, const std::string& oid) {
  std::lock_guard lk(mu_);
  const auto before = state_.alarms.size();
  std::erase_if(state_.alarms, [&](const Alarm& a) {
    return (slot == 0 || a.slot == slot) && (name.empty() || a.name == name) && (oid.empty() || a.oid == oid);
  });
  board_dirty_ = true;
  return int(before - state_.alarms.size());
}

void Device::set_board(const Board& b) {
  if (b.slot < 1 || b.slot > kSlots) return;
  std::lock_guard lk(mu_);
  state_.boards[b.slot - 1] = b;
  board_dirty_ = true;
}

void Device::remove_board(int slot) {
  if (slot < 1 || slot > kSlots) return;
  std::lock_guard lk(mu_);
  Board empty;
  // The empty board still needs its slot number. Alarms of that slot stay in the alarm list,
  // though the board list ignores them while the slot is empty.
  empty.slot = slot;
  state_.boards[slot - 1] = empty;
  board_dirty_ = true;
}

// Stores any JSON type unchanged, unlike snmpset, so null can hide an OID from snmpget and an
// object can set its status. It works on an empty slot too, and returns false only for a slot out
// of range.
bool Device::set_value(int slot, const std::string& short_oid, json value) {
  if (slot < 1 || slot > kSlots) return false;
  std::lock_guard lk(mu_);
  state_.boards[slot - 1].values[short_oid] = std::move(value);
  return true;
}

void Device::set_faults(const Faults& f) {
  std::lock_guard lk(mu_);
  state_.faults = f;
  // Counting starts afresh, so with every = 3 the third matching request from now is the first to
  // be hit.
  fault_counter_ = 0;
}

Faults Device::faults() const {
  std::lock_guard lk(mu_);
  return state_.faults;
}

void Device::set_clock_skew(int64_t s) {
  std::lock_guard lk(mu_);
  state_.clock_skew_s = s;
}

// session_ok reads the rules at each check, so new limits apply to open sessions as well.
void Device::set_session_rules(const SessionRules& r) {
  std::lock_guard lk(mu_);
  state_.session = r;
}

// Forces a new login: the next command with an old cookie gets "not logged in", while the
// credentials stay the same.
void Device::expire_sessions() {
  std::lock_guard lk(mu_);
  sessions_.clear();
}

// Sessions already open remain valid; follow with expire_sessions() to end them.
void Device::set_credentials(const std::string& login, const std::string& password) {
  std::lock_guard lk(mu_);
  state_.login = login;
  state_.password = password;
}

// An empty text returns to the generated file, for which size is the wanted length in bytes.
void Device::set_config_xml(std::string text, std::size_t size) {
  std::lock_guard lk(mu_);
  state_.config_xml = std::move(text);
  state_.config_size = size;
}

void Device::count_connection() {
  std::lock_guard lk(mu_);
  ++stats_.connections;
}

// The copy is made while the lock is held, so the caller gets one consistent state and can read it
// without locking.
ChassisState Device::snapshot() const {
  std::lock_guard lk(mu_);
  return state_;
}

ChassisStats Device::stats() const {
  std::lock_guard lk(mu_);
  return stats_;
}

}  // namespace chassis_sim
