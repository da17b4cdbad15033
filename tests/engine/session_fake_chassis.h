// An in-process stand-in for a KV-3U chassis for the session tests: it reads the request
// URL the session built and answers it the way the device API does.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "str_utils.h"
#include "text/cp1251.h"

namespace sesstest {

// The JSON of a request URL (percent-decoded, CP1251 back to UTF-8); null when none.
inline nlohmann::json request_json(const std::string& url) {
  const std::size_t at = url.find("json=");
  if (at == std::string::npos) return nullptr;
  std::string bytes;
  const std::string enc = url.substr(at + 5);
  for (std::size_t i = 0; i < enc.size(); ++i) {
    if (enc[i] == '%' && i + 2 < enc.size()) {
      bytes += char(std::stoi(enc.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      bytes += enc[i];
    }
  }
  return nlohmann::json::parse(plat::cp1251_to_utf8(bytes), nullptr, false);
}

inline std::string request_cmd(const std::string& url) {
  const nlohmann::json j = request_json(url);
  return j.is_object() && j.contains("cmd") ? j["cmd"].get<std::string>() : std::string();
}

struct FakeChassis {
  struct Board {
    int slot;
    std::string name;
  };
  std::vector<Board> boards;
  std::string password;                       // the login's password
  std::set<std::string> silent_oids;          // OIDs the chassis never returns
  std::map<std::string, std::string> values;  // OID -> value ("1" when absent)
  int64_t clock_offset = 0;                   // device clock minus station clock, seconds
  std::vector<std::string> log;               // commands answered, in order
  std::vector<std::string> targets;           // request targets seen

  std::string answer(const std::string& url) {
    const std::size_t path_at = url.find('/', std::string("http://").size());
    targets.push_back(path_at == std::string::npos ? url : url.substr(path_at));
    const nlohmann::json req = request_json(url);
    const std::string cmd = req.is_object() ? req.value("cmd", "") : "";
    log.push_back(cmd);
    nlohmann::json a = nlohmann::json::object();
    if (cmd == "login") {
      if (req.value("password", "") != password) a["error2"] = "неверное имя или пароль";
      return a.dump();
    }
    a["cmd"] = cmd;
    if (cmd == "ntplist") {
      a["systime"] = UnixNow() + clock_offset;
    } else if (cmd == "board") {
      a["boards"] = nlohmann::json::array();
      for (const Board& b : boards) a["boards"].push_back({{"slot", b.slot}, {"present", true}, {"name", b.name}});
    } else if (cmd == "alarms") {
      a["alarms"] = nlohmann::json::array();
    } else if (cmd == "getMIBOverride") {
      a["MIBOverride"] = {{".6.1", "Дверь"}, {".6.2", "Пожар"}, {".9.1", "Вход"}};
    } else if (cmd == "portstat") {
      a["ports"] = nlohmann::json::array();
      for (int p = 0; p < 10; ++p) a["ports"].push_back({{"slot", p}, {"status", 0x0B}});
    } else if (cmd == "snmpget") {
      a["result"] = nlohmann::json::object();
      int n = 0;
      for (const auto& o : req["varlist"]) {
        const std::string oid = o.get<std::string>();
        if (silent_oids.count(oid)) continue;
        const auto v = values.find(oid);
        a["result"]["r" + std::to_string(n++)] = {
            {"oid", oid}, {"value", v == values.end() ? "1" : v->second}, {"status", "OK"}};
      }
    }
    return a.dump();
  }
};

}  // namespace sesstest
