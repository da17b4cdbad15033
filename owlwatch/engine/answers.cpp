/*
 * Takes a node's HTTP answer from raw text to updated device state. ANSWER_READ parses the body,
 * PAK_GET_INF_READ settles reachability, HTTP status and the two error members, and GET_INF_JSON
 * passes what is left to the handler for its "cmd". The handlers share the T3UDev they are given:
 * the board answer sets the Present and BrdKind fields by which the port and override handlers
 * find or interpret a slot. An answer that arrives while LoggedIn is false counts as the login
 * reply and its content is not decoded.
 */
#include "answers.h"

#include <array>
#include <charconv>
#include <limits>
#include <span>

#include "alarms.h"
#include "board_catalogue.h"
#include "cfg_globals.h"
#include "mib_dict.h"
#include "mlog.h"
#include "notify.h"
#include "reg_list.h"
#include "session_cycle.h"
#include "str_utils.h"

// Receives the items of an snmpget answer while CfgReadActive is set. It may stay null:
// GET_INF_OID tests it before the call and then just logs the item.
void (*ZU_GETINF_OID)(int node, int slot, const std::string& oid, const std::string& value) = nullptr;

namespace {

// Compared as exact text with the "error" member of an answer, and kWrongLogin with "error2". A
// changed letter would turn a login problem into an ordinary error.
const char* const kNotLoggedIn = "not logged in";
const char* const kWrongLogin = "неверное имя или пароль";
const char* const kAuthFailed = "Ошибка аутентификации";
const char* const kClockDiffers = "Расхождение в системном времени";
// The limit itself still passes: a difference of 150 seconds is accepted, 151 is reported.
constexpr int64_t kClockToleranceSec = 150;

std::string num(int64_t v) { return std::to_string(v); }

int32_t clamp32(int64_t v) {
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return int32_t(v);
}

// A plain cast would wrap, turning 70000 into 4464; here it becomes 65535, and negative values
// become 0.
uint16_t clamp16(int64_t v) {
  if (v < 0) return 0;
  if (v > 65535) return 65535;
  return uint16_t(v);
}

// The members of a listed element named by keys (distinct), each as TJsonAnswer::member
// finds it (nullptr when none or the element is no object), in one walk over the
// members instead of a search per key: board and port objects are read whole.
template <std::size_t N>
std::array<const TJsonFlat*, N> members_of(const TJsonAnswer& answer, const TJsonListElem& e,
                                           const std::array<std::string_view, N>& keys) {
  std::array<const TJsonFlat*, N> found{};
  for (uint32_t m = e.first; m < e.first + e.count && m < answer.members.size(); ++m) {
    const TJsonFlatMember& member = answer.members[m];
    for (std::size_t k = 0; k < N; ++k) {
      if (member.key == keys[k]) {
        found[k] = &member.value;  // a repeated name: its last value
        break;
      }
    }
  }
  return found;
}

uint64_t sat_add(uint64_t a, uint64_t b) {
  // The test subtracts instead of adding, so it cannot overflow itself. A total that would pass
  // the 64-bit limit stays at the maximum rather than restarting near zero.
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

// The array member of an answer, or nullptr (logged).
const TJson* array_member(const TJson& answer, const char* key, int node) {
  const TJson* a = JFind(answer, key);
  if (!a || !a->is_array()) {
    mLog(node, std::string("no \"") + key + "\" in the answer");
    return nullptr;
  }
  return a;
}

// The elements of a listed array member of an answer; false when the answer has no such
// array (logged).
bool listed_member(const TJsonAnswer& answer, const char* key, int node, std::span<const TJsonListElem>& elems) {
  // The parsed top object only proves that the array exists; the elements come from the flat list
  // of the same answer. The span refers to data outside this function, so the answer must outlive
  // its use.
  if (!array_member(answer.top, key, node)) return false;
  elems = answer.list(key);
  return true;
}

std::string port_link_text(int64_t status) {
  // Bit 0 is the link; without it the other bits are ignored. Status 13 has bits 0, 2 and 3 set
  // and gives 100M/FD; status 1 gives 10M/HD. When both speed bits are set, 1000M wins.
  if ((status & 1) == 0) return "Down";
  std::string s = (status & 2) ? "1000M" : (status & 4) ? "100M" : "10M";
  s += (status & 8) ? "/FD" : "/HD";
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------------
// Entry
// ---------------------------------------------------------------------------------

void PAK_GET_INF(int node, T3UDev& dev, bool has_answer, const std::string& text) {
  if (!has_answer) {
    // Called before the increment, so NoAns does not yet include this miss. On the answered path
    // the counter is zeroed before the same call.
    DEV_CHECK_ANS_OR_NO(node, dev);
    fInc(dev.NoAns);
    mLog(node, "Main: false, no answer", true);
    return;
  }
  // A caller with text alone has no HTTP status; 200 lets the text pass the check for 400 and
  // above.
  PAK_GET_INF_HTTP(node, dev, 200, text);
}

// The answer as the debug log shows it: long answers are cut, the memo is for reading,
// not for archiving. Written in parts, without a copy of the answer.
void ANSWER_LOG(int node, std::string_view body) {
  constexpr std::size_t kShown = 1000;
  const std::string_view shown = body.substr(0, plat::short_len(body, kShown));
  // A 64-bit size has at most 20 digits, so the conversion always fits and its error code needs no
  // test.
  char size[24];
  const auto r = std::to_chars(size, size + sizeof size, body.size());
  mLogParts(node,
            {"GET_INF:  Ans[", std::string_view(size, std::size_t(r.ptr - size)), "b]=\"", shown,
             shown.size() < body.size() ? "...\"" : "\""},
            true);
}

TAnswerRead ANSWER_READ(long http_status, std::string_view body) {
  TAnswerRead r;
  r.status = http_status;
  r.body_size = body.size();
  // For a status of 400 or more json stays empty without a parse attempt, so an empty json alone
  // does not mean broken text; ANSWER_UNREADABLE checks the status too.
  if (http_status < 400) r.json = JsonParseAnswer(body);
  return r;
}

bool ANSWER_UNREADABLE(const TAnswerRead& read) { return read.status < 400 && !read.json; }

// Books a body that could not be parsed as a missing answer: NoAns grows and AnsCount does not.
// PAK_GET_INF_READ differs for the same body, as it counts the answer and resets NoAns before it
// finds the JSON missing.
void PAK_GET_INF_UNREADABLE(int node, T3UDev& dev, const std::string& body, bool logged) {
  if (!logged) ANSWER_LOG(node, body);
  mLog(node, "Невозможно распарсить JSON", true);
  SESSION_BACK_TO_BOARD(dev);
  PAK_GET_INF(node, dev, false, std::string());
}

void PAK_GET_INF_HTTP(int node, T3UDev& dev, long http_status, const std::string& body) {
  PAK_GET_INF_READ(node, dev, body, ANSWER_READ(http_status, body));
}

void PAK_GET_INF_READ(int node, T3UDev& dev, const std::string& body, const TAnswerRead& read) {
  fInc(dev.Thr.AnsCount);
  // The caller may have logged the body already; the flag keeps it from appearing twice.
  if (!read.logged) ANSWER_LOG(node, body);
  if (node < 1 || node > DEV_MAX) return;
  // The node answered, whatever the text: it is reachable.
  dev.NoAns = 0;
  // Must follow the reset of NoAns, so that the check sees the node as answering.
  DEV_CHECK_ANS_OR_NO(node, dev);

  if (read.status >= 400) {
    mLog(node, "HTTP status " + num(read.status) + ", answer not decoded", true);
    SESSION_BACK_TO_BOARD(dev);
    return;
  }
  const std::optional<TJsonAnswer>& parsed = read.json;
  if (!parsed) {
    mLog(node, "Невозможно распарсить JSON", true);
    SESSION_BACK_TO_BOARD(dev);
    return;
  }
  const TJson& answer = parsed->top;
  // An empty string stands for "no error" here. Losing the login clears LoggedIn, so the next
  // answer without an error is taken as the login reply; other errors send the session back to the
  // board step.
  const std::string error = JStr(answer, "error");
  if (!error.empty()) {
    mLog(node, "  error=" + error, true);
    if (error == kNotLoggedIn)
      dev.Thr.LoggedIn = false;
    else
      SESSION_BACK_TO_BOARD(dev);
    return;
  }
  const std::string error2 = JStr(answer, "error2");
  if (!error2.empty()) {
    mLog(node, "  error2=" + error2, true);
    if (error2 == kWrongLogin) {
      // AuthReport lets a failed login be reported once. It is cleared right after, so repeated
      // refusals stay quiet until it is set again.
      if (dev.AuthReport) Notify().WriteErrorLog_ALR(dev, 0, AL_AVARIA, Now(), kAuthFailed, false);
      dev.AuthReport = false;
      dev.Thr.LoggedIn = false;
    }
    return;
  }
  GET_INF_JSON(dev, node, *parsed);
  if (DEBUG_MODE) mLog(node, "PAK_GET_INF: set new cmdn=" + num(dev.CMDN));
}

void GET_INF_JSON(T3UDev& dev, int node, const TJsonAnswer& parsed) {
  const TJson& answer = parsed.top;
  const std::string cmd = JStr(answer, "cmd");
  if (DEBUG_MODE) mLog(node, "GET_INF_JSON: cmd  = " + cmd);
  // The first answer that gets here while logged out only sets the flag. Its cmd is not looked at,
  // so any data in it has to be requested again.
  if (!dev.Thr.LoggedIn) {
    dev.Thr.LoggedIn = true;
    mLog(node, " Logged successfully");
    return;
  }
  if (cmd == "ntplist")
    GET_INF_TIME(dev, node, answer);
  else if (cmd == "board")
    GET_INF_BOARDS(dev, node, parsed);
  else if (cmd == "alarms")
    GET_INF_ALRS(dev, node, answer);
  else if (cmd == "portstat")
    GET_INF_ETH(dev, node, parsed);
  else if (cmd == "getMIB")
    GET_INF_MIB(dev, node, answer);
  else if (cmd == "snmpget")
    GET_INF_OID(dev, node, parsed);
  else if (cmd == "snmpset")
    ;  // nothing to take
  else if (cmd == "getMIBOverride")
    GET_INF_MIBOver(dev, node, answer);
  else
    mLog(node, "Unknown cmd  = " + cmd, true);
}

// ---------------------------------------------------------------------------------
// Per command
// ---------------------------------------------------------------------------------

void GET_INF_TIME(T3UDev& dev, int node, const TJson& answer) {
  const TJson* systime = JFind(answer, "systime");
  if (!systime) {
    mLog(node, "ntplist: no \"systime\" in the answer");
    return;
  }
  const int64_t device_seconds = JInt(systime);
  dev.StateTime = UnixTimeToDateTimeZ(device_seconds);
  const int64_t diff = DeviceClockDiffSec(device_seconds);
  // TimeWarned limits the report to one. StateTime is already updated at this point, so the shown
  // device time stays current even when nothing is reported.
  if (diff <= kClockToleranceSec || dev.TimeWarned) return;
  dev.TimeWarned = true;
  Notify().WriteErrorLog_ALR(dev, 0, AL_NESROCHNO, Now(), kClockDiffers, true);
  // The log entry above is written for everybody; the warning box needs both an administrator and
  // the message setting.
  if (IS_ADMIN && CFG_SHOWMESSAGE) {
    Notify().ShowWarning("Время устройства " + dev.Name + " [" + MakeIP(dev) +
                         "] отлично от времени рабочей станции!\rТекущее время на устройстве: " +
                         plat::fmt_date_time(dev.StateTime) +
                         "\rТекущее время на рабочей станции: " + plat::fmt_date_time(Now()));
  }
}

void GET_INF_BOARDS(T3UDev& dev, int node, const TJsonAnswer& answer) {
  if (dev.DevType != NK_3U) return;
  mLog(node, "_GET BOARDS_", true);
  std::span<const TJsonListElem> boards;
  if (!listed_member(answer, "boards", node, boards)) return;
  // The wider parameter set is added only for the node whose window is open, and only with the
  // poll-all setting on.
  const bool poll_all = node == CUR_DEV && NODE_WINDOW_VISIBLE && CFG_POLL_ALL;
  const std::size_t count = std::min<std::size_t>(boards.size(), SLOT_MAX);
  for (std::size_t i = 0; i < count; ++i) {
    const TJsonListElem& b = boards[i];
    if (!b.object) continue;
    static constexpr std::array<std::string_view, 8> kKeys = {
        "slot", "present", "variant", "last_alarm_time", "name", "last_alarm", "comment", "alarm"};
    const auto [m_slot, m_present, m_variant, m_alarm_time, m_name, m_last_alarm, m_comment, m_alarm] =
        members_of(answer, b, kKeys);
    // The low byte is taken first and then clamped: 23 becomes 22, while 256 becomes 0 and then 1.
    // Two elements that end on the same slot overwrite each other, the later one winning.
    int slot = int(JInt(m_slot) & 0xFF);
    const int reported = slot;
    if (fMinMax(slot, 1, SLOT_MAX)) mLog(node, "Slot " + num(reported) + " вышел за пределы. Приведен.", true);
    TSLOTS& s = dev.Slots[slot];
    s.Present = JText(m_present) == "true";
    // An empty slot loses only its Present mark. Name and BrdKind stay, so a board of another kind
    // inserted later is still recognised as a change.
    if (!s.Present) continue;
    s.Variant = clamp16(JInt(m_variant));
    s.LastAlarmTime = UnixTimeToDateTimeZ(JInt(m_alarm_time));
    s.Name = JText(m_name);
    s.LastAlarm = JText(m_last_alarm);
    s.Comment = JText(m_comment);
    // This level comes from the board answer; the next alarms answer recomputes it from the alarm
    // list.
    s.AlrLevel = clamp16(JInt(m_alarm));
    const TBrdKind kind = SLOT_GET_BRDTYPE(s.Name.str());
    // The old kind must be compared before it is overwritten below. Kind 0 means none was known
    // yet, so a first board is not treated as a swap. Clearing OverrideDone marks the parameter
    // names as not yet fetched for the new board.
    if (s.BrdKind != 0 && s.BrdKind != kind) {
      // Another board sits in the slot now: nothing of the old one applies to it.
      s.OverrideDone = false;
    }
    s.BrdKind = kind;
    MIB_ADD_TO_SLOT(dev, node, slot, false);
    if (poll_all) MIB_ADD_TO_SLOT(dev, node, slot, true);
  }
  DEV_MlogParams(node);
}

void GET_INF_ALRS(T3UDev& dev, int node, const TJson& answer) {
  if (dev.DevType == NK_REG) return;
  mLog(node, "_GET ALRS_", true);
  const TJson* alarms = array_member(answer, "alarms", node);
  // Leaving here keeps the old set, so an answer without the array does not report the alarms as
  // cleared. An empty array does clear them all.
  if (!alarms) return;
  TarTALRS old;
  // The copy has to be made before dev.Alarms is replaced, or the comparison at the end would find
  // no difference.
  DEV_ALRS_COPY(old, dev.Alarms);
  TarTALRS fresh;
  for (std::size_t i = 0; i < alarms->size(); ++i) {
    const TJson& e = (*alarms)[i];
    if (!e.is_object()) break;
    if (DEBUG_MODE) mLog(node, "ALARMS [" + num(int64_t(i + 1)) + "]=" + e.dump(-1, ' ', false, TJson::error_handler_t::replace));
    TALARMS a;
    a.Name = JStr(e, "name");
    a.Start = UnixTimeToDateTimeZ(JInt(e, "start"));
    // Narrowed by clamping so that a huge number cannot wrap into a valid slot; the next line then
    // brings it into the slot range, 0 becoming 1.
    a.Slot = clamp32(JInt(e, "slot"));
    fMinMax(a.Slot, 1, SLOT_MAX);
    a.Prio = clamp32(JInt(e, "prio"));
    a.OID = JStr(e, "oid");
    fresh.push_back(std::move(a));
  }
  dev.Alarms = std::move(fresh);
  DEV_ALRS_CHECK_CHANGES(node, dev, old);
}

void GET_INF_ETH(T3UDev& dev, int node, const TJsonAnswer& answer) {
  mLog(node, "_GET PORTSTAT_");
  int slot = 0;
  // The answer names no board, so its figures go to the first present slot of kind BRD_NX01;
  // without one they are dropped.
  for (int k = 1; k <= SLOT_MAX && slot == 0; ++k)
    if (dev.Slots[k].Present && dev.Slots[k].BrdKind == BRD_NX01) slot = k;
  if (slot == 0) return;
  std::span<const TJsonListElem> ports;
  if (!listed_member(answer, "ports", node, ports)) return;

  TSLOTS& s = dev.Slots[slot];
  const int n = std::min<int>(MIB_PARS[BRD_NX01].Count, PAR_MAX);
  // Old values are kept so that changes can be found after the ports are written. A parameter that
  // find does not return is kept as an empty string, so its first value counts as a change.
  std::array<std::string, PAR_MAX> saved;
  for (int i = 1; i <= n; ++i)
    if (const TSLOT_PARAMS* p = s.Params.find(i)) saved[std::size_t(i - 1)] = p->Value;
  const int pars = std::min<int>(s.ParCount, PAR_MAX);
  for (int i = 1; i <= pars; ++i) s.Params[i].Read = true;

  // A port's members: its target and link, then the counters summed into the received,
  // sent and error totals.
  static constexpr std::array<std::string_view, 15> kKeys = {
      "slot", "status", "BcRx", "McRx", "UcRx", "BcTx", "McTx", "UcTx",
      "BadCRC", "collisions", "fragments", "jabber", "RxError", "overrun", "oversize"};
  auto sum = [](const auto& m, std::size_t from, std::size_t to) {
    uint64_t total = 0;
    for (std::size_t i = from; i < to; ++i) total = sat_add(total, JUInt(m[i]));
    return std::to_string(total);
  };
  const std::size_t count = std::min<std::size_t>(ports.size(), 10);
  for (std::size_t p = 0; p < count; ++p) {
    const TJsonListElem& port = ports[p];
    if (!port.object) continue;
    // Five parameters per port, placed by position in the list: the third port (p = 2) fills 11 to
    // 15. A skipped element keeps its place, so the ports after it do not shift.
    const int k = int(5 * p);
    if (k + 5 > PAR_MAX) break;
    const auto m = members_of(answer, port, kKeys);
    const TJsonFlat* target = m[0];
    s.Params[k + 1].Value = target ? JText(target) : "0";
    s.Params[k + 2].Value = port_link_text(JInt(m[1]));
    // The bounds are positions in kKeys, the end excluded: 2 to 4 are received, 5 to 7 sent, 8 to
    // 14 errors. Reordering the keys would mix the totals.
    s.Params[k + 3].Value = sum(m, 2, 5);
    s.Params[k + 4].Value = sum(m, 5, 8);
    s.Params[k + 5].Value = sum(m, 8, 15);
  }

  for (int i = 1; i <= n; ++i) {
    if (s.Params[i].Value == saved[std::size_t(i - 1)]) continue;
    // The new values are stored either way; this setting decides only whether changes reach the
    // log.
    if (!CFG_SAVECHANGE) continue;
    if (DEBUG_MODE) mLog(node, " CHANGE ETH ind=" + num(i) + " " + s.Params[i].Name() + " " + s.Params[i].Value);
    PARAM_CHANGE_TO_LOG(node, dev, slot, i);
  }
}

void GET_INF_MIB(T3UDev& dev, int node, const TJson& answer) {
  (void)dev;
  (void)answer;
  mLog(node, "_GET MIB_");
}

void GET_INF_MIBOver(T3UDev& dev, int node, const TJson& answer) {
  mLog(node, "_GET MIB OVERRIDE_", true);
  const int slot = dev.MibSlot;
  // The slot is taken from MibSlot, not from the answer. Clearing it makes the request good for
  // one answer; a second one finds 0 and is ignored.
  dev.MibSlot = 0;
  if (slot < 1 || slot > SLOT_MAX) return;
  TSLOTS& s = dev.Slots[slot];
  // Set before the names are looked at, so an answer without "MIBOverride" also counts as done.
  s.OverrideDone = true;
  const TJson* names = JFind(answer, "MIBOverride");
  static const TJson kNone = TJson::object();
  const TJson& obj = names ? *names : kNone;
  auto take = [&](int index, const std::string& key) {
    // The index may come from an OID lookup, so it is checked before it selects a parameter.
    if (index < 1 || index > PAR_MAX) return;
    const std::string name = JStr(obj, key);
    s.Params[index].SetComment(name);
    mLog(node, "  " + key + " = " + name, true);
  };
  if (s.BrdKind == BRD_TB04) {
    // On this board the name number is the parameter index itself: ".6.3" names parameter 3.
    for (int n = 1; n <= 4; ++n) take(n, ".6." + num(n));
  } else if (s.BrdKind == BRD_ZC220) {
    for (int n = 1; n <= 3; ++n) {
      int index = 1;
      // Here the index has to be looked up: for n = 2 the parameter with OID ".9.2.1.0" gets the
      // name stored under ".9.2". If the slot has no such parameter, the name is skipped.
      if (OID_FIND_PARAM_INDEX(dev, slot, ".9." + num(n) + ".1.0", index)) take(index, ".9." + num(n));
    }
  } else {
    mLog(node, "Unknown BRD MIB override", true);
  }
}

void GET_INF_OID(T3UDev& dev, int node, const TJsonAnswer& answer) {
  mLog(node, "_SNMPGET_", true);
  const TJson* result = JFind(answer.top, "result");
  if (!result || !result->is_object()) {
    mLog(node, "no \"result\" in the answer", true);
    return;
  }
  const std::string dk01 = SLOT_GET_BRDNAME(BRD_DK01);
  const TRegLineAlrBatch line_states;  // the regenerators' line states once, at the end
  TSlotOidIndex oid_index(dev);         // each slot's OIDs looked up once per answer
  // Declared outside the loop so that their buffers are reused from item to item.
  std::string value, status;  // the item's texts as the decoders take them
  for (const TJsonResultItem& m : answer.result) {
    const std::string_view oid = m.oid;
    value.assign(m.value);
    status.assign(m.status);
    int slot = -1;
    OID_FIND_SLOT(oid, slot);
    const std::string short_oid = OID_MAKE_SHORT(oid);

    // During a configuration read, items go to the hook or the log and never reach the slot
    // parameters. The slot is not checked first, so the hook can be handed -1.
    if (dev.CfgReadActive) {
      if (status == "OK" && ZU_GETINF_OID)
        ZU_GETINF_OID(node, slot, short_oid, value);
      else
        mLog(node, "CFG " + std::string(oid) + " status=" + status);
      continue;
    }
    // Needed before the slot indexes Slots below; the remaining items are still processed.
    if (slot < 1) {
      mLog(node, "!!! ERROR SLOT " + std::string(oid) + " slot=-1 status=" + status, true);
      continue;
    }
    // Boards of this type keep a second table of values by OID. It is updated here in addition to
    // the general decoding below, which runs for them too.
    if (dev.Slots[slot].Name == dk01) {
      if (TREGS* regs = REGS_FOR(node, slot)) {
        const int i = OID_FIND_IND(*regs, short_oid);
        if (i >= 0) {
          TREGS_OID& e = regs->Oids[std::size_t(i)];
          // A failed item stores its status text in place of the value and still counts as read,
          // with its age restarted.
          e.Value = status == "OK" ? value : status;
          e.Read = true;
          e.Age = 0;
        } else {
          mLog(node, short_oid + " не найден в базе");
        }
      }
    }
    if (DEBUG_MODE) mLog(node, "OID " + std::string(oid) + " slot=" + num(slot) + " status=" + status + " val=" + value + " hex=" + sBinToH(value));
    TChangeList changes{};
    SLOT_GETINF_ALL(uint16_t(node), dev, slot, changes, false, status, value, short_oid);
  }
}

void DEV_MlogParams(int node) {
  if (node < 1 || node > DEV_MAX) return;
  // Reads the global table rather than a device passed in, so the node number is checked first.
  const T3UDev& d = DEVS[node];
  for (int k = 1; k <= SLOT_MAX; ++k) {
    const TSLOTS& s = d.Slots[k];
    if (!s.Present) continue;
    mLog(node, "  slot " + num(k) + ": " + s.Name + " " + s.Comment, true);
  }
}
