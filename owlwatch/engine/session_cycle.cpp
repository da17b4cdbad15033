#include "session_cycle.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "board_catalogue.h"
#include "cfg_globals.h"
#include "http_api.h"
#include "mib_dict.h"
#include "mlog.h"
#include "notify.h"
#include "reg_list.h"
#include "str_utils.h"

bool (*ZU_SET_NEXT_OID)(int node, T3UDev& dev, std::string& path) = nullptr;

namespace {

// Requests an item may take within one pass before it is given up until the next pass.
constexpr uint8_t kMaxTries = 3;

// Requests per OID (slot and short OID) within one pass. With every parameter polled a
// node asks a thousand and more OIDs per pass, and 2000 nodes keep theirs, so an OID is
// kept as its 64-bit hash alone: 9 bytes per table entry and no copy of the text (a
// table of texts took some 18 KB per node). The hash is taken of the two parts as they
// stand in the parameter table, so no full OID text is made per request. Two OIDs of one
// pass would have to share a hash to share a count, a chance of about n^2 / 2^65 for n
// OIDs.
class TOidTries {
 public:
  // The key of the OID ".4.<slot>" + short_oid, from the hash of short_oid
  // (std::hash<std::string_view>).
  static uint64_t key(int slot, std::size_t short_hash) {
    // splitmix64's finaliser over the text's hash and the slot, so that the same short
    // OID in two slots gives unrelated keys.
    uint64_t h = uint64_t(short_hash) + uint64_t(slot) * 0x9E3779B97F4A7C15ull;
    h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
    h ^= h >> 31;
    return h == 0 ? 1 : h;  // 0 marks a free entry
  }
  // The count of the OID of that key, nullptr when it was never asked in this pass.
  const uint8_t* find(uint64_t key) const {
    if (used_ == 0) return nullptr;
    const std::size_t mask = keys_.size() - 1;
    for (std::size_t i = key & mask;; i = (i + 1) & mask) {
      if (keys_[i] == 0) return nullptr;
      if (keys_[i] == key) return &tries_[i];
    }
  }
  // The count of the OID of that key, made 0 on its first request.
  uint8_t& at(uint64_t key) {
    if ((used_ + 1) * 2 > keys_.size()) grow();
    const std::size_t mask = keys_.size() - 1;
    std::size_t i = key & mask;
    for (; keys_[i] != 0; i = (i + 1) & mask)
      if (keys_[i] == key) return tries_[i];
    keys_[i] = key;
    tries_[i] = 0;
    ++used_;
    return tries_[i];
  }
  bool empty() const { return used_ == 0; }
  void clear() {
    std::fill(keys_.begin(), keys_.end(), 0);
    used_ = 0;
  }

 private:
  void grow() {
    std::vector<uint64_t> old_keys(std::max<std::size_t>(64, keys_.size() * 2), 0);
    std::vector<uint8_t> old_tries(old_keys.size(), 0);
    old_keys.swap(keys_);
    old_tries.swap(tries_);
    const std::size_t mask = keys_.size() - 1;
    for (std::size_t k = 0; k < old_keys.size(); ++k) {
      if (old_keys[k] == 0) continue;
      std::size_t i = old_keys[k] & mask;
      while (keys_[i] != 0) i = (i + 1) & mask;
      keys_[i] = old_keys[k];
      tries_[i] = old_tries[k];
    }
  }
  // Open addressing, a power of two in size, at most half full; tries_ runs beside keys_.
  std::vector<uint64_t> keys_;
  std::vector<uint8_t> tries_;
  std::size_t used_ = 0;
};

// What one pass of a node has asked so far. Kept beside the node record; a pass begins
// at every alarm list request, the whole state at every login.
struct TPassState {
  bool back_to_board = false;
  TOidTries value_tries;  // OID -> requests
  uint8_t portstat_tries = 0;
  std::array<uint8_t, SLOT_MAX + 1> mib_tries{};
  std::array<uint8_t, SLOT_MAX + 1> over_tries{};

  void new_pass() {
    value_tries.clear();
    portstat_tries = 0;
    mib_tries.fill(0);
    over_tries.fill(0);
  }
};

std::unordered_map<const T3UDev*, TPassState>& passes() {
  static auto* p = new std::unordered_map<const T3UDev*, TPassState>();
  return *p;
}

TPassState& pass_of(const T3UDev& dev) { return passes()[&dev]; }

std::string num(int64_t v) { return std::to_string(v); }

bool given_up(uint8_t tries) { return tries >= kMaxTries; }

// The first present NX-01 slot, 0 when none.
int first_switch_slot(const T3UDev& dev) {
  for (int k = 1; k <= SLOT_MAX; ++k)
    if (dev.Slots[k].Present && dev.Slots[k].BrdKind == BRD_NX01) return k;
  return 0;
}

bool switch_needs_ports(const T3UDev& dev, int slot) {
  const TSLOTS& s = dev.Slots[slot];
  const int n = std::min<int>(s.ParCount, PAR_MAX);
  for (int i = 1; i <= n; ++i) {
    const TSLOT_PARAMS* p = s.Params.find(i);
    if (p && p->Poll && !p->Read && !p->OID().empty()) return true;
  }
  return false;
}

// The short OIDs listed for one slot of a value request: a flat table reused from request
// to request (a slot holds at most PAR_MAX parameters), emptied by a new generation
// instead of being freed and made again. Main thread only.
class TListedOids {
 public:
  void clear() {
    if (++generation_ == 0) {  // wrapped: old marks could match again
      table_.fill(Entry{});
      generation_ = 1;
    }
  }
  // True when oid was not listed yet (it is now); hash: std::hash<std::string_view> of oid.
  bool insert(std::string_view oid, std::size_t hash) {
    for (std::size_t i = hash & kMask;; i = (i + 1) & kMask) {
      Entry& e = table_[i];
      if (e.generation != generation_) {
        e = Entry{oid, generation_};
        return true;
      }
      if (e.oid == oid) return false;
    }
  }

 private:
  static constexpr std::size_t kSize = 256;  // a power of two, more than 2 * PAR_MAX
  static constexpr std::size_t kMask = kSize - 1;
  static_assert(kSize > 2 * PAR_MAX);
  struct Entry {
    std::string_view oid;
    uint32_t generation = 0;
  };
  std::array<Entry, kSize> table_{};
  uint32_t generation_ = 1;
};

// One OID of a value request: ".4.<slot>" (prefix) + the short OID of the parameter
// table. The views stay valid while the node's tables are unchanged, that is until the
// request is built.
struct TValueOid {
  std::string_view prefix;
  std::string_view short_oid;
  uint64_t key = 0;  // TOidTries::key
  std::string text() const { return std::string(prefix) + std::string(short_oid); }
};

// ".4.<slot>" of every slot, made once.
std::string_view slot_prefix(int slot) {
  static const auto prefixes = [] {
    std::array<std::string, SLOT_MAX + 1> p;
    for (int k = 0; k <= SLOT_MAX; ++k) p[std::size_t(k)] = ".4." + std::to_string(k);
    return p;
  }();
  return prefixes[std::size_t(slot)];
}

// What the value stage would ask now.
struct TValueRequest {
  bool portstat = false;
  int switch_slot = 0;
  std::vector<TValueOid> oids;
  bool plain = true;       // every OID is plain text (API_OID_IS_PLAIN)
  std::size_t target = 0;  // mode 2: the size of the encoded path

  void clear() {
    portstat = false;
    switch_slot = 0;
    oids.clear();
    plain = true;
    target = 0;
  }
};

// The encoded size of one more OID in an snmpget varlist (its separator not included).
std::size_t oid_size(const TValueOid& o) {
  if (API_OID_IS_PLAIN(o.short_oid)) return o.prefix.size() + o.short_oid.size() + 6;  // the quotes as %22
  return API_SNMPGET_OID_SIZE(o.text());
}

// Where the first parameter a value request would ask stands: found by the test of
// the stage (mode 0), the request itself (mode 2) begins there instead of passing over
// every parameter read already once more.
struct TValueStart {
  const T3UDev* dev = nullptr;  // nullptr: none known
  int slot = 1;
  int index = 1;
};
TValueStart g_value_start;  // main thread only; valid from the stage test to its request

// The value request being collected: one, reused, so that its list keeps its room from
// request to request. Main thread only.
TValueRequest& value_request() {
  static TValueRequest r;
  return r;
}

// Collects the value request into r; mode 0 is the mere test (the first OID). Mode 0
// notes in *found where its OID stands; `from` starts the scan there (the first OID
// found by a mode-0 test of the same, unchanged node).
void collect_values(TValueRequest& r, const T3UDev& dev, int mode, TValueStart* found = nullptr,
                    const TValueStart* from = nullptr) {
  r.clear();
  const TPassState& ps = pass_of(dev);
  const int sw = first_switch_slot(dev);
  if (sw > 0 && switch_needs_ports(dev, sw) && !given_up(ps.portstat_tries)) {
    r.portstat = true;
    r.switch_slot = sw;
    return;
  }
  // OIDs of different slots never coincide: duplicates are looked for within a slot.
  // Only as many as fit into one request are collected (at least one); the rest follow in
  // the next ones.
  static TListedOids listed;
  std::size_t size = API_SNMPGET_BASE_SIZE();
  const int first_slot = from ? from->slot : 1;
  for (int k = first_slot; k <= SLOT_MAX; ++k) {
    const TSLOTS& s = dev.Slots[k];
    if (!s.Present || s.BrdKind == BRD_NX01) continue;
    const int n = std::min<int>(s.ParCount, PAR_MAX);
    listed.clear();
    const std::string_view prefix = slot_prefix(k);
    for (int i = from && k == first_slot ? from->index : 1; i <= n; ++i) {
      const TSLOT_PARAMS* p = s.Params.find(i);
      if (!p || !p->Poll || p->Read) continue;
      const std::string& short_oid = p->OID();
      if (short_oid.empty()) continue;
      const std::size_t hash = std::hash<std::string_view>{}(short_oid);
      if (!listed.insert(short_oid, hash)) continue;
      const TValueOid oid{prefix, short_oid, TOidTries::key(k, hash)};
      if (!ps.value_tries.empty()) {
        const uint8_t* t = ps.value_tries.find(oid.key);
        if (t != nullptr && given_up(*t)) continue;
      }
      if (mode != 0) {
        const std::size_t add = oid_size(oid) + (r.oids.empty() ? 0 : 1);
        if (size + add > API_TARGET_MAX && !r.oids.empty()) return;
        size += add;
        r.target = size;
      }
      r.plain = r.plain && API_OID_IS_PLAIN(short_oid);
      r.oids.push_back(oid);
      if (mode == 0) {
        if (found) *found = TValueStart{&dev, k, i};
        return;
      }
      if (mode == 1) break;
    }
  }
}

int first_slot_needing_mib(const T3UDev& dev) {
  const TPassState& ps = pass_of(dev);
  for (int k = 1; k <= SLOT_MAX; ++k) {
    const TSLOTS& s = dev.Slots[k];
    if (s.Present && !s.MibAdded && !given_up(ps.mib_tries[std::size_t(k)])) return k;
  }
  return 0;
}

int first_slot_needing_override(const T3UDev& dev) {
  const TPassState& ps = pass_of(dev);
  for (int k = 1; k <= SLOT_MAX; ++k) {
    const TSLOTS& s = dev.Slots[k];
    if (s.Present && s.HasOverride && !s.OverrideDone && !given_up(ps.over_tries[std::size_t(k)])) return k;
  }
  return 0;
}

void count_try(uint8_t& tries) {
  if (tries < 255) ++tries;
}

}  // namespace

bool SLEEP_CHECK(int node, T3UDev& dev) {
  if (dev.DevType != NK_3U && dev.DevType != NK_REG) return true;
  int32_t pause = dev.SleepTime != 0 ? dev.SleepTime : CFG_3U_SENDER_TIME;
  if (node == CUR_DEV && NODE_WINDOW_VISIBLE && dev.DevType != NK_REG && CFG_POLL_ALL) pause = 500;
  if (dev.SleepCnt < std::numeric_limits<int32_t>::max() - 100)
    dev.SleepCnt += 100;
  else
    dev.SleepCnt = std::numeric_limits<int32_t>::max();
  if (dev.SleepCnt < pause) return false;
  dev.SleepCnt = 0;
  return true;
}

TCmdStage CMDN_SET_NEXT_STAGE(int node, T3UDev& dev) {
  (void)node;
  if (!dev.Thr.LoggedIn) return STG_LOGIN;
  TPassState& ps = pass_of(dev);
  int st = dev.CMDN;
  if (st == STG_LOGIN) return STG_NTPLIST;  // the clock once after every login
  if (ps.back_to_board) {
    ps.back_to_board = false;
    return STG_BOARD;
  }
  if (st != STG_GETMIB && st != STG_GETMIBOVER && st != STG_SNMPGET) ++st;
  std::string unused;
  if (st == STG_GETMIB && !SET_GETMIB_CMD(dev, unused)) st = STG_GETMIBOVER;
  if (st == STG_GETMIBOVER && !SET_GETMIB_OVER_CMD(dev, unused)) st = STG_SNMPGET;
  if (st == STG_SNMPGET) {
    TValueRequest& r = value_request();
    collect_values(r, dev, 0, &g_value_start);
    if (!r.portstat && r.oids.empty()) st = STG_SNMPGET + 1;
  }
  if (st > STG_SNMPGET) st = STG_BOARD;
  return TCmdStage(st);
}

void SLEEP_TIME_SET(int node, T3UDev& dev) {
  (void)node;
  if (dev.DevType != NK_REG) return;
  if (dev.CMDN == STG_SNMPGET)
    dev.SleepTime = 5000;
  else if (dev.CMDN == STG_BOARD && dev.RegDataOK)
    dev.SleepTime = REG_SECONDS_TO_REFRESH(CFG_TIMEPOLL_REG_SEC) * 1000;
  else
    dev.SleepTime = 500;
}

void SLEEP_TIME_SET_HARD(int node, T3UDev& dev, int32_t ms) {
  dev.SleepTime = ms;
  dev.SleepCnt = 0;
  if (DEBUG_MODE) mLog(node, " SET TIME SLEEP =" + num(ms));
}

bool SET_GETMIB_CMD(T3UDev& dev, std::string& path) {
  path.clear();
  const int k = first_slot_needing_mib(dev);
  if (k == 0) return false;
  path = API_SLOT_CMD_PATH("getMIB", k);
  dev.MibSlot = uint8_t(k);
  return true;
}

bool SET_GETMIB_OVER_CMD(T3UDev& dev, std::string& path) {
  path.clear();
  const int k = first_slot_needing_override(dev);
  if (k == 0) return false;
  path = API_SLOT_CMD_PATH("getMIBOverride", k);
  dev.MibSlot = uint8_t(k);
  return true;
}

namespace {

// The debug line of a collected snmpget request's OIDs.
void log_oids(const TValueRequest& r) {
  std::string list;
  for (const TValueOid& o : r.oids) list += (list.empty() ? "" : ",") + o.text();
  mLog("    SET OIDs " + list);
}

// The path of a collected value request ("" when it asks nothing); log: the debug line
// of its OIDs.
std::string value_path(const TValueRequest& r, bool log = true) {
  if (r.portstat) {
    if (DEBUG_MODE) mLog("    SET PORTSTAT slot " + num(r.switch_slot));
    return API_CMD_PATH("portstat");
  }
  if (r.oids.empty()) return {};
  if (log && DEBUG_MODE) log_oids(r);
  std::vector<std::string> oids;
  oids.reserve(r.oids.size());
  for (const TValueOid& o : r.oids) oids.push_back(o.text());
  return API_SNMPGET_PATH(oids);
}

// The URL of a collected snmpget request of plain OIDs, written straight (see
// TSnmpGetUrl); the same text as API_URL(ip, value_path(r)).
std::string value_url(std::string_view ip, const TValueRequest& r) {
  TSnmpGetUrl url(ip, r.target);
  for (const TValueOid& o : r.oids) url.Add(o.prefix, o.short_oid);
  return url.Finish();
}

}  // namespace

bool SET_GETOID_CMD_new(T3UDev& dev, std::string& path, int mode) {
  path.clear();
  TValueRequest& r = value_request();
  collect_values(r, dev, mode);
  if (!r.portstat && r.oids.empty()) return false;
  if (mode != 0) path = value_path(r);
  return true;
}

std::string fCMD_CAP_GET(const T3UDev& dev) {
  if (dev.DevType != NK_3U && dev.DevType != NK_REG) return "Опрос";
  const std::size_t i = std::min<std::size_t>(dev.CMDN, CMDN_CAPS.size() - 1);
  return CMDN_CAPS[i];
}

void SESSION_BACK_TO_BOARD(T3UDev& dev) { pass_of(dev).back_to_board = true; }

void SESSION_AFTER_TRAP(int node, T3UDev& dev) {
  if (CFG_3U_SENDER_TIME > 2000) dev.SleepCnt = CFG_3U_SENDER_TIME - 1500;
  SESSION_BACK_TO_BOARD(dev);
  mLog(node, "TRAP: next requests board, alarms");
}

bool REG_NEED_SETVAR6(T3UDev& dev) {
  if (dev.DevType != NK_REG) return false;
  const int i = REG_getLine(dev.Thr.IP.str(), dev.Thr.Slot);
  if (i < 0 || REG_LST[std::size_t(i)].Sent) return false;
  REG_MARK_SENT(i);
  mLog(API_SNMPSET_PATH(dev.Thr.Slot, 1));
  mLog("__________ SETCMD VAR 6_______________");
  return true;
}

std::string REG_PAK_SET_CMD(int node, T3UDev& dev) {
  int stage = dev.CMDN;
  int32_t pause = 500;
  if (!dev.Thr.LoggedIn) {
    stage = STG_LOGIN;
  } else {
    switch (stage) {
      case STG_LOGIN: stage = STG_BOARD; break;
      case STG_BOARD:
        stage = STG_ALARMS;
        MIB_VARS_GETD_CLR(node, dev);
        break;
      case STG_ALARMS:
        stage = STG_SNMPGET;
        pause = 5000;
        break;
      case STG_SNMPGET: {
        pause = 5000;
        if (dev.RegNewCycle) {
          pause = 500;
          mLog(node, "Новый цикл, переход к BRDS ");
          stage = STG_BOARD;
          break;
        }
        std::string unused;
        if (!SET_GETOID_CMD_new(dev, unused, 0)) {
          mLog(node, "REG: Все переменные считаны. Обновляем данные.");
          TChangeList changes{};
          SLOT_GETINF_ALL(uint16_t(node), dev, dev.Thr.Slot, changes, false, "OK", "0000", "REG_UPDATE");
        }
        if (dev.RegDataOK) {
          pause = REG_SECONDS_TO_REFRESH(CFG_TIMEPOLL_REG_SEC) * 1000;
          mLog(node, "Данные в этом цикле получены... sleep до обновления списка");
        } else {
          MIB_VARS_GETD_CLR(node, dev);
          pause = dev.RegTry > 0 ? 30000 : 5000;
        }
        break;
      }
      default: pause = 25555; break;
    }
  }

  if (stage == STG_BOARD) dev.RegNewCycle = false;
  if (stage == STG_SNMPGET && !REG_NEED_SETVAR6(dev)) {
    const int32_t wait = REG_TIME_VAR6_ELAPSED(dev);
    if (wait > 0 || dev.RegDataOK) {
      mLog(node, "***** Время опроса не пришло ***** до опроса:" + num(wait) +
                     " или уже получены reg_getd:" + (dev.RegDataOK ? "True" : "False"));
    } else {
      fInc(dev.RegTry);
      if (dev.RegTry > 5) {
        dev.RegDataOK = true;
        mLog(node, "Количество попыток исчерпано. Взвод флага о чтении данных");
      } else {
        mLog(node, "Запрос переменных регенератора. Попытка " + num(dev.RegTry));
      }
    }
  }
  SLEEP_TIME_SET_HARD(node, dev, pause);
  dev.CMDN = TCmdStage(stage);
  dev.Thr.LoggedIn = true;
  dev.LinkOK = true;
  dev.Thr.AnsCount = 1;
  return {};
}

std::string PAK_SET_CMD(int node, T3UDev& dev) {
  if (!SLEEP_CHECK(node, dev)) return {};
  DEV_INC_TICK(node, dev);

  const int kind = dev.DevType;
  if (kind == NK_OTHER || (IsUdpKind(kind) && NO_MONITOR.load())) {
    mLog(node, "SET_CMD_ALIEN: " + dev.Thr.IP);
    return dev.Thr.IP.str();
  }
  if (IsUdpKind(kind)) return {};  // answered through the outside decoder

  std::string path;
  // An snmpget of plain OIDs is written straight into its URL (value_url), with no path
  // text; every other request has its path.
  const TValueRequest* values = nullptr;
  // Only a login (or a path of the configuration window) can carry a password: the
  // other requests are kept as they are for LastReq, without the masking walk.
  bool may_hold_secret = true;
  if (kind == NK_REG) {
    path = REG_PAK_SET_CMD(node, dev);
  } else {
    g_value_start = TValueStart{};
    dev.CMDN = CMDN_SET_NEXT_STAGE(node, dev);
    SLEEP_TIME_SET(node, dev);
    TPassState& ps = pass_of(dev);
    if (dev.CfgReadActive && dev.Thr.LoggedIn) {
      if (!ZU_SET_NEXT_OID || !ZU_SET_NEXT_OID(node, dev, path)) {
        path.clear();
        if (!ZU_SET_NEXT_OID) dev.CfgReadActive = false;
      }
    } else {
      switch (dev.CMDN) {
        case STG_LOGIN:
          ps = TPassState{};
          path = API_LOGIN_PATH(dev.Login, dev.Pass);
          break;
        case STG_NTPLIST:
          path = API_CMD_PATH("ntplist");
          may_hold_secret = false;
          break;
        case STG_BOARD:
          path = API_CMD_PATH("board");
          may_hold_secret = false;
          break;
        case STG_ALARMS:
          path = API_CMD_PATH("alarms");
          may_hold_secret = false;
          MIB_VARS_GETD_CLR(node, dev);
          ps.new_pass();
          break;
        case STG_GETMIB:
          if (SET_GETMIB_CMD(dev, path)) count_try(ps.mib_tries[dev.MibSlot]);
          may_hold_secret = false;
          break;
        case STG_GETMIBOVER:
          if (SET_GETMIB_OVER_CMD(dev, path)) count_try(ps.over_tries[dev.MibSlot]);
          may_hold_secret = false;
          break;
        case STG_SNMPGET: {
          const TValueStart start = std::exchange(g_value_start, TValueStart{});
          TValueRequest& r = value_request();
          collect_values(r, dev, 2, nullptr, start.dev == &dev ? &start : nullptr);
          may_hold_secret = false;
          if (r.portstat) {
            path = value_path(r);
            count_try(ps.portstat_tries);
          } else {
            if (r.plain && !r.oids.empty()) {
              values = &r;
              if (DEBUG_MODE) log_oids(r);
            } else {
              path = value_path(r);
            }
            for (const TValueOid& oid : r.oids) count_try(ps.value_tries.at(oid.key));
          }
          break;
        }
        default:
          path = API_CMD_PATH("board");
          may_hold_secret = false;
          break;
      }
    }
  }

  if (path.empty() && !values) {
    dev.Thr.LastReq.clear();
    return {};
  }
  if (!IsIPv4Text(dev.Thr.IP.str())) {
    mLog(node, "SET_CMD: address " + dev.Thr.IP + " is not an IPv4 address, nothing sent");
    dev.Thr.LastReq.clear();
    return {};
  }
  std::string url = values ? value_url(dev.Thr.IP.str(), *values) : API_URL(dev.Thr.IP.str(), path);
  if (may_hold_secret)
    dev.Thr.LastReq = API_MaskSecrets(url);
  else
    dev.Thr.LastReq.assign(url);  // keeps the room of the node's last request
  if (DEBUG_MODE) {
    if (values) path = value_path(*values, false);
    mLog(node, "SET_CMD: CMDN=" + num(dev.CMDN) + " " + API_MaskSecrets(path));
  }
  return url;
}
