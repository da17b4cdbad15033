/*
 * Hands received line frames, with the node's current state, to a separate decoding program and
 * turns its answers into node state, alarm log entries and alerts. SEND_UDP_MONITOR packs a node
 * with fake_copy, and K3U_send queues the record on MONITOR_WND. An answer is decoded on the
 * connection's thread in OnAnswerBytes, posted to the main queue, checked by WMCopyData and
 * applied by copy_fake, after which the old and new alarm sets are compared. The queue has to be
 * set before a connection exists, because answers are dropped without it. DECODER_WATCHDOG
 * reconnects when the link made by DECODER_START is gone.
 */
#include "decoder_bridge.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "alarms.h"
#include "board_catalogue.h"
#include "cfg_globals.h"
#include "mlog.h"
#include "notify.h"
#include "poll_hooks.h"
#include "proc/local_socket.h"
#include "proc/spawn.h"
#include "str_utils.h"
#include "udp_frame.h"
#include "udp_poll.h"

const char* const DECODER_FILE_NAME = "Linkwatch";
const char* const DECODER_TITLE = "Linkwatch (Overwarden mode)";
std::string CFG_DECODER_IP = "127.0.0.1";
TDecoderHandle MONITOR_WND;
std::array<std::string, 8> (*TP_SENSOR_NAMES)(int node) = nullptr;

namespace {

constexpr int kAnswersWaitingMax = 4096;  // decoded answers waiting for the main thread
constexpr int kQueuedRecordsMax = 128;     // records waiting to be written to the decoder

const char* const kAvaria = "АВАРИЯ";
const char* const kUnitAlarm = "Общая авария блока";

// Atomic because the connection's threads load it while the main thread may store it.
std::atomic<plat::MainQueue*> g_queue{nullptr};
// Answers posted but not yet begun by the main thread. OnAnswerBytes raises it before posting and
// the posted task lowers it. The paths that queue nothing lower it too, otherwise the count would
// creep up to the limit and block answers for good.
std::atomic<int> g_answers_waiting{0};
// Far enough in the past that the very first failed send passes the 10000 ms test in K3U_send and
// is logged at once.
int64_t g_no_recipient_ms = -1000000;
uint64_t g_no_recipient_count = 0;

bool Debug() { return DEBUG_MODE.load(std::memory_order_relaxed); }

int64_t SteadyMs() { return plat::default_clock().steady_ms(); }

std::string TrimBlanks(const std::string& s) {
  const std::size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  const std::size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

// Writes one whole record to a fresh connection, waiting at most about a second.
bool SendOnce(int fd, const std::string& bytes) {
  timeval tv{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  std::size_t off = 0;
  while (off < bytes.size()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error; without it SIGPIPE would end the
    // process by default. One call may take only part of the record, so the loop continues from
    // off.
    const ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    off += std::size_t(n);
  }
  return true;
}

// The decoder's answers, read on the connection's thread, reach the main thread here.
void OnAnswerBytes(std::string&& bytes) {
  // The record is large, so the posted task shares it by pointer instead of copying it.
  auto rec = std::make_shared<TDecoderRec>();
  std::string why;
  if (!DecoderRecDecode(bytes, *rec, &why)) {
    mLog("decoder record skipped: " + why, true);
    return;
  }
  plat::MainQueue* q = g_queue.load();
  if (!q) return;
  // fetch_add returns the count before the increment: with 4095 waiting this answer is the 4096th
  // and is taken, with 4096 waiting it is undone and dropped.
  if (g_answers_waiting.fetch_add(1) >= kAnswersWaitingMax) {
    g_answers_waiting.fetch_sub(1);
    mLog("decoder answer dropped: main thread busy", true);
    return;
  }
  if (!q->post([rec] {
        g_answers_waiting.fetch_sub(1);
        WMCopyData(*rec);
      }))
    g_answers_waiting.fetch_sub(1);
}

TDecoderHandle Connect(std::string* err, bool* refused) {
  const std::string path = plat::local_socket_path(DECODER_TITLE, err);
  if (path.empty()) return nullptr;
  const int fd = plat::local_connect(path, err, refused);
  if (fd < 0) return nullptr;
  auto wnd = std::make_shared<TDecoderWnd>();
  // The link keeps this callback and the window keeps the link, so a strong pointer here would
  // form a cycle and the window would never be freed.
  std::weak_ptr<TDecoderWnd> weak = wnd;
  wnd->link = plat::LocalMsgLink::start(
      fd, DEC_REC_SIZE, [](std::string&& b) { OnAnswerBytes(std::move(b)); },
      [weak] {
        plat::MainQueue* q = g_queue.load();
        if (!q) return;
        q->post([weak] {
          auto w = weak.lock();
          // The task runs later on the main thread, when a reconnect may already have replaced
          // MONITOR_WND. Comparing the handles keeps the late notice of an old connection from
          // dropping the new one.
          if (w && MONITOR_WND == w) {
            mLog("decoder connection closed", true);
            MONITOR_WND.reset();
          }
        });
      },
      kQueuedRecordsMax);
  return wnd;
}

// Parameter i of a record's slot; an empty entry when the record carries fewer.
const TDecoderParam& ParamOf(const TDecoderSlot& r, int i) {
  // Static, because the function returns a reference that has to outlive the call. With two
  // parameters in the slot, i = 2 gives Params[1] and i = 3 gives this empty entry.
  static const TDecoderParam kNone;
  return i >= 1 && std::size_t(i) <= r.Params.size() ? r.Params[std::size_t(i - 1)] : kNone;
}

void SetParamName(TSLOT_PARAMS& p, const std::string& name) {
  if (p.Name() != name) p.SetName(name);
}

void OpenUdpServer(plat::MainQueue& queue, const std::string& bind_ip) {
  std::string err;
  // A failed open is logged and shown but not returned, so the callers carry on without a server.
  if (IdUDPServer_Open(queue, bind_ip, CFG_SRV_PORT, &err)) return;
  mLog("UDP server: " + err, true);
  Notify().ShowWarning(UDP_PORT_BUSY_TEXT(CFG_SRV_PORT));
}

}  // namespace

void DECODER_SET_QUEUE(plat::MainQueue* queue) { g_queue.store(queue); }

std::string DECODER_PATH() { return PROG_DIR + DECODER_FILE_NAME; }

bool DECODER_FILE_EXISTS() {
  struct stat st {};
  return ::stat(DECODER_PATH().c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> DECODER_ARGV() {
  if (!IsIPv4Text(CFG_DECODER_IP) || CFG_RELAY_PORT == 0) return {};
  return {DECODER_PATH(), "@UDP//" + CFG_DECODER_IP + ":1001", std::to_string(CFG_RELAY_PORT), "/ovrmode"};
}

bool CRT_MONITOR() {
  if (!DECODER_FILE_EXISTS()) return false;
  // Old and new decoders share one socket name, so the old one is asked to quit first; otherwise
  // FIND_MONITOR could connect to it. This also happens before the arguments are checked, so a bad
  // CFG_DECODER_IP still ends the running decoder.
  KillAllMonitors();
  const std::vector<std::string> argv = DECODER_ARGV();
  if (argv.empty()) {
    mLog("decoder not started: bad endpoint address " + CFG_DECODER_IP, true);
    return false;
  }
  std::string err;
  if (plat::start_process(argv, &err) < 0) {
    mLog("decoder not started: " + err, true);
    return false;
  }
  mLog("decoder started: " + argv[0], true);
  return true;
}

TDecoderHandle FIND_MONITOR(int wait_ms) {
  if (!DECODER_FILE_EXISTS()) return nullptr;
  // A negative wait counts as 0. The deadline is tested after an attempt, so even a wait of 0
  // makes one; 3000 ms with pauses of 50 ms allows about 60.
  const int64_t deadline = SteadyMs() + std::max(0, wait_ms);
  std::string err;
  for (;;) {
    bool refused = false;
    if (TDecoderHandle w = Connect(&err, &refused)) return w;
    if (SteadyMs() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  mLog("decoder not found: " + err, true);
  return nullptr;
}

void KillAllMonitors(int wait_ms) {
  TDecoderRec quit;
  quit.Cmd = DEC_CMD_QUIT;
  const std::string bytes = DecoderRecEncode(quit);
  const std::string path = plat::local_socket_path(DECODER_TITLE);
  if (path.empty()) return;
  const int64_t deadline = SteadyMs() + std::max(0, wait_ms);
  // Each round opens its own connection, independent of MONITOR_WND, and a failed connect is the
  // sign that the decoder has ended. The calling thread is blocked meanwhile.
  for (;;) {
    bool refused = false;
    const int fd = plat::local_connect(path, nullptr, &refused);
    if (fd < 0) return;  // nobody listens any more
    // The result is not needed: if the send failed and the decoder still listens, the next round
    // sends the quit record again.
    SendOnce(fd, bytes);
    ::close(fd);
    if (SteadyMs() >= deadline) {
      mLog("decoder did not end in time", true);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool K3U_send(const TDecoderRec& rec, const TDecoderHandle& target) {
  if (!target || !target->alive()) {
    // Counts failures between two log lines. With one failed send a second, the first is logged as
    // (1) and the one ten seconds later as (10), covering those in between.
    ++g_no_recipient_count;
    const int64_t now = SteadyMs();
    if (now - g_no_recipient_ms >= 10000) {
      mLog("No Recipient found! (" + std::to_string(g_no_recipient_count) + ")", true);
      g_no_recipient_ms = now;
      g_no_recipient_count = 0;
    }
    return false;
  }
  // The buffer comes from the link for reuse and may hold older bytes; DecoderRecEncode overwrites
  // it completely.
  std::string bytes = target->link->take_buffer();
  DecoderRecEncode(rec, bytes);
  if (!target->link->send(std::move(bytes))) {
    if (Debug()) mLog("decoder busy: record dropped");
    return false;
  }
  return true;
}

void fake_copy(TDecoderRec& rec, const T3UDev& d) {
  rec.HasAlarms = d.AlrState == ALRS_PRESENT ? 1 : 0;
  // The record's field is signed: an unlimited 3000000000 would arrive as a negative number, so it
  // is capped at INT32_MAX.
  rec.NoAns = int32_t(std::min<uint32_t>(d.NoAns, INT32_MAX));
  rec.IP = d.Thr.IP.str();
  rec.Trakt = d.Thr.Trakt;
  rec.Pair = d.Thr.Pair.str();
  rec.Tick = d.Thr.Tick;
  rec.AnsCount = d.Thr.AnsCount;
  for (int k = 1; k <= SLOT_MAX; ++k) {
    const TSLOTS& s = d.Slots[k];
    TDecoderSlot& r = rec.Slot(k);
    r.Present = s.Present ? 1 : 0;
    r.Code = s.Code;
    r.Name = s.Name.str();
    r.AlrLevel = s.AlrLevel;
    r.LastAlarm = s.LastAlarm;
    // The same limited count sets ParCount and the size of Params, so the record never announces
    // more parameters than it carries.
    const int n = std::clamp<int32_t>(s.ParCount, 0, PAR_MAX);
    r.ParCount = n;
    r.Params.resize(std::size_t(n));
    for (int i = 1; i <= n; ++i) {
      const TSLOT_PARAMS& p = s.Params[i];
      TDecoderParam& rp = r.Params[std::size_t(i - 1)];
      rp.Name = p.Name();
      rp.Value = p.Value;
      rp.Units = p.Units();
    }
  }
  // Alarms beyond DEC_ALARMS are left out, and AlrCount tells only those copied.
  rec.AlrCount = int32_t(std::min<std::size_t>(d.Alarms.size(), DEC_ALARMS));
  for (int j = 0; j < rec.AlrCount; ++j) {
    const TALARMS& a = d.Alarms[std::size_t(j)];
    rec.Alarms[std::size_t(j)] = {a.Start, a.Slot, a.Name, a.Prio, a.OID};
  }
}

void SEND_UDP_MONITOR(int node, const std::string& msg, const TDecoderHandle& target) {
  if (Debug()) mLog(node, "Recv PAK: func send_udp_mon " + sBinToH(msg));
  TDecoderRec rec;
  fake_copy(rec, DEVS[node]);
  rec.Text = msg.substr(0, DEC_TEXT_MAX);
  // WMCopyData finds the node by the DevNum of the answer, so the record has to name it.
  rec.DevNum = uint16_t(node);
  rec.Cmd = DEC_CMD_DATA;
  K3U_send(rec, target);
}

void SHOW_MONITOR(const T3UDev& d, const TDecoderHandle& target) {
  TDecoderRec rec;
  // Only Text and Cmd are filled; the other fields keep their defaults, so this record carries no
  // node state.
  rec.Text = ("Overwarden@UDP//" + d.Thr.IP + ":" + std::to_string(d.Thr.Port)).substr(0, DEC_TEXT_MAX);
  rec.Cmd = DEC_CMD_SETTINGS;
  K3U_send(rec, target);
}

// ---------------------------------------------------------------------------------
// Answers
// ---------------------------------------------------------------------------------

int find_alr(const TarTALRS& set, int slot, const std::string& name) {
  // Both slot and name have to match, since the same alarm name can occur in several slots.
  for (std::size_t i = 0; i < set.size(); ++i)
    if (set[i].Slot == slot && set[i].Name == name) return int(i);
  return -1;
}

void TP_Copynames_fake(int node, T3UDev& d) {
  // Without a supplier nothing is written, and copy_fake then takes the sensor names from the
  // answer.
  if (!TP_SENSOR_NAMES) return;
  const std::array<std::string, 8> names = TP_SENSOR_NAMES(node);
  TSLOTS& own = d.Slots[SLOT_MAX];
  // The eight names go to parameters 3 to 10 of the last slot: names[0] to Params[3], names[7] to
  // Params[10]. TP_SET_alrs_fake reads the same range.
  for (int i = 0; i < 8; ++i) SetParamName(own.Params[i + 3], names[std::size_t(i)]);
}

// Takes only the fields whose old value nobody compares. LastAlarm, AlrLevel and the parameters
// are left to copy_fake, which needs the previous texts to notice a change.
void Fake_Copy_SLots(T3UDev& d, const TDecoderRec& rec) {
  for (int k = 1; k <= SLOT_MAX; ++k) {
    TSLOTS& s = d.Slots[k];
    const TDecoderSlot& r = rec.Slot(k);
    s.Present = r.Present != 0;
    s.Code = r.Code;
    s.Name = r.Name;  // first 20 characters
    s.ParCount = std::clamp<int32_t>(r.ParCount, 0, PAR_MAX);
  }
}

// Reads LastAlarm and LastAlarmTime from the slot, so copy_fake has to store both before calling.
void SET_ALR_fake(T3UDev& d, int slot) {
  const TSLOTS& s = d.Slots[slot];
  // One text can report two ports here: a LastAlarm holding both "[1]:Down" and "[2]:Down" becomes
  // two alarms that can clear separately. A text with neither mark adds none.
  if (s.Name == "Eth1 + Eth2") {
    if (s.LastAlarm.find("[1]:Down") != std::string::npos)
      DEV_ALRS_ADDNEW(d, slot, "Eth1:Down", "", 0, s.LastAlarmTime);
    if (s.LastAlarm.find("[2]:Down") != std::string::npos)
      DEV_ALRS_ADDNEW(d, slot, "Eth2:Down", "", 0, s.LastAlarmTime);
    return;
  }
  DEV_ALRS_ADDNEW(d, slot, s.LastAlarm, "", 0, s.LastAlarmTime);
}

// Turns sensor values into alarms named after the sensor. It needs the new values already in d,
// and the alarm set from before the answer, because copy_fake has emptied d.Alarms by then.
void TP_SET_alrs_fake(T3UDev& d, const TarTALRS& before) {
  TSLOTS& own = d.Slots[SLOT_MAX];
  for (int i = 1; i <= 8; ++i) {
    const TSLOT_PARAMS& p = own.Params[i + 2];
    // Blanks around the value are ignored, but the letter case has to match.
    if (TrimBlanks(p.Value) != "Авария") continue;
    const std::string& name = p.Name();
    // A name already in the new set is skipped, so two sensors of the same name give one alarm.
    if (find_alr(d.Alarms, SLOT_MAX, name) >= 0) continue;
    const int was = find_alr(before, SLOT_MAX, name);
    if (was >= 0)
      d.Alarms.push_back(before[std::size_t(was)]);  // start, priority and OID kept
    else
      DEV_ALRS_ADDNEW(d, SLOT_MAX, name, "", 0, Now());
  }
}

void copy_fake(int node, T3UDev& d, const TDecoderRec& rec) {
  // Identity (IP, Trakt, Pair) stays the node's own; only state is taken.
  d.AlrState = rec.HasAlarms ? ALRS_PRESENT : ALRS_NONE;
  d.NoAns = uint32_t(std::max<int32_t>(rec.NoAns, 0));
  d.Thr.Tick = std::max<int32_t>(rec.Tick, 0);
  d.Thr.AnsCount = std::max<int32_t>(rec.AnsCount, 0);
  const bool tp = d.DevType == NK_TP;
  if (tp) TP_Copynames_fake(node, d);
  // Copied before the set is cleared below; TP_SET_alrs_fake uses it to carry continuing alarms
  // over with their original start.
  const TarTALRS before = d.Alarms;
  Fake_Copy_SLots(d, rec);
  const TDateTime now = Now();

  if (rec.Slot(21).Code == 132) {  // a UPS lists its alarms itself
    d.Alarms.clear();
    for (int j = 0; j < std::clamp<int32_t>(rec.AlrCount, 0, DEC_ALARMS); ++j) {
      const TDecoderAlarm& a = rec.Alarms[std::size_t(j)];
      // An alarm of no known slot is kept on the node itself.
      const int slot = a.Slot >= 0 && a.Slot <= SLOT_MAX ? a.Slot : 0;
      DEV_ALRS_ADDNEW(d, slot, a.Name, a.OID, a.Prio, a.Start);
    }
    for (int k = 1; k <= SLOT_MAX; ++k) {
      TSLOTS& s = d.Slots[k];
      const TDecoderSlot& r = rec.Slot(k);
      std::string text = r.LastAlarm;
      // A nonzero level without a text still gets a general one, so the slot does not look free of
      // alarms.
      if (text.empty() && r.AlrLevel != 0) text = kAvaria;
      // Compared before the new text is stored: an unchanged alarm keeps the time at which it
      // first appeared.
      if (text != s.LastAlarm) s.LastAlarmTime = now;
      s.LastAlarm = text;
      s.AlrLevel = r.AlrLevel;
      for (int i = 1; i <= s.ParCount; ++i) SetParamName(s.Params[i], ParamOf(r, i).Name);
    }
  } else {
    d.Alarms.clear();
    for (int k = 1; k <= SLOT_MAX; ++k) {
      TSLOTS& s = d.Slots[k];
      const TDecoderSlot& r = rec.Slot(k);
      std::string text = r.LastAlarm;
      // Level 0 overrules the text here, whereas the branch above keeps a text sent with level 0.
      if (r.AlrLevel == 0) {
        text.clear();
        s.LastAlarmTime = 0;
      } else if (text.empty()) {
        text = kAvaria;
      }
      if (text != s.LastAlarm) s.LastAlarmTime = now;
      s.LastAlarm = text;
      s.AlrLevel = r.AlrLevel;
      // The alarm set is rebuilt from the slots, so a slot without an alarm level, or not present,
      // adds nothing. The last slot of an NK_UPS node is left out.
      if (r.AlrLevel != 0 && s.Present && !(k == SLOT_MAX && d.DevType == NK_UPS)) SET_ALR_fake(d, k);
      for (int i = 1; i <= s.ParCount; ++i) {
        if (tp && TP_SENSOR_NAMES && i >= 3 && i <= 10) continue;  // the station's sensor names stay
        SetParamName(s.Params[i], ParamOf(r, i).Name);
      }
    }
  }

  // Runs after names and ParCount are settled, for both branches. A parameter the record lacks is
  // emptied through ParamOf.
  for (int k = 1; k <= SLOT_MAX; ++k) {
    TSLOTS& s = d.Slots[k];
    const TDecoderSlot& r = rec.Slot(k);
    for (int i = 1; i <= s.ParCount; ++i) {
      TSLOT_PARAMS& p = s.Params[i];
      const TDecoderParam& rp = ParamOf(r, i);
      if (p.Value != rp.Value) {
        // Stored before the log call, which gets only the node and the indexes k and i and so has
        // to find the new value in d.
        p.Value = rp.Value;
        if (CFG_SAVECHANGE) PARAM_CHANGE_TO_LOG(node, d, k, i);
      }
      if (p.Units() != rp.Units) p.SetUnits(rp.Units);
    }
  }

  // Comes last because it reads the values just stored.
  if (d.Slots[SLOT_MAX].Name == "TP-N") TP_SET_alrs_fake(d, before);
}

void mLOG_Params(int node, const TDecoderRec& rec) {
  if (!Debug()) return;
  mLog(node, "_____params____");
  const TDecoderSlot& own = rec.Slot(SLOT_MAX);
  for (std::size_t i = 0; i < 3 && i < own.Params.size(); ++i)
    mLog(node, own.Params[i].Name + " " + own.Params[i].Value + " " + own.Params[i].Units);
  mLog(node, "ALR: " + std::to_string(rec.HasAlarms));
}

bool WMCopyData(const TDecoderRec& rec) {
  const int node = rec.DevNum;
  // The range is tested before DEVS is indexed; DevNum comes from outside and can be 0 or above
  // DEV_MAX.
  if (node < 1 || node > DEV_MAX) {
    mLog("decoder answer for no node: " + DecoderRecIdentity(rec), true);
    return false;
  }
  T3UDev& d = DEVS[node];
  if (!d.Used || !IsUdpKind(d.DevType)) {
    mLog(node, "decoder answer for a node of another kind or a free entry", true);
    return false;
  }
  // Answers arrive with a delay, and the entry may have been given to another device meanwhile, so
  // the number alone does not identify the node.
  if (rec.IP != d.Thr.IP.str() || rec.Trakt != d.Thr.Trakt || rec.Pair != d.Thr.Pair.str()) {
    mLog(node, "decoder answer of another device ignored: " + DecoderRecIdentity(rec), true);
    return false;
  }
  mLOG_Params(node, rec);
  // Both copies have to be taken before copy_fake rewrites the node; the comparisons below depend
  // on them.
  const TarTALRS old_set = d.Alarms;
  const TAlrState old_state = d.AlrState;
  copy_fake(node, d, rec);

  // An empty mask masks nothing. Masking only suppresses the log entry: the alarm stays in
  // d.Alarms, and the alert and sound below follow AlrState alone.
  auto masked = [&d](const TALARMS& a) {
    return !d.MaskALR.empty() && d.MaskALR.find(MakeAlrStr_2U(d, a.Name, a.Slot)) != std::string::npos;
  };
  TarTALRS cleared, added;
  // The same comparison is run both ways. If the old set is A, B and the new one B, C, then A is
  // cleared and C added, while B is not logged again.
  DEV_ALRS_FIND_CHANGES(old_set, d.Alarms, cleared);
  DEV_ALRS_FIND_CHANGES(d.Alarms, old_set, added);
  const TDateTime now = Now();
  // A cleared alarm has no end time of its own, so it is logged with the current time, while a new
  // one uses its Start.
  for (const TALARMS& a : cleared)
    if (!masked(a)) Notify().WriteErrorLog_ALR(d, a.Slot, AL_NORMA, now, a.Name, true);
  for (const TALARMS& a : added)
    if (!masked(a)) Notify().WriteErrorLog_ALR(d, a.Slot, AL_AVARIA, a.Start, a.Name, true);

  if (d.AlrState == ALRS_NONE) d.AlrMasked = false;
  // Only a change of state is announced; further answers with the alarm still present stay silent.
  if (d.AlrState == ALRS_PRESENT && old_state != ALRS_PRESENT)
    Notify().AlertMsg(node, NOW_STAMP_TEXT + " " + kUnitAlarm);
  else if (d.AlrState == ALRS_NONE && old_state == ALRS_PRESENT)
    Notify().PlayNormaSound();
  // A decoded answer proves the node replied, so this replaces the NoAns that copy_fake took from
  // the record.
  d.NoAns = 0;
  return true;
}

bool WMCopyData(std::string_view bytes) {
  TDecoderRec rec;
  std::string why;
  if (!DecoderRecDecode(bytes, rec, &why)) {
    mLog("decoder record skipped: " + why, true);
    return false;
  }
  return WMCopyData(rec);
}

// ---------------------------------------------------------------------------------
// Start, watch and stop
// ---------------------------------------------------------------------------------

std::string DECODER_MISSING_TEXT() {
  return std::string("Отсутствует \"") + DECODER_FILE_NAME +
         "\".\rВсе добавленные UPS, TP и KV-устройства будут переведены на пинг.";
}

std::string UDP_PORT_BUSY_TEXT(uint16_t port) {
  return "Соединение не установлено.\rВозможно порт " + std::to_string(port) + " занят." + "\r" +
         "Освободите порт и перезапустите программу.";
}

void UDP_INSTALL_HOOKS() {
  PollHooks().ExtractMsg = [](std::string& buf, std::string& msg) { return ExtractMsg(buf, msg); };
  // MONITOR_WND is read at each call and not captured, so the hook follows a reconnect without
  // being installed again.
  PollHooks().SendUdpMonitor = [](int node, const std::string& frame) { SEND_UDP_MONITOR(node, frame, MONITOR_WND); };
}

void DECODER_START(plat::MainQueue& queue, const std::string& bind_ip) {
  DECODER_SET_QUEUE(&queue);
  UDP_INSTALL_HOOKS();
  if (DECODER_FILE_EXISTS()) {
    NO_MONITOR = false;
    // A failed start or search does not stop the sequence: the server is opened anyway, and
    // DECODER_WATCHDOG goes on trying to connect.
    CRT_MONITOR();
    MONITOR_WND = FIND_MONITOR();
    OpenUdpServer(queue, bind_ip);
  } else {
    NO_MONITOR = true;
    Notify().ShowWarning(DECODER_MISSING_TEXT());
  }
}

void DECODER_WATCHDOG(plat::MainQueue& queue, const std::string& bind_ip) {
  DECODER_SET_QUEUE(&queue);
  const bool exists = DECODER_FILE_EXISTS();
  // NO_MONITOR remembers the last known state, so each branch acts on a change and the warning is
  // not repeated every tick.
  if (!NO_MONITOR && !exists) {
    NO_MONITOR = true;
    Notify().ShowWarning(DECODER_MISSING_TEXT());
  } else if (NO_MONITOR && exists) {
    NO_MONITOR = false;
    CRT_MONITOR();
    MONITOR_WND = FIND_MONITOR(0);  // later ticks keep looking, so the tick never waits
    // The server is not closed when the decoder file disappears, so it may still be open from
    // before.
    if (!IdUDPServer_Active()) OpenUdpServer(queue, bind_ip);
  } else if (!NO_MONITOR && (!MONITOR_WND || !MONITOR_WND->alive())) {
    // Only the connection is retried; a decoder that has ended is not started again here.
    bool refused = false;
    std::string err;
    if (TDecoderHandle w = Connect(&err, &refused)) MONITOR_WND = w;
  }
}

void DECODER_STOP() {
  // Uses connections of its own, so the decoder is told to quit even when MONITOR_WND is empty.
  KillAllMonitors();
  if (MONITOR_WND && MONITOR_WND->link) MONITOR_WND->link->close();
  MONITOR_WND.reset();
  IdUDPServer_Close();
}
