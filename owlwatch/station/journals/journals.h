// The station's journals in the log folder (LogDir(): CFG_LOG_FOLDER + "log"):
//
//   action log            "ActionLog_<date>.action"   what users did
//   alarm log             "Alarms_<date>.alarms"      alarm state changes to be filed
//   parameter change log  "Parameters.param"          changed values that pass the filters
//   statistics log        "Statatistic_<date>.stat"   a periodic dump of every value
//   regenerator log       "RegParameters.txt"         periodic values of the regenerators
//
// Formats are those of journal_files.h. Times are the local time of the injected clock
// (Now()). Every writer creates the log folder when it is missing. A line (or dump)
// that cannot be written is kept, in order, in a bounded memory queue of its journal
// (PendingLines) and written before anything newer once writing works again (the next
// line of that journal, or RetryPending, which the 1 s tick calls); only lines that
// find no room in the queue are lost, and then one line saying how many is written
// where they are missing. While any journal holds lines back, Failing() is true and
// the write state hook is told (once when it begins, once when it ends) so the window
// can warn. The failure goes to the debug log too, at most once a minute per journal,
// with the number of failed writes since the last report. The action log can besides
// ask the user for another folder (SetActionFailHook).
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "journal_files.h"
#include "journal_queue.h"
#include "node_model.h"
#include "station_host.h"

namespace journals {

// The regenerator statistics table of the picked DK-01 board (the engine's REGS2) and
// the requests that fill it.
class RegStatSource {
 public:
  virtual ~RegStatSource() = default;
  // The table now belongs to the board in (node, slot); (0, 0) = no board.
  virtual void PickBoard(int node, int slot) = 0;
  // Asks the board for the regenerator data of pair 1 or 2.
  virtual void RequestPair(int node, int slot, int pair) = 0;
  // Name and value of entry e (1..54) of regenerator r (1..16) of the table.
  virtual void Entry(int r, int e, std::string& name, std::string& value) const = 0;
};

class Journals {
 public:
  explicit Journals(const StationHost& host);

  // ---- action log -----------------------------------------------------------------
  // User column: "Администратор" while IS_ADMIN, else the host's current user.
  // A line with "---" as group, address and node name.
  bool WriteAction(std::string_view text);
  // A line with the node's group, address text and name.
  bool WriteLogAct(const T3UDev& dev, std::string_view text);
  // group_text is a group's name + "(группа)" or an area's name + "(область)";
  // action "Опрос остановлен" when stopped, else "Опрос возобновлен".
  bool WriteLockLog(std::string_view group_text, bool stopped);
  // After the user toggled a mask of the node: which = the alarm lock (Anchor):
  // "Аварии устройства замаскированы" / "...размаскированы"; else the current alarm
  // (AlrMasked): "Текущая авария замаскирована" / "...размаскирована".
  bool WriteLog(const T3UDev& dev, bool which);

  // Asked (once per failed write of WriteAction) when the action log cannot be
  // written, with the reason as the user is told it (JournalFailReason): true = try again (the hook may have chosen another CFG_LOG_FOLDER), false
  // = leave the line held back. The main window shows its message and folder choice
  // here. Not asked again while it is running.
  using ActionFailHook = std::function<bool(const std::string& reason)>;
  void SetActionFailHook(ActionFailHook hook) { action_fail_hook_ = std::move(hook); }

  // ---- lines held back ------------------------------------------------------------
  // Told when journals stop being written (failing, with WarningText()) and when every
  // held-back line has been written (not failing). Runs inside the write that found the
  // change, which may be a timer's: the hook must not open a modal window there.
  using WriteStateHook = std::function<void(bool failing)>;
  void SetWriteStateHook(WriteStateHook hook) { state_hook_ = std::move(hook); }
  bool Failing() const { return failing_; }
  // The warning while Failing(): which journals and where.
  std::string WarningText() const;
  // Tries to write what every journal holds back. True when nothing is held back.
  bool RetryPending();
  const PendingLines& pending(JournalKind kind) const { return pending_[int(kind)]; }
  // The end of the program: one last try to write what is held back; for every journal
  // that still holds lines back, a text that names it, its folder, the reason and the
  // count ("... Строк журнала не записано: N"). Empty when everything was written.
  std::vector<std::string> LastTry();
  // The line written where lines were lost (TAB-separated fields as written, UTF-8).
  std::string LostLineText(JournalKind kind, uint64_t count) const;
  // Bytes each journal may hold back: hours of a busy station (an alarm line is about
  // 100 bytes; a statistics dump of 2000 nodes about 10 MB).
  static std::size_t QueueLimit(JournalKind kind);

  // ---- alarm log ------------------------------------------------------------------
  // One line (only while CFG_SAVEALERT): time, group, address, node name, slot text,
  // level text, event text.
  bool LOG_Write_ALR_RAW(std::string_view time_text, std::string_view level_text, std::string_view group,
                         std::string_view address, std::string_view node_name, std::string_view slot_text,
                         std::string_view event_text);

  // ---- parameter change and statistics logs ---------------------------------------
  // One line for parameter param (1..90) of slot (1..22). The caller has tested
  // CFG_SAVECHANGE and the filters; no line for "Критическая авария" and
  // "Несрочная авария". False for indices out of range.
  bool WriteParamExcel(const T3UDev& dev, int slot, int param);
  // The statistics dump (SaveTimer): every parameter 1..ParCount of every present slot
  // of every used node, one time for all lines. The text is built in memory and
  // written through one open file in pieces of 4 MiB; a failure
  // leaves the file as it was.
  bool SaveTimerTimer();
  // Lines a dump writes are built in pieces of this size at most.
  static constexpr std::size_t kDumpPiece = 4u << 20;

  // ---- regenerator statistics -----------------------------------------------------
  void SetRegStatSource(RegStatSource* source) { reg_source_ = source; }
  // RegTimer: picks the next DK-01 board after the one picked last (node, then slot).
  // True when QTimer111 is to be started; with no further board the pick goes back to
  // (0, 0). Nothing while CFG_REG_STAT is off.
  bool RegTimerTimer();
  // QTimer111 (70 s): writes the dump of the pair asked for before and asks for the
  // next pair. True while QTimer111 is to keep running.
  bool QTimer111Timer();
  // One dump of the table for the board in (node, slot) as pair "A" or "B".
  bool WriteRegStat(int node, int slot, std::string_view pair);
  // Back to the start state (no board picked, stage 0).
  void RegStatReset();
  int REGS2_DEV() const { return reg_dev_; }
  int REGS2_SLOT() const { return reg_slot_; }
  int REG_STAT_STAGE() const { return reg_stage_; }

  // ---- shared ---------------------------------------------------------------------
  // The value column: "UAS", "AS" and "TV" of the UDP kinds hold whole seconds and are
  // written as GetTime text; every other value trimmed.
  static std::string ValueText(const T3UDev& dev, const TSLOT_PARAMS& par);
  // User column of the action log.
  std::string UserText() const;
  // Writes that failed per journal since the start (for tests and the debug view).
  uint64_t failures(JournalKind kind) const { return fail_[int(kind)].total; }

 private:
  bool append(JournalKind kind, std::string_view lines);
  bool append_action(const std::vector<std::string>& fields, bool ask);
  void report_failure(JournalKind kind, const std::string& err);
  bool flush(JournalKind kind, std::string* err);
  std::vector<std::string> lost_fields(JournalKind kind, uint64_t count) const;
  void update_state();
  // Every line of the statistics dump at now, in pieces of at most kDumpPiece bytes.
  bool build_dump(plat::TDateTime now, const std::function<bool(const std::string&)>& piece) const;

  const StationHost& host_;
  ActionFailHook action_fail_hook_;
  bool asking_ = false;

  struct FailState {
    uint64_t total = 0;
    uint64_t since_report = 0;
    int64_t last_report_ms = 0;
    bool reported = false;
  };
  std::array<FailState, kJournalKinds> fail_{};
  std::array<PendingLines, kJournalKinds> pending_;
  std::array<int, kJournalKinds> code_{};  // errno of each journal's last failure
  WriteStateHook state_hook_;
  bool failing_ = false;

  RegStatSource* reg_source_ = nullptr;
  int reg_dev_ = 0, reg_slot_ = 0;  // the board picked last
  int reg_stage_ = 0;
  int req_dev_ = 0, req_slot_ = 0;  // the board whose pair 2 was asked for last
};

// The journals of the running station (set by the main window; nullptr before).
Journals* StationJournals();
void SetStationJournals(Journals* j);

}  // namespace journals
