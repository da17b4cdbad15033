// Requests of the KV-3U chassis' HTTP API.
//
// Every command is a small JSON object carried as the query argument json=<JSON> of a
// GET to port 80 of the chassis:
//
//   login           /login.php?json={"cmd":"login","login":"admin","password":""}
//   ntplist, board, alarms, portstat
//                   /api.php?json={"cmd":"board"}
//   getMIB, getMIBOverride
//                   /api.php?json={"cmd":"getMIB","slot":3}
//   snmpget         /api.php?json={"cmd":"snmpget","strings2data":true,"varlist":[".4.3.6.1.1.0"]}
//   snmpset         /api.php?json={"cmd":"snmpset","varlist":{".4.3.6.0":1}}
//
// The builders return the path (the part after the address) as plain text; API_URL
// percent-encodes it for the session client, which puts the board request on the wire
// as /api.php?json={%22cmd%22:%22board%22}.
//
// Texts inserted into the JSON (login, password, OIDs) are escaped as JSON string
// content; besides the quote, the backslash and control characters, "&", "+" and ";"
// are written as \u0026, \u002B and \u003B, so that no inserted text can end or split
// the query argument. The fixed requests contain none of these and stay byte for byte
// as shown above.
//
// Passwords never reach a log line or Thr.LastReq: API_MaskSecrets replaces the value of
// every "password" member (plain or percent-encoded) by ***.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_client.h"

// User agent of the session client.
inline constexpr const char* API_USER_AGENT = "Opera/9.80 (Windows NT 6.1; U; ru) Presto/2.10.289 Version/12.00";

// Longest request target (the percent-encoded path with its query) a request may have.
constexpr std::size_t API_TARGET_MAX = 4096;

// Longest answer taken from a chassis. The largest answers measured are a few tens of
// kilobytes (the simulated full chassis: "board" 2.5 KB, "portstat" 1.7 KB, an
// "snmpget" of a 4 KiB request 15 KB); a device that sends more, or never ends its
// answer, is cut here and the exchange counts as failed (no answer), so it is not
// downloaded over and over.
constexpr std::size_t API_ANSWER_MAX = 1u << 20;

// Options of the HTTP client that talks to chassis: connect 3 s, whole exchange 10 s,
// the session's user agent, answers cut at API_ANSWER_MAX. abort may be nullptr.
plat::HttpOptions API_HttpOptions(const std::atomic<bool>* abort);

// JSON string content of a text (without the surrounding quotes), escaped as above.
std::string API_JsonText(std::string_view text);

// "/login.php?json=" + {"cmd":"login","login":<login>,"password":<password>}
std::string API_LOGIN_PATH(std::string_view login, std::string_view password);
// "/api.php?json=" + {"cmd":<cmd>}  (ntplist, board, alarms, portstat)
std::string API_CMD_PATH(std::string_view cmd);
// "/api.php?json=" + {"cmd":<cmd>,"slot":<slot>}  (getMIB, getMIBOverride)
std::string API_SLOT_CMD_PATH(std::string_view cmd, int slot);
// "/api.php?json=" + {"cmd":"snmpget","strings2data":true,"varlist":[<oids>...]}
// (the OIDs as given, in order; the caller lists each once).
std::string API_SNMPGET_PATH(const std::vector<std::string>& oids);
// "/api.php?json=" + {"cmd":"snmpset","varlist":{".4.<slot>.6.0":<line>}}: the DSL board
// in the slot is to gather the regenerator data of line (1 = pair A, 2 = pair B).
std::string API_SNMPSET_PATH(int slot, int line);

// How many of the leading OIDs fit into one snmpget request whose percent-encoded path
// stays within max_target bytes (0 when not even the first fits).
std::size_t API_SNMPGET_FIT(const std::vector<std::string>& oids, std::size_t max_target = API_TARGET_MAX);
// The parts of that count, for a caller that fills a request as it goes: the target of
// an empty varlist, and what one more OID adds to it (its separator not included).
std::size_t API_SNMPGET_BASE_SIZE();
std::size_t API_SNMPGET_OID_SIZE(std::string_view oid);

// True when an OID is plain text (letters, digits and dots, as every OID of a
// dictionary): then it reads the same quoted in JSON and percent-encoded in a URL.
bool API_OID_IS_PLAIN(std::string_view oid);

// The URL of an snmpget request written straight from its OIDs, with no path text or
// per-OID string in between: the same text as API_URL(ip, API_SNMPGET_PATH(oids)). For
// plain OIDs only (API_OID_IS_PLAIN); each OID is given in two pieces (".4.<slot>" and
// the short OID) that are written one after the other.
class TSnmpGetUrl {
 public:
  // target_size: the encoded path's size when known (room is made for it at once).
  TSnmpGetUrl(std::string_view ip, std::size_t target_size);
  void Add(std::string_view head, std::string_view tail);
  std::string Finish();

 private:
  std::string url_;
  bool first_ = true;
};

// "http://" + ip + the percent-encoded path (Url_Encode); an empty path gives "".
std::string API_URL(std::string_view ip, std::string_view path);
// "http://" + ip + path with the JSON left as it is (UTF-8, not percent-encoded), as the
// blocking regenerator request sends it.
std::string API_URL_RAW(std::string_view ip, std::string_view path);

// The text with the value of every "password" member replaced by ***: the JSON fields
// are walked in the plain form "password":"..." or, in a text without a plain quote,
// the percent-encoded form %22password%22:%22...%22. Strings are read whole, escapes
// included, so a login that holds the key's text is never taken for the key; a value
// without its closing quote is masked to the end.
std::string API_MaskSecrets(std::string_view text);
