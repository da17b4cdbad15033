/*
 * Compares a node's alarm set before and after a change, reports the difference, and turns alarms
 * into the texts of the pop-up and the mask submenu. DEV_ALRS_CHECK_CHANGES expects d.Alarms to
 * hold the new set already and its last argument the set as it was before. The mask is one plain
 * string, MaskALR: MakeAlrStr_2U builds an entry, MenuContext_ALRClick appends or erases it, and
 * MaskALR_Entries cuts the string back into entries for MenuContext_ALR.
 */
#include "alarms.h"

#include "notify.h"
#include "str_utils.h"

namespace {

bool same_alarm(const TALARMS& a, const TALARMS& b) { return a.Name == b.Name && a.OID == b.OID && a.Slot == b.Slot; }

std::string slot_board_name(const T3UDev& d, int slot) {
  // Slots is used from index 1, so slot 0 or 23 yields an empty name instead of an access outside
  // the range.
  if (slot < 1 || slot > SLOT_MAX) return {};
  return d.Slots[slot].Name.str();
}

}  // namespace

void DEV_ALR1_COPY(TALARMS& dst, const TALARMS& src) { dst = src; }

void DEV_ALRS_COPY(TarTALRS& dst, const TarTALRS& src) { dst = src; }

int DEV_ALR_INMAS(const TALARMS& alarm, const TarTALRS& set) {
  for (std::size_t i = 0; i < set.size(); ++i)
    if (same_alarm(alarm, set[i])) return int(i);
  return -1;
}

int DEV_ALRS_FIND_CHANGES(const TarTALRS& a, const TarTALRS& b, TarTALRS& out) {
  int n = 0;
  for (const TALARMS& x : a) {
    // Elements are judged one by one, so a duplicate in a that b lacks is appended and counted
    // twice. Whatever out held before stays in front.
    if (DEV_ALR_INMAS(x, b) >= 0) continue;
    out.push_back(x);
    ++n;
  }
  return n;
}

void DEV_ALRS_CHECK_CHANGES(int node, T3UDev& d, const TarTALRS& old_set) {
  // Read before AlrState is overwritten below, because the norma sound depends on the state at
  // entry.
  const TAlrState entry_state = d.AlrState;
  TarTALRS cleared, fresh;
  // One search run both ways: old minus current gives the cleared alarms, current minus old the
  // new ones. An alarm whose Prio or Start alone changed lands in neither.
  DEV_ALRS_FIND_CHANGES(old_set, d.Alarms, cleared);
  DEV_ALRS_FIND_CHANGES(d.Alarms, old_set, fresh);

  TStationNotify& out = Notify();
  for (const TALARMS& a : fresh) out.WriteErrorLog_ALR(d, a.Slot, a.Prio, a.Start, a.Name, true);
  const TDateTime now = Now();
  for (const TALARMS& a : cleared) out.WriteErrorLog_ALR(d, a.Slot, AL_NORMA, now, a.Name, true);

  d.AlrState = d.Alarms.empty() ? ALRS_NONE : ALRS_PRESENT;

  // Levels start at zero and are written back to all slots, so a slot whose last alarm has gone
  // drops to 0. If slot 3 is listed with Prio 4 and then Prio 2, its level ends as 2.
  std::array<int32_t, SLOT_MAX> levels{};
  for (const TALARMS& a : d.Alarms)
    if (a.Slot >= 1 && a.Slot <= SLOT_MAX) levels[std::size_t(a.Slot - 1)] = a.Prio;
  for (int k = 1; k <= SLOT_MAX; ++k) d.Slots[k].AlrLevel = uint16_t(levels[std::size_t(k - 1)]);

  if (!fresh.empty() || d.AlrState == ALRS_NONE) d.AlrMasked = false;
  if (d.AlrState == ALRS_NONE && entry_state == ALRS_PRESENT) out.PlayNormaSound();
  if (!fresh.empty()) out.AlertMsg(node, DEV_ALRS_TOSTR(d, fresh));
}

std::string DEV_ALRS_TOSTR(const T3UDev& d, const TarTALRS& set) {
  std::string text;
  for (std::size_t i = 0; i < set.size(); ++i) {
    const TALARMS& a = set[i];
    int slot = a.Slot;
    // Must come before the slot indexes Slots. An alarm with slot 0 is therefore printed as [1]
    // with the board name of slot 1.
    fMinMax(slot, 1, SLOT_MAX);
    if (i > 0) text += "\r\n";
    text += " \u2022";
    text += fStrAlign(plat::fmt_date_time(a.Start), 18, " ", 1);
    text += "  [" + std::to_string(slot) + "]" + d.Slots[slot].Name.str() + " " + a.Name;
  }
  return text;
}

bool DEV_ALRS_SLOTTOSTR(const T3UDev& d, const TarTALRS& set, int slot, std::vector<std::string>& out) {
  // True says only that the level is not zero. GET_INF_BOARDS writes AlrLevel as well, so true can
  // come with no name appended.
  if (slot < 1 || slot > SLOT_MAX || d.Slots[slot].AlrLevel == 0) return false;
  for (const TALARMS& a : set)
    if (a.Slot == slot) out.push_back(a.Name);
  return true;
}

namespace {

TALARMS make_alarm(int slot, const std::string& name, const std::string& oid, int prio, TDateTime start) {
  TALARMS a;
  a.Slot = slot;
  a.Name = name;
  a.OID = oid;
  a.Prio = prio;
  a.Start = start;
  return a;
}

}  // namespace

int DEV_ALRS_ADDNEW(T3UDev& d, int slot, const std::string& name, const std::string& oid, int prio,
                    TDateTime start) {
  TALARMS a = make_alarm(slot, name, oid, prio, start);
  // On a duplicate the stored alarm keeps its own Start and Prio; the new values are dropped.
  if (DEV_ALR_INMAS(a, d.Alarms) >= 0) return 0;
  d.Alarms.push_back(std::move(a));
  return 1;
}

bool DEV_ALRS_DEL(T3UDev& d, int slot, const std::string& name, const std::string& oid, int prio,
                  TDateTime start) {
  const TALARMS a = make_alarm(slot, name, oid, prio, start);
  const int i = DEV_ALR_INMAS(a, d.Alarms);
  if (i < 0) return false;
  d.Alarms.erase(d.Alarms.begin() + i);
  return true;
}

std::string MakeAlrStr_2U(const T3UDev& d, const std::string& name, int slot) {
  // This text is also the key that the menu searches for in MaskALR, so a change of padding or
  // layout would leave entries already stored unmatched.
  std::string s = fStrAlign("\"" + name + "\"", 15, " ", 0);
  s += "[" + std::to_string(slot) + "]" + slot_board_name(d, slot);
  return s;
}

std::vector<std::string> MaskALR_Entries(std::string_view mask) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < mask.size()) {
    if (mask[pos] != '"') {
      // Text that does not begin an entry belongs to none; look for the next quote.
      const std::size_t q = mask.find('"', pos);
      if (q == std::string_view::npos) break;
      pos = q;
      continue;
    }
    // In the mask "A" [1]X"B" [2]Y the second quote closes the name and the third begins the next
    // entry, so the first entry is "A" [1]X and the scan resumes at the quote before B.
    const std::size_t close = mask.find('"', pos + 1);
    if (close == std::string_view::npos) {
      out.emplace_back(mask.substr(pos));
      break;
    }
    const std::size_t next = mask.find('"', close + 1);
    const std::size_t end = next == std::string_view::npos ? mask.size() : next;
    out.emplace_back(mask.substr(pos, end - pos));
    pos = end;
  }
  return out;
}

TAlrMenu MenuContext_ALR(const T3UDev& d) {
  TAlrMenu m{};
  m[0].Visible = true;
  m[0].Caption = std::string("Аварии: ") + (d.Alarms.empty() ? "нет" : "");
  int next = 1;
  const std::size_t walk = d.Alarms.size() < std::size_t(ALR_MENU_ITEMS) ? d.Alarms.size() : ALR_MENU_ITEMS;
  // Stopping after item 9 leaves items 10 and 11 for the separator and the header, which are
  // written without a bounds check. Masked alarms take no item but still use up the walk over the
  // first 12 alarms.
  for (std::size_t i = 0; i < walk && next <= 9; ++i) {
    const TALARMS& a = d.Alarms[i];
    const std::string text = MakeAlrStr_2U(d, a.Name, a.Slot);
    if (d.MaskALR.find(text) != std::string::npos) continue;
    TAlrMenuItem& it = m[std::size_t(next++)];
    it.Visible = true;
    it.Caption = it.Hint = text;
    it.ImageIndex = ALR_IMG_UNMASKED;
  }
  std::vector<std::string> entries = MaskALR_Entries(d.MaskALR);
  if (entries.size() > 11) entries.resize(11);

  TAlrMenuItem& sep = m[std::size_t(next++)];
  sep.Visible = true;
  sep.Caption = "-";
  TAlrMenuItem& head = m[std::size_t(next++)];
  head.Visible = true;
  head.Caption = std::string("Маскированные: ") + (entries.empty() ? "нет" : "");
  for (const std::string& e : entries) {
    // With nine unmasked alarms the header takes item 11 and no masked entry fits; with none,
    // entries fill items 3 to 11.
    if (next >= ALR_MENU_ITEMS) break;
    TAlrMenuItem& it = m[std::size_t(next++)];
    it.Visible = true;
    it.Caption = it.Hint = e;
    it.ImageIndex = ALR_IMG_MASKED;
  }
  return m;  // items after the last one used stay hidden
}

bool MenuContext_ALRClick(int image_index, const std::string& text, T3UDev& d) {
  if (image_index == ALR_IMG_UNMASKED) {
    // No separator is needed: the opening quote of the next entry ends this one.
    d.MaskALR += text;
    return true;
  }
  if (image_index == ALR_IMG_MASKED) {
    // Searching for an empty text would succeed at position 0 and report a change with nothing
    // erased.
    const std::size_t at = text.empty() ? std::string::npos : d.MaskALR.find(text);
    if (at == std::string::npos) return false;
    d.MaskALR.erase(at, text.size());
    return true;
  }
  return false;
}
