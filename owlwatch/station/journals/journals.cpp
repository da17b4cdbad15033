/*
 * Turns station events into journal lines that reach their files in order or wait in memory. The
 * action, alarm, parameter and regenerator writers build CP1251 bytes and pass them to append(),
 * which first empties the journal's queue and holds the new lines back when anything fails.
 * SaveTimerTimer() instead streams the statistics dump through one JournalFile. The arrays
 * pending_, code_ and fail_ are indexed by JournalKind, and update_state() runs after queue
 * changes to tell the state hook when trouble starts or ends. Regenerator statistics advance in
 * two timer steps, one over boards and one over pairs.
 */
#include "journals.h"

#include <charconv>

#include "cfg_globals.h"
#include "clock.h"
#include "mlog.h"
#include "notify.h"
#include "station_settings.h"
#include "str_utils.h"

namespace journals {

namespace {

Journals* g_journals = nullptr;

constexpr int64_t kReportEveryMs = 60'000;

// A whole number of seconds: optional sign and decimal digits, nothing else.
bool whole_seconds(std::string_view text, int64_t& out) {
  if (text.empty()) return false;
  const char* b = text.data();
  const char* e = b + text.size();
  // std::from_chars accepts a minus but no plus, so a plus is skipped by hand. A lone "+" is
  // refused, and so is "12s", because parsing must end at the last character.
  if (*b == '+') ++b;
  if (b == e) return false;
  const auto r = std::from_chars(b, e, out);
  return r.ec == std::errc() && r.ptr == e;
}

std::string slot_board_text(const T3UDev& dev, int slot) {
  return dev.Slots[slot].Name.str() + "[" + std::to_string(slot) + "]";
}

}  // namespace

Journals* StationJournals() { return g_journals; }
void SetStationJournals(Journals* j) { g_journals = j; }

// PendingLines needs its limit at construction, and the list must follow the order of JournalKind
// because pending_ is indexed by it.
Journals::Journals(const StationHost& host)
    : host_(host),
      pending_{PendingLines(QueueLimit(JournalKind::Action)), PendingLines(QueueLimit(JournalKind::Alarm)),
               PendingLines(QueueLimit(JournalKind::Param)), PendingLines(QueueLimit(JournalKind::Stat)),
               PendingLines(QueueLimit(JournalKind::Reg))} {}

std::size_t Journals::QueueLimit(JournalKind kind) {
  switch (kind) {
    case JournalKind::Action: return 8u << 20;
    case JournalKind::Alarm: return 32u << 20;
    case JournalKind::Param: return 32u << 20;
    case JournalKind::Stat: return 64u << 20;
    case JournalKind::Reg: return 16u << 20;
  }
  return 8u << 20;
}

// ---------------------------------------------------------------------------------

void Journals::report_failure(JournalKind kind, const std::string& err) {
  FailState& f = fail_[int(kind)];
  ++f.total;
  ++f.since_report;
  const int64_t now = plat::default_clock().steady_ms();
  // Limits the debug log to one report a minute per journal, with the first failure reported at
  // once. With failures at 0, 10 and 61 s, the second is only counted and the third is logged with
  // "2 writes failed".
  if (f.reported && now - f.last_report_ms < kReportEveryMs) return;
  std::string line = std::string(JournalLabel(kind)) + ": " + err;
  if (f.since_report > 1) line += " (" + std::to_string(f.since_report) + " writes failed since the last report)";
  mLog(line, true);
  f.reported = true;
  f.last_report_ms = now;
  f.since_report = 0;
}

bool Journals::flush(JournalKind kind, std::string* err) {
  PendingLines& q = pending_[int(kind)];
  if (q.empty()) return true;
  const auto write = [&](TDateTime when, std::string_view bytes) {
    return AppendToJournal(LogDir(), kind, when, bytes, err, &code_[int(kind)]);
  };
  const uint64_t lost = q.lost();
  const bool done = q.Flush(write, Now(), [&](uint64_t count) {
    std::string line;
    AppendJournalLine(line, lost_fields(kind, count));
    return line;
  });
  if (done && lost > 0) mLog(std::string(JournalLabel(kind)) + ": " + std::to_string(lost) + " lines lost", true);
  return done;
}

void Journals::update_state() {
  bool failing = false;
  for (const PendingLines& q : pending_) failing = failing || !q.empty();
  // The hook hears only of changes, so a run of failing writes calls it once.
  if (failing == failing_) return;
  failing_ = failing;
  if (state_hook_) state_hook_(failing);
}

bool Journals::append(JournalKind kind, std::string_view lines) {
  std::string err;
  const TDateTime now = Now();
  PendingLines& q = pending_[int(kind)];
  // What was held back goes first, so lines keep their order.
  const bool ok = flush(kind, &err) && AppendToJournal(LogDir(), kind, now, lines, &err, &code_[int(kind)]);
  // Also reached when the flush failed and the new lines were never tried; they join the queue
  // behind the older ones, under the day of now.
  if (!ok) {
    q.Keep(now, lines);
    report_failure(kind, err);
  }
  update_state();
  return ok;
}

bool Journals::RetryPending() {
  for (int k = 0; k < kJournalKinds; ++k) {
    std::string err;
    flush(JournalKind(k), &err);
  }
  update_state();
  return !failing_;
}

std::vector<std::string> Journals::LastTry() {
  RetryPending();
  std::vector<std::string> out;
  for (int k = 0; k < kJournalKinds; ++k) {
    const PendingLines& q = pending_[k];
    if (q.empty()) continue;
    out.push_back(std::string(JournalLabel(JournalKind(k))) + " (" + LogDir().string() + ", " +
                  JournalFailReason(code_[k]) + "): Строк журнала не записано: " + std::to_string(q.lines() + q.lost()));
  }
  return out;
}

std::vector<std::string> Journals::lost_fields(JournalKind kind, uint64_t count) const {
  std::vector<std::string> fields(JournalTitles(kind).size(), "---");
  // The action log has the user in column 0 and the time in column 1; the other journals begin
  // with the time. The columns not set here stay "---".
  fields[kind == JournalKind::Action ? 1 : 0] = JournalTime(Now());
  fields.back() = "Строк журнала не записано: " + std::to_string(count);
  return fields;
}

std::string Journals::LostLineText(JournalKind kind, uint64_t count) const {
  std::string out;
  for (const std::string& f : lost_fields(kind, count)) {
    if (!out.empty()) out += '\t';
    out += f;
  }
  return out;
}

std::string Journals::WarningText() const {
  std::string which;
  for (int k = 0; k < kJournalKinds; ++k) {
    const PendingLines& q = pending_[k];
    if (q.empty()) continue;
    static const char* const kNames[kJournalKinds] = {"действий", "аварий", "изменений параметров", "статистики",
                                                      "статистики регенераторов"};
    if (!which.empty()) which += ", ";
    which += kNames[k];
  }
  return "Журналы не записываются (" + which + ") в " + LogDir().string() +
         ": строки сохраняются в памяти и будут записаны, когда запись станет возможной";
}

// ---------------------------------------------------------------------------------
// Action log

std::string Journals::UserText() const { return IS_ADMIN ? std::string("Администратор") : host_.CurrentUser(); }

// Puts user and time before the fields, so callers pass exactly four to fill the six columns.
// False means the line is not in the file: it is queued, or counted as lost when the queue has no
// room.
bool Journals::append_action(const std::vector<std::string>& fields, bool ask) {
  std::vector<std::string> line;
  line.reserve(6);
  line.push_back(UserText());
  line.push_back(JournalTime(Now()));
  line.insert(line.end(), fields.begin(), fields.end());
  std::string bytes;
  AppendJournalLine(bytes, line);
  if (append(JournalKind::Action, bytes)) return true;
  // The line is held back; the user may choose another folder, where it goes at once.
  while (ask && action_fail_hook_ && !asking_) {
    // The hook may lead to another action line while it runs; the flag makes that nested call
    // return without asking again. An exception from the hook counts as a no, so the flag is
    // cleared on that way out too.
    asking_ = true;
    bool again = false;
    try {
      again = action_fail_hook_(JournalFailReason(code_[int(JournalKind::Action)]));
    } catch (...) {
      again = false;
    }
    asking_ = false;
    if (!again) return false;
    std::string err;
    // flush() refreshes code_, so if the new folder fails too, the next question shows the newer
    // reason. It also returns true when the queue was emptied while the hook ran.
    const bool written = flush(JournalKind::Action, &err);
    update_state();
    if (written) return true;
  }
  return false;
}

bool Journals::WriteAction(std::string_view text) {
  return append_action({"---", "---", "---", std::string(text)}, true);
}

bool Journals::WriteLogAct(const T3UDev& dev, std::string_view text) {
  return append_action({host_.GroupName(dev), MakeIP(dev), dev.Name.str(), std::string(text)}, false);
}

bool Journals::WriteLockLog(std::string_view group_text, bool stopped) {
  return append_action({std::string(group_text), "---", "---", stopped ? "Опрос остановлен" : "Опрос возобновлен"},
                       false);
}

// A true which selects the flag Anchor, otherwise AlrMasked is used. The text states the flag's
// current value, so the flag has to be changed before the call.
bool Journals::WriteLog(const T3UDev& dev, bool which) {
  const char* text = which ? (dev.Anchor ? "Аварии устройства замаскированы" : "Аварии устройства размаскированы")
                           : (dev.AlrMasked ? "Текущая авария замаскирована" : "Текущая авария размаскирована");
  return WriteLogAct(dev, text);
}

// ---------------------------------------------------------------------------------
// Alarm log

bool Journals::LOG_Write_ALR_RAW(std::string_view time_text, std::string_view level_text, std::string_view group,
                                 std::string_view address, std::string_view node_name, std::string_view slot_text,
                                 std::string_view event_text) {
  if (!CFG_SAVEALERT) return false;
  std::string bytes;
  // This is the order of the file's columns, not of the parameters: the level goes after the slot.
  AppendJournalLine(bytes, {time_text, group, address, node_name, slot_text, level_text, event_text});
  return append(JournalKind::Alarm, bytes);
}

// ---------------------------------------------------------------------------------
// Parameter change and statistics logs

namespace {
std::string_view trim_view(std::string_view v) {
  while (!v.empty() && static_cast<unsigned char>(v.front()) <= ' ') v.remove_prefix(1);
  while (!v.empty() && static_cast<unsigned char>(v.back()) <= ' ') v.remove_suffix(1);
  return v;
}
// The value column of a parameter, appended as a field.
void append_value(std::string& out, const T3UDev& dev, const TSLOT_PARAMS& par) {
  const std::string_view value = trim_view(par.Value);
  // Where IsUdpKind() holds, UAS, AS and TV are read as whole seconds and written through
  // GetTime(); a value that does not parse as a whole number is written as it stands.
  if (IsUdpKind(dev.DevType)) {
    const std::string& name = par.Name();
    int64_t secs = 0;
    if ((name == "UAS" || name == "AS" || name == "TV") && whole_seconds(value, secs)) {
      AppendJournalField(out, GetTime(secs));
      return;
    }
  }
  AppendJournalField(out, value);
}
}  // namespace

// Goes through CP1251 and back so the text matches what the dump writes: a character without a
// CP1251 code shows as '?' and an inner TAB as a blank.
std::string Journals::ValueText(const T3UDev& dev, const TSLOT_PARAMS& par) {
  std::string cp;
  append_value(cp, dev, par);
  return plat::cp1251_to_utf8(cp);
}

bool Journals::WriteParamExcel(const T3UDev& dev, int slot, int param) {
  if (slot < 1 || slot > SLOT_MAX || param < 1 || param > PAR_MAX) return false;
  const TSLOTS& s = dev.Slots[slot];
  const TSLOT_PARAMS& p = s.Params[param];
  if (p.Name() == "Критическая авария" || p.Name() == "Несрочная авария") return false;
  std::string bytes;
  AppendJournalLine(bytes, {JournalTime(Now()), host_.GroupName(dev), MakeIP(dev), dev.Name.str(),
                            slot_board_text(dev, slot), p.Name(), ValueText(dev, p), p.Units()});
  return append(JournalKind::Param, bytes);
}

// Formats the dump and hands it out in pieces that end at a line end, as PendingLines::Keep()
// expects. It stops with false as soon as piece() returns false. Since now is passed in,
// SaveTimerTimer() can build the dump twice under the same time stamp.
bool Journals::build_dump(TDateTime now, const std::function<bool(const std::string&)>& piece) const {
  const auto& devs = DEVS;
  std::string time;
  AppendJournalField(time, JournalTime(now));
  std::string buf, node_prefix, slot_prefix;
  buf.reserve(kDumpPiece + (64 << 10));
  for (int n = 1; n <= DEV_MAX; ++n) {
    const T3UDev& d = devs[n];
    if (!d.Used) continue;
    // time, group, address, node name: the same for every line of the node
    node_prefix = time;
    for (const std::string& f : {host_.GroupName(d), MakeIP(d), d.Name.str()}) {
      node_prefix += '\t';
      AppendJournalField(node_prefix, f);
    }
    node_prefix += '\t';
    for (int sl = 1; sl <= SLOT_MAX; ++sl) {
      const TSLOTS& s = d.Slots[sl];
      if (!s.Present) continue;
      slot_prefix = node_prefix;
      AppendJournalField(slot_prefix, slot_board_text(d, sl));
      slot_prefix += '\t';
      // Params is read from 1 to PAR_MAX, so a larger count is cut to PAR_MAX and a negative one
      // counts as none.
      const int count = s.ParCount < 0 ? 0 : s.ParCount > PAR_MAX ? PAR_MAX : s.ParCount;
      for (int i = 1; i <= count; ++i) {
        const TSLOT_PARAMS& p = s.Params[i];
        buf += slot_prefix;
        AppendJournalField(buf, p.Name());
        buf += '\t';
        append_value(buf, d, p);
        buf += '\t';
        AppendJournalField(buf, p.Units());
        buf += "\r\n";
      }
      if (buf.size() >= kDumpPiece) {
        if (!piece(buf)) return false;
        buf.clear();
      }
    }
  }
  return buf.empty() || piece(buf);
}

bool Journals::SaveTimerTimer() {
  const TDateTime now = Now();
  std::string err;
  bool ok = flush(JournalKind::Stat, &err);
  if (ok) {
    // One file object spans all pieces, so an Append() that fails also cuts off the pieces already
    // written, and the rebuilt dump can be queued from its start.
    JournalFile file;
    ok = file.Open(LogDir(), JournalKind::Stat, now, &err) &&
         build_dump(now, [&](const std::string& piece) { return file.Append(piece, &err); }) && file.Close(&err);
  }
  if (!ok) {
    // The dump is held back whole (as far as the queue has room), in order after the
    // dumps held back before it.
    PendingLines& q = pending_[int(JournalKind::Stat)];
    build_dump(now, [&](const std::string& piece) {
      q.Keep(now, piece);
      return true;
    });
    report_failure(JournalKind::Stat, err);
  }
  update_state();
  return ok;
}

// ---------------------------------------------------------------------------------
// Regenerator statistics

void Journals::RegStatReset() {
  reg_dev_ = reg_slot_ = 0;
  reg_stage_ = 0;
  req_dev_ = req_slot_ = 0;
}

bool Journals::RegTimerTimer() {
  if (!CFG_REG_STAT) return false;
  const auto& devs = DEVS;
  // Resumes at the slot after the current board: from node 2, slot 3, the search goes on at node
  // 2, slot 4, and later nodes start at slot 1. When no board is left, the position returns to 0
  // and the next call starts over at node 1.
  for (int n = reg_dev_ < 1 ? 1 : reg_dev_; n <= DEV_MAX; ++n) {
    const T3UDev& d = devs[n];
    if (!d.Used) continue;
    for (int sl = n == reg_dev_ ? reg_slot_ + 1 : 1; sl <= SLOT_MAX; ++sl) {
      if (d.Slots[sl].Name == "DK-01") {
        reg_dev_ = n;
        reg_slot_ = sl;
        if (reg_source_) reg_source_->PickBoard(n, sl);
        return true;
      }
    }
  }
  reg_dev_ = reg_slot_ = 0;
  if (reg_source_) reg_source_->PickBoard(0, 0);
  return false;
}

// A pair is written one call after it was requested. For boards X then Y: call 1 requests pair 1
// of X; call 2 writes "A" for X and requests its pair 2; after the move to Y, call 3 writes "B"
// for X and requests pair 1 of Y. False marks the call that requested pair 2.
bool Journals::QTimer111Timer() {
  if (reg_stage_ == 1) {
    // Pair 2 was asked for at the end of the previous cycle, maybe of another board.
    WriteRegStat(req_dev_ ? req_dev_ : reg_dev_, req_dev_ ? req_slot_ : reg_slot_, "B");
  } else if (reg_stage_ == 2) {
    WriteRegStat(reg_dev_, reg_slot_, "A");
  } else {
    reg_stage_ = 1;
  }
  if (reg_stage_ == 1) {
    if (reg_source_ && reg_dev_ > 0) reg_source_->RequestPair(reg_dev_, reg_slot_, 1);
    reg_stage_ = 2;
    return true;
  }
  if (reg_source_ && reg_dev_ > 0) reg_source_->RequestPair(reg_dev_, reg_slot_, 2);
  req_dev_ = reg_dev_;
  req_slot_ = reg_slot_;
  reg_stage_ = 1;
  return false;
}

bool Journals::WriteRegStat(int node, int slot, std::string_view pair) {
  if (!reg_source_ || node < 1 || node > DEV_MAX || slot < 1 || slot > SLOT_MAX) return false;
  const T3UDev& d = DEVS[node];
  if (!d.Used) return false;
  const std::string time = JournalTime(Now());
  const std::string group = host_.GroupName(d);
  const std::string ip = d.Thr.IP.str(), name = d.Name.str(), slot_text = std::to_string(slot);
  std::string bytes, pname, value;
  for (int r = 1; r <= 16; ++r) {
    reg_source_->Entry(r, 1, pname, value);
    if (value != "1") continue;
    const std::string reg = std::to_string(r);
    int port_no = 0;
    for (int p = 1; p <= 4; ++p) {
      // Each port takes 12 entries: 7 to 18 for the first, 43 to 54 for the fourth. An empty or
      // "0" leading entry skips the block; the other eleven are candidates for lines.
      const int first = 7 + 12 * (p - 1);
      reg_source_->Entry(r, first, pname, value);
      if (value.empty() || value == "0") continue;
      // Counts the ports in use, not their positions: with the second block idle, the third is
      // written as port 2.
      const std::string port = std::to_string(++port_no);
      for (int e = first + 1; e <= first + 11; ++e) {
        reg_source_->Entry(r, e, pname, value);
        if (fStr_in_array(CFG_FILTER_REG, pname))
          AppendJournalLine(bytes, {time, group, ip, name, slot_text, reg, pair, port, pname, value});
      }
    }
    for (int e = 2; e <= 6; ++e) {
      reg_source_->Entry(r, e, pname, value);
      if (fStr_in_array(CFG_FILTER_REG, pname))
        AppendJournalLine(bytes, {time, group, ip, name, slot_text, reg, pair, "---", pname, value});
    }
  }
  return append(JournalKind::Reg, bytes);
}

}  // namespace journals
