/*
 * Turns alarm events and node states into grid rows, log lines, pop-ups, sounds and a plate blink.
 * An event goes through WriteErrorLog_ALR, which makes texts of the node record, to
 * WriteAlarmGrid_raw, which feeds the grid and the log independently. Pop-ups, the alarm sound and
 * the blink work on the shared DEVS records instead: AlrMasked, set by OnAlertOk, keeps a node
 * from opening a new pop-up, calling for the alarm sound or blinking. ComputeAlarmSound has to run
 * before SoundTick for the loop to follow the current states, as SoundTick only reads ALARM_SOUND.
 */
#include "alarm_desk.h"

#include "alarms.h"
#include "cfg_globals.h"
#include "mlog.h"
#include "str_utils.h"

bool ALARM_SOUND = false;

namespace journals {

// white_ has one element more than DEV_MAX, so node numbers index it directly and element 0 stays
// unused.
AlarmDesk::AlarmDesk(StationHost& host, Journals& journals, plat::SoundPlayer* player, AlertPopups* popups)
    : host_(host), journals_(journals), player_(player), popups_(popups), white_(std::size_t(DEV_MAX) + 1, 0) {}

// ---------------------------------------------------------------------------------
// Events

std::string AlarmDesk::SlotText(const T3UDev& dev, int slot) {
  // Slot 0 gives "-", slot 3 gives "[3] " and the board name, and a number above SLOT_MAX, say 23,
  // gives "[23] " without reading Slots.
  if (slot <= 0) return "-";
  std::string out = "[" + std::to_string(slot) + "] ";
  if (slot <= SLOT_MAX) out += dev.Slots[slot].Name.str();
  return out;
}

void AlarmDesk::WriteErrorLog_ALR(const T3UDev& dev, int slot, int level, TDateTime time, const std::string& text,
                                  bool to_file) {
  if (!dev.Poll) return;
  const std::string comment = slot >= 1 && slot <= SLOT_MAX ? dev.Slots[slot].Comment : std::string();
  WriteAlarmGrid_raw(JournalTime(time), AlrLevelText(level), host_.GroupName(dev), to_file, text, comment,
                     SlotText(dev, slot), dev.Name.str(), MakeIP(dev));
}

void AlarmDesk::WriteAlarmGrid_raw(const std::string& time_text, const std::string& level_text,
                                   const std::string& group, bool to_file, const std::string& event_text,
                                   const std::string& comment, const std::string& slot_text,
                                   const std::string& node_name, const std::string& address_text) {
  // The level arrives only as text, so this literal has to match the wording passed in, or such
  // rows get past the filter. The order of the row's cells is what the COL_ indexes in
  // AlarmGridDblClick rely on.
  if (!(CFG_SHOWALRS_ONLY && level_text == "Несрочно"))
    grid_.InsertTop({level_text, time_text, group, address_text, node_name, comment, slot_text, event_text});
  if (to_file)
    journals_.LOG_Write_ALR_RAW(time_text, level_text, group, address_text, node_name, slot_text, event_text);
}

// ---------------------------------------------------------------------------------
// Pop-ups

std::string AlarmDesk::AlertCaption(const T3UDev& dev) { return "Авария на устройстве " + MakeIP(dev); }

std::string AlarmDesk::AlertText(const T3UDev& dev, const std::string& text) const {
  return host_.AreaName(dev) + "-> " + host_.GroupName(dev) + "-> " + dev.Name.str() + "\r\n" + text;
}

void AlarmDesk::AlertMsg(int node, const std::string& text) {
  if (!CFG_SHOWMESSAGE || node < 1 || node > DEV_MAX) return;
  T3UDev& d = DEVS[node];
  if (!d.Used) return;
  if (d.AlertOpen) {
    if (d.AlertDlg && popups_) popups_->Append(d.AlertDlg, text);
    return;
  }
  if (d.Anchor || d.AlrMasked || !popups_) return;
  // Set before Open(), so an AlertMsg for the same node that arrives while the window is being
  // made takes the branch above and opens no second one.
  d.AlertOpen = true;
  d.AlertDlg = popups_->Open(node, AlertCaption(d), AlertText(d, text));
  // With no dialog made, the flag is taken back so that the node's next event tries again.
  if (!d.AlertDlg) d.AlertOpen = false;
}

void AlarmDesk::OnAlertOk(int node, GuiHandle dlg) {
  if (node < 1 || node > DEV_MAX) return;
  T3UDev& d = DEVS[node];
  // A node deleted meanwhile (its number maybe taken by another) is left alone.
  if (!d.Used || d.DelReq || d.DelStarted || d.AlertDlg != dlg) return;
  journals_.WriteLogAct(d, "Подтверждена авария на блоке");
  // AlertDlg is left set here: OnAlertClosed compares it with the closing dialog and clears it.
  d.AlrMasked = true;
  d.AlertOpen = false;
}

void AlarmDesk::OnAlertClosed(int node, GuiHandle dlg) {
  if (node < 1 || node > DEV_MAX) return;
  T3UDev& d = DEVS[node];
  // A late close of an older dialog must not clear the record of a newer one.
  if (d.AlertDlg != dlg) return;
  d.AlertOpen = false;
  d.AlertDlg = nullptr;
}

// ---------------------------------------------------------------------------------
// Sounds

std::filesystem::path AlarmDesk::AlarmSoundFile() const { return std::filesystem::path(PROG_DIR) / "sys" / "alarm.wav"; }
std::filesystem::path AlarmDesk::NormaSoundFile() const { return std::filesystem::path(PROG_DIR) / "sys" / "norma.wav"; }

void AlarmDesk::PlayAlarmSound() {
  if (!player_) return;
  if (ALARM_SOUND)
    player_->PlayLoop(AlarmSoundFile());
  else
    player_->StopLoop();
}

void AlarmDesk::PlayNormaSound() {
  if ((IS_ADMIN && CFG_SOUNDOFF) || host_.Closing() || !player_) return;
  // This ends the alarm loop too; if ALARM_SOUND is still set, a later SoundTick starts it again.
  player_->StopAll();
  player_->PlayOnce(NormaSoundFile());
}

void AlarmDesk::StopAlarmSound() {
  if (player_) player_->StopAll();
}

void AlarmDesk::SoundTick() {
  if ((IS_ADMIN && CFG_SOUNDOFF) || host_.Closing())
    StopAlarmSound();
  else
    PlayAlarmSound();
}

bool AlarmDesk::NodeCallsForAlarmSound(const T3UDev& d) {
  if (!d.Used || !d.Poll || d.AlrMasked || d.Anchor) return false;
  if (d.AlrState == ALRS_PRESENT || !d.LinkOK) return true;
  // AnsCount keeps a node quiet until it has answered: not logged in with 0 answers gives false,
  // with 1 answer true.
  return (d.DevType == NK_3U || d.DevType == NK_REG) && !d.Thr.LoggedIn && d.Thr.AnsCount > 0;
}

bool AlarmDesk::ComputeAlarmSound() {
  bool on = false;
  for (const T3UDev& d : DEVS)
    if (NodeCallsForAlarmSound(d)) {
      on = true;
      break;
    }
  ALARM_SOUND = on;
  return on;
}

// ---------------------------------------------------------------------------------
// Blink

std::vector<int> AlarmDesk::AlertTimerTimer() {
  std::vector<int> out;
  for (int n = 1; n <= DEV_MAX; ++n) {
    T3UDev& d = DEVS[n];
    if (!d.Used || d.AlrMasked || d.Anchor) continue;
    if (d.State != DS_ALARM && d.State != DS_NOLINK && d.State != DS_NOLOGIN) continue;
    white_[std::size_t(n)] = 1;
    // DS_INIT also fails the state test above, so a node is not returned again until its State has
    // been set back to one of the three trouble states.
    d.State = DS_INIT;
    out.push_back(n);
  }
  return out;
}

bool AlarmDesk::PlateWhite(int node) const {
  return node >= 1 && node <= DEV_MAX && white_[std::size_t(node)] != 0;
}

void AlarmDesk::PlateRepainted(int node) {
  if (node >= 1 && node <= DEV_MAX) white_[std::size_t(node)] = 0;
}

void AlarmDesk::ClearBlink() { std::fill(white_.begin(), white_.end(), 0); }

// ---------------------------------------------------------------------------------
// Grid commands

int AlarmDesk::AlarmGridDblClick(std::size_t row) {
  // Rows hold texts and no node number, so the node has to be looked up by what the row shows.
  const std::string address(grid_.Cell(row, COL_ADDRESS)), name(grid_.Cell(row, COL_NAME));
  const int n = FindDevBy_IPNAME(address, name);
  if (n > 0)
    host_.SelectNode(n);
  else
    mLog("No deviceID=" + std::to_string(n));
  return n;
}

void AlarmDesk::ButClrLOGClick() {
  grid_.Clear();
  host_.ClearDebugMemo();
}

void AlarmDesk::CM_Alrs0Click(int image_index, const std::string& hint) {
  // The masks belong to the map: the administrator's, whatever menu offered them.
  if (!IS_ADMIN) return;
  // CUR_DEV indexes DEVS below; without a valid selection neither the mask nor the map's modified
  // mark changes.
  if (CUR_DEV < 1 || CUR_DEV > DEV_MAX) return;
  MenuContext_ALRClick(image_index, hint, DEVS[CUR_DEV]);
  host_.SetMapModified();
}

}  // namespace journals
