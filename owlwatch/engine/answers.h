// Decoding of the KV-3U chassis' answers.
//
// The receive loop hands every answer (and every missing answer) of a KV-3U node to
// PAK_GET_INF (session.h), or to PAK_GET_INF_HTTP when it knows the HTTP status:
//
//   no answer      link verdict, then NoAns + 1
//   an answer that cannot be read (not one JSON object, HTTP status below 400): the
//                  receive loop takes it as no answer (ANSWER_UNREADABLE), so a device
//                  that stops speaking the protocol is lost like a silent one
//   an answer      AnsCount + 1, NoAns := 0, link verdict; then
//                  HTTP status 400 or above, not one JSON object, or "error" set:
//                    nothing decoded, the session goes back to the board list
//                    ("not logged in": the next request is a login instead)
//                  "error2" = "неверное имя или пароль": the login failed (reported as
//                    "Ошибка аутентификации" once per clearing of the node)
//                  not logged in yet: this answer is the successful login
//                  else by "cmd": ntplist, board, alarms, portstat, getMIB,
//                    getMIBOverride, snmpget, snmpset (anything else is logged)
//
// Members are read leniently (json_lenient.h): a missing key reads as "" or 0 and a
// number may come as a number or as a text. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json_lenient.h"
#include "node_model.h"
#include "session.h"

// One answer with its HTTP status code (PAK_GET_INF takes every answer as status 200).
void PAK_GET_INF_HTTP(int node, T3UDev& dev, long http_status, const std::string& body);

// The JSON of an answer as the decoding needs it, read where the answer came in (a poll
// thread): the parse touches no node data. `json` is nullopt when the body is not one
// JSON object; an HTTP error answer is not parsed at all.
struct TAnswerRead {
  long status = 200;
  std::size_t body_size = 0;  // of the body it was read from
  bool logged = false;        // its debug line (ANSWER_LOG) is written already
  std::optional<TJsonAnswer> json;
};
TAnswerRead ANSWER_READ(long http_status, std::string_view body);
// True when a read answer is no answer for the link: not one JSON object, although the
// HTTP status says it should be.
bool ANSWER_UNREADABLE(const TAnswerRead& read);
// PAK_GET_INF_HTTP with the answer already read.
void PAK_GET_INF_READ(int node, T3UDev& dev, const std::string& body, const TAnswerRead& read);
// An unreadable answer (ANSWER_UNREADABLE) on the no-answer road: logged, the session
// back to the board list, then as PAK_GET_INF without an answer.
void PAK_GET_INF_UNREADABLE(int node, T3UDev& dev, const std::string& body, bool logged = false);
// The important debug line of an answer ("GET_INF:  Ans[n b]=...", cut at 1000
// characters). Any thread: a poll thread writes it as the answer comes in, so that the
// main thread does not format the text.
void ANSWER_LOG(int node, std::string_view body);

// Dispatch of a decoded answer on its "cmd" (the first answer after a login request is
// the login itself).
void GET_INF_JSON(T3UDev& dev, int node, const TJsonAnswer& answer);

// "ntplist": StateTime := "systime"; a clock more than 150 s away from the station's
// (compared in UTC) is reported once per clearing: the event "Расхождение в системном
// времени" and, for the administrator with CFG_SHOWMESSAGE on, a warning box.
void GET_INF_TIME(T3UDev& dev, int node, const TJson& answer);
// "board": slot states and parameter lists of the reported boards (NK_3U only).
void GET_INF_BOARDS(T3UDev& dev, int node, const TJsonAnswer& answer);
// "alarms": replaces the alarm set and reports the changes.
void GET_INF_ALRS(T3UDev& dev, int node, const TJson& answer);
// "portstat": port counters of the first NX-01 switch.
void GET_INF_ETH(T3UDev& dev, int node, const TJsonAnswer& answer);
// "getMIB": nothing is taken from it.
void GET_INF_MIB(T3UDev& dev, int node, const TJson& answer);
// "snmpget": every member of "result" to the board catalogue (or the regenerator table,
// or the board configuration window while it reads).
void GET_INF_OID(T3UDev& dev, int node, const TJsonAnswer& answer);
// "getMIBOverride": sensor names of TB-04 / ZC-220 boards into the parameters' comments.
void GET_INF_MIBOver(T3UDev& dev, int node, const TJson& answer);

// Debug listing of the node's present slots.
void DEV_MlogParams(int node);

// The board configuration window, while it reads (T3UDev::CfgReadActive): every answered
// value with status "OK" goes to it instead of the board catalogue (OID already short).
extern void (*ZU_GETINF_OID)(int node, int slot, const std::string& oid, const std::string& value);
