// The station's side of the alarms: what happens to every alarm event the engine
// reports (a row at the top of the alarm grid, a line of the alarm log), the alarm
// pop-up of a node and its acknowledgement, the alarm and norma sounds, the blink of
// the plates of troubled nodes, and the grid's double click and clearing.
//
// Windows stay outside: the pop-up dialog is reached through AlertPopups, sounds
// through plat::SoundPlayer, the tree and the session state through StationHost, and
// the grid view follows the row model (grid()). Everything runs on the main thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "alarm_grid_model.h"
#include "journals.h"
#include "node_model.h"
#include "notify.h"
#include "sound/sound_player.h"
#include "station_host.h"

// Some node calls for the alarm sound: recomputed by every logged-in 1 s tick
// (ComputeAlarmSound); the alarm sound loops while it is set.
extern bool ALARM_SOUND;

namespace journals {

// The alarm pop-up windows (TOKBottomDlg). Implemented by the window side.
class AlertPopups {
 public:
  virtual ~AlertPopups() = default;
  // Opens the pop-up of node n without waiting (not modal) with its caption and memo
  // text; returns the dialog (stored in T3UDev::AlertDlg).
  virtual GuiHandle Open(int node, const std::string& caption, const std::string& text) = 0;
  // Appends CR LF and text to the memo of an open pop-up.
  virtual void Append(GuiHandle dlg, const std::string& text) = 0;
};

class AlarmDesk {
 public:
  AlarmDesk(StationHost& host, Journals& journals, plat::SoundPlayer* player = nullptr,
            AlertPopups* popups = nullptr);

  AlarmGridModel& grid() { return grid_; }
  const AlarmGridModel& grid() const { return grid_; }
  void SetPopups(AlertPopups* popups) { popups_ = popups; }
  void SetSoundPlayer(plat::SoundPlayer* player) { player_ = player; }

  // ---- events ---------------------------------------------------------------------
  // One event of a node (the record is only read). Nothing while the node's polling
  // is off. slot: 1..22 a board, 0 or below the node itself. to_file: the alarm log
  // gets the event too (while CFG_SAVEALERT).
  void WriteErrorLog_ALR(const T3UDev& dev, int slot, int level, TDateTime time, const std::string& text,
                         bool to_file);
  // The row builder, also used for events of no node ("-" in the node columns). The
  // row goes to the top of the grid unless CFG_SHOWALRS_ONLY is on and the level is
  // "Несрочно"; with to_file the alarm log gets it whatever CFG_SHOWALRS_ONLY says.
  void WriteAlarmGrid_raw(const std::string& time_text, const std::string& level_text, const std::string& group,
                          bool to_file, const std::string& event_text, const std::string& comment,
                          const std::string& slot_text, const std::string& node_name,
                          const std::string& address_text);
  // "-" for slot 0 or below; "[" + slot + "] " + the board model name otherwise.
  static std::string SlotText(const T3UDev& dev, int slot);

  // ---- pop-ups --------------------------------------------------------------------
  // Opens or extends the pop-up of node n (only while CFG_SHOWMESSAGE). An open
  // pop-up gets the text appended; otherwise a node that is locked (Anchor) or
  // acknowledged (AlrMasked) gets none.
  void AlertMsg(int node, const std::string& text);
  // "OK" of the pop-up dlg of node n: while the node is in use, not being deleted and
  // the dialog is still its pop-up, the action "Подтверждена авария на блоке" is
  // logged and the node is acknowledged. The dialog closes afterwards.
  void OnAlertOk(int node, GuiHandle dlg);
  // The pop-up dlg of node n closed (in any way): the node has no open pop-up any more.
  void OnAlertClosed(int node, GuiHandle dlg);
  // Texts of a new pop-up.
  static std::string AlertCaption(const T3UDev& dev);
  std::string AlertText(const T3UDev& dev, const std::string& text) const;

  // ---- sounds ---------------------------------------------------------------------
  // ALARM_SOUND set: "sys/alarm.wav" loops (a sound under way is not interrupted);
  // cleared: the alarm loop stops.
  void PlayAlarmSound();
  // "sys/norma.wav" once, stopping any other sound; silent while the administrator is
  // logged in with CFG_SOUNDOFF and once exit has begun.
  void PlayNormaSound();
  // Stops every sound.
  void StopAlarmSound();
  // The tick's sound step: stop while (administrator and CFG_SOUNDOFF) or closing,
  // else PlayAlarmSound.
  void SoundTick();
  // Whether a used node calls for the alarm sound: alarms or no link, or (KV-3U and
  // regenerators) not logged in after an answer; never while it is acknowledged,
  // locked, or its polling is off.
  static bool NodeCallsForAlarmSound(const T3UDev& d);
  // ALARM_SOUND := some used node calls for the alarm sound; returns it.
  static bool ComputeAlarmSound();
  std::filesystem::path AlarmSoundFile() const;
  std::filesystem::path NormaSoundFile() const;

  // ---- plate blink ----------------------------------------------------------------
  // The 500 ms blink step: every used node in alarm, without link or not logged in
  // that is neither acknowledged nor locked gets its plate frame painted white and its
  // State set to DS_INIT, so the next tick repaints it in its state's colour. Returns
  // those nodes (the map repaints their plates).
  std::vector<int> AlertTimerTimer();
  // The map draws the frame of node n's plate white while this is set.
  bool PlateWhite(int node) const;
  // The map has repainted node n's plate in its state's colour: the white ends.
  void PlateRepainted(int node);
  void ClearBlink();

  // ---- grid commands --------------------------------------------------------------
  // Double click on grid row r (0 = newest event; the empty row included): the node
  // of the row's address and name is selected and its number returned; none: debug
  // line "No deviceID=0" and 0.
  int AlarmGridDblClick(std::size_t row);
  // "Очистить лог": the grid back to header and one empty row, the debug memo
  // cleared; the alarm log is not touched.
  void ButClrLOGClick();
  // An item of the alarm-mask submenu (CM_Alrs0 .. CM_Alrs11) with its image index and
  // hint: with a node selected (CUR_DEV > 0) that alarm of the node is masked or
  // unmasked and the map counts as modified (the mask text is kept in the map file).
  // Nothing unless the administrator is logged in.
  void CM_Alrs0Click(int image_index, const std::string& hint);

 private:
  StationHost& host_;
  Journals& journals_;
  plat::SoundPlayer* player_;
  AlertPopups* popups_;
  AlarmGridModel grid_;
  std::vector<uint8_t> white_;  // index = node number
};

// The engine's notification calls that belong to the alarm side, forwarded to a desk.
// The main window's TStationNotify derives from this and adds the others.
class AlarmNotify : public TStationNotify {
 public:
  explicit AlarmNotify(AlarmDesk& desk, Journals& journals) : desk_(desk), journals_(journals) {}
  void WriteErrorLog_ALR(T3UDev& dev, int slot, int level, TDateTime time, const std::string& text,
                         bool to_file) override {
    desk_.WriteErrorLog_ALR(dev, slot, level, time, text, to_file);
  }
  void AlertMsg(int node, const std::string& text) override { desk_.AlertMsg(node, text); }
  void PlayNormaSound() override { desk_.PlayNormaSound(); }
  void WriteParamExcel(T3UDev& dev, int slot, int param) override { journals_.WriteParamExcel(dev, slot, param); }

 protected:
  AlarmDesk& desk_;
  Journals& journals_;
};

}  // namespace journals
