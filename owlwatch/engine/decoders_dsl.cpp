/*
 * Turns raw values of DK01, DK02 and regenerator slots into the shown Russian texts and colour
 * marks, choosing the action by OID. Both DK boards share DecodeDK, which decodes each value as it
 * arrives and passes DSL line entries to DecodeLine. The regenerator works in two steps:
 * SLOT_GETINF_REG only stores raw values, and SLOT_GETINF_REG_UPDATE later builds the texts from
 * them and reports alarm transitions through RegAlarm. The raw values must therefore be stored
 * before the update runs.
 */
#include "decoders_dsl.h"

#include "decoders_common.h"
#include "mib_dict.h"
#include "mlog.h"
#include "notify.h"
#include "reg_list.h"
#include "str_utils.h"

using dec::SlotEdit;

namespace {

// "Ведомый" for "0" and "2", "Ведущий" for "1" and "3" of a DSL line or module; any
// other text leaves the entry.
void MasterSlave(SlotEdit& e, int i, const std::string& raw) {
  if (raw == "0" || raw == "2")
    e.Set(i, "Ведомый");
  else if (raw == "1" || raw == "3")
    e.Set(i, "Ведущий");
}

// "Блокирован" for "1", "Нет" for "0"; any other text leaves the entry.
void Blocked(SlotEdit& e, int i, const std::string& raw) {
  if (raw == "1")
    e.Set(i, "Блокирован");
  else if (raw == "0")
    e.Set(i, "Нет");
}

// One entry ".8.1.7.<n>.<k>.0" of DSL line n.
void DecodeLine(bool dk02, SlotEdit& e, int n, int k, int Index, const std::string& raw) {
  if (k == 11 || k == 12) {  // AS, UAS
    e.Set(Index, GetTime(dec::ValueInt(raw)));
    return;
  }
  // The raw text goes in first, so a code the switch does not know is shown as received. This
  // causes no false change: an entry that read "Активен" and gets "2" is briefly "2", then
  // "Активен" again, and Finish sees no difference.
  e.Set(Index, raw);
  e.SetRaw(Index, raw);
  switch (k) {
    case 2:  // block: the line's DSL state (two entries further) turns olive
      Blocked(e, Index, raw);
      if (raw == "1") e.SetMark(Index + 2, MARK_BLOCKED);
      break;
    case 3:
      MasterSlave(e, Index, raw);
      break;
    case 4: {  // DSL state
      const char* rem_oid = n == 1 ? ".13.0" : n == 2 ? ".14.0" : nullptr;
      const std::string rem = rem_oid ? e.Value(e.Find(rem_oid)) : std::string();
      if (raw == "0")
        e.Set(Index, "Не активен");
      else if (raw == "1")
        e.Set(Index, "Активация");
      else if (raw == "2")
        e.Set(Index, "Активен" + rem);
      // Index - 2 is the block entry of the same line; while it reads "Блокирован", the mark set
      // there is kept. Otherwise only state "2" can be normal: with " remA" present, DK01 still
      // gets the alarm mark and DK02 the normal one.
      if (e.Value(Index - 2) != "Блокирован")
        e.SetMark(Index, raw == "2" && (dk02 || rem.empty()) ? MARK_NORMAL : MARK_ALARM);
      REG_CHECK_DK_DSL_ALR(e.DevID(), e.Dev(), e.SlotNo());
      break;
    }
    default:
      break;
  }
}

uint16_t DecodeDK(bool dk02, uint16_t DevID, T3UDev& dev, int slot, TChangeList& changes, int Index,
                  const std::string& raw, const std::string& OID) {
  SlotEdit e(DevID, dev, slot, dec::DictCount(dev.Slots[slot].BrdKind));
  // Has refuses a bad main index without a debug line. Neighbouring positions such as Index + s
  // are checked again by the setters themselves.
  if (!e.Has(Index)) return 0;
  const int64_t v = dec::ValueInt(raw);
  // An OID that cannot be parsed has size 0 here, so it matches none of the component tests below
  // and changes nothing.
  const dec::OidNums p(OID);
  if (OID == ".9.0" || OID == ".7.1.1.0" || OID == ".7.1.5.0" || OID == ".7.1.6.0" || OID == ".7.1.7.0") {
    e.Set(Index, raw);
  } else if (OID == ".10.0") {
    // Low byte: Ethernet link; bits 8..15 and 16..23: remote-feed sensors A and B.
    const uint64_t u = uint64_t(v);
    if (u & 0xFF)
      e.Set(Index, "LINK UP", MARK_NORMAL);
    else
      e.Set(Index, "LINK DOWN", MARK_ALARM);
    // The sensors occupy the two entries after the link. For example, 257 is 0x0101: link up,
    // sensor A in alarm at Index + 1, sensor B normal at Index + 2.
    for (int s = 1; s <= 2; ++s) {
      const bool alarm = ((u >> (8 * s)) & 0xFF) != 0;
      if (dk02)
        e.Set(Index + s, alarm ? "Авария" : "Норма", alarm ? MARK_ALARM : MARK_NORMAL);
      else
        e.Set(Index + s, alarm ? "Авария" : "Норма");
    }
  } else if (OID == ".11.0" || OID == ".12.0" || OID == ".15.0") {
    e.Set(Index, raw);
    e.SetRaw(Index, raw);
  } else if (OID == ".13.0" || OID == ".14.0") {
    e.SetRaw(Index, raw);
    // This text is the suffix DecodeLine adds to an active line's state. A line already shown
    // keeps its old suffix until its next state value is decoded.
    e.Set(Index, dec::IsZeroText(raw) ? "" : " remA");
  } else if (OID == ".7.1.2.0") {
    Blocked(e, Index, raw);
  } else if (OID == ".7.1.3.0") {
    if (raw == "0")
      e.Set(Index, "Ведомый");
    else if (raw == "1")
      e.Set(Index, "Ведущий");
  } else if (OID == ".7.1.4.0") {
    if (dec::IsZeroText(raw))
      e.Set(Index, "Авария", MARK_ALARM);
    else
      e.Set(Index, "Норма", MARK_NORMAL);
    // No colour while the E1 is absent.
    if (e.Value(e.Find(".7.1.1.0")) != "1") e.SetMark(Index, MARK_NONE);
  } else if (OID == ".7.1.8.0" || OID == ".7.1.9.0") {
    e.Set(Index, GetTime(v));
  } else if (p.size() == 4 && p[0] == 8 && p[1] == 1 && p[2] >= 1 && p[2] <= 6 && p[3] == 0) {
    if (p[2] == 4 && raw == "1")
      e.Set(Index, "Авария");
    else if (p[2] == 4 && raw == "0")
      e.Set(Index, "Норма");
    else
      e.Set(Index, raw);
  } else if (p.size() == 6 && p[0] == 8 && p[1] == 1 && p[2] == 7 && p[4] >= 1 && p[4] <= 12 && p[5] == 0) {
    DecodeLine(dk02, e, p[3], p[4], Index, raw);
  }
  return e.Finish(changes);
}

// Magnitude of a - b for counters read from text (which saturate at the 64-bit limits).
int64_t AbsDiff(int64_t a, int64_t b) {
  // Limiting both values to 2^61 in magnitude keeps the difference within 2^62, so the subtraction
  // cannot overflow even for two saturated counters of opposite sign.
  constexpr int64_t kLim = int64_t(1) << 61;
  a = a < -kLim ? -kLim : a > kLim ? kLim : a;
  b = b < -kLim ? -kLim : b > kLim ? kLim : b;
  return a > b ? a - b : b - a;
}

// Raises or clears "Авария регенератора" when the regenerator state r disagrees with the
// node's alarm state.
void RegAlarm(uint16_t DevID, T3UDev& dev, int slot, const std::string& r) {
  // Any text but "1" counts as no alarm and lifts the masking, even if the state did not change.
  // Logging and notification happen only on a transition, so a repeated "1" while the alarm is
  // present returns early.
  const bool on = r == "1";
  if (!on) dev.AlrMasked = false;
  if (on == (dev.AlrState == ALRS_PRESENT)) return;
  TSLOTS& s = dev.Slots[slot];
  const TDateTime now = Now();
  if (on) {
    s.LastAlarm = REG_ALARM_TEXT;
    s.LastAlarmTime = now;
    Notify().WriteErrorLog_ALR(dev, slot, AL_AVARIA, now, REG_ALARM_TEXT, true);
    Notify().AlertMsg(DevID, REG_ALARM_TEXT);
  } else {
    s.LastAlarm.clear();
    Notify().WriteErrorLog_ALR(dev, slot, AL_NORMA, now, REG_ALARM_TEXT, true);
    Notify().PlayNormaSound();
  }
  // The node keeps the state just reported, so the same alarm is not raised again at
  // the next cycle and its end can be reported.
  dev.AlrState = on ? ALRS_PRESENT : ALRS_NONE;
  s.AlrLevel = dev.AlrState;
}

}  // namespace

uint16_t SLOT_GETINF_DK01(uint16_t DevID, T3UDev& dev, int slot, TChangeList& changes, bool /*FromTrap*/,
                          int Index, const std::string& Value, const std::string& OID) {
  mLog(DevID, " GETINF DK01    ");
  return DecodeDK(false, DevID, dev, slot, changes, Index, Value, OID);
}

uint16_t SLOT_GETINF_DK02(uint16_t DevID, T3UDev& dev, int slot, TChangeList& changes, bool /*FromTrap*/,
                          int Index, const std::string& Value, const std::string& OID) {
  mLog(DevID, " GETINF DK02    ");
  return DecodeDK(true, DevID, dev, slot, changes, Index, Value, OID);
}

uint16_t SLOT_GETINF_REG(uint16_t DevID, T3UDev& dev, int slot, TChangeList& /*changes*/, bool /*FromTrap*/,
                         int /*Index*/, const std::string& Value, const std::string& OID) {
  TSLOTS& s = dev.Slots[slot];
  const int n = s.ParCount < 0 ? 0 : s.ParCount > PAR_MAX ? PAR_MAX : s.ParCount;
  // The loop does not stop at the first match: every parameter with this OID gets the raw value.
  // Shown texts stay as they are, so no change is reported.
  for (int i = 1; i <= n; ++i) {
    TSLOT_PARAMS* p = s.Params.find(i);
    if (!p || p->OID() != OID) continue;
    p->SetRawValue(Value);
    if (DEBUG_MODE) mLog(DevID, " GETINF REG  OID=" + OID + " sVal=" + Value + " i=" + dec::IntText(i));
  }
  return 0;
}

uint16_t SLOT_GETINF_REG_UPDATE(uint16_t DevID, T3UDev& dev, int slot, TChangeList& changes) {
  mLog(DevID, "________UPDATE REG DATA  _______________________", true);
  SlotEdit e(DevID, dev, slot, 54);
  // Only OIDs whose second component equals the node's Trakt are decoded; entries of other numbers
  // keep their texts.
  const int t = dev.Thr.Trakt;
  for (int d = 1; d <= e.Count(); ++d) {
    const TSLOT_PARAMS* par = e.Slot().Params.find(d);
    if (!par) continue;
    const dec::OidNums p(par->OID());
    const std::string r = par->RawValue();
    if (p.size() == 4 && p[0] == 8 && p[1] == t && p[2] >= 1 && p[2] <= 6 && p[3] == 0) {
      const int k = p[2];
      if (k == 1) {  // present
        e.Set(d, r);
        // Absence ends the pass here: later entries keep their earlier texts, and RegDataOK and
        // RegDataTime are not refreshed.
        if (r == "0") {
          mLog(DevID, " ********** REG_Present : NO ******* ");
          return 0;
        }
        dev.RegDataOK = true;
        dev.RegDataTime = Now();
      }
      if (k == 4) RegAlarm(DevID, dev, slot, r);
      if (k == 4 && r == "1")
        e.Set(d, "Авария");
      else if (k == 4 && r == "0")
        e.Set(d, "Норма");
      else if ((k == 5 || k == 6) && r == "0")
        e.Set(d, "Норма");
      else if ((k == 5 || k == 6) && r == "1")
        e.Set(d, "Авария");
      else
        e.Set(d, r);
    } else if (p.size() == 6 && p[0] == 8 && p[1] == t && p[2] == 7 && p[3] >= 1 && p[3] <= 4 && p[4] >= 1 &&
               p[4] <= 12 && p[5] == 0) {
      const int m = p[3], k = p[4];
      const int h = 12 * (m - 1) + k + 6;
      switch (k) {
        case 2:
          Blocked(e, h, r);
          break;
        case 3:
          MasterSlave(e, h, r);
          break;
        case 4:
          // Unlike in DecodeLine, no raw text is written first, so an unknown state code leaves
          // the previous text in place.
          if (r == "0")
            e.Set(h, "Выкл.");
          else if (r == "1")
            e.Set(h, "Акт-ция");
          else if (r == "2")
            e.Set(h, "Data");
          break;
        case 5: case 6: case 7: case 8: case 9: case 10:
          e.Set(h, r);
          break;
        case 11: {  // AS, with UAS right after it
          const int64_t a = dec::ValueInt(r);
          const int64_t u = dec::ValueInt(e.RawValue(h + 1));
          if (dec::ValueInt(e.RawValue(12 * m - 5)) == 2) {
            e.Set(h, GetTime(a / 225));
            e.Set(h + 1, GetTime(AbsDiff(u, a) / 225));
          } else {
            e.Set(h, GetTime(a));
            e.Set(h + 1, GetTime(u));
          }
          break;
        }
        default:  // present (1) and UAS (12) are not decoded here
          break;
      }
    }
  }
  return e.Finish(changes);
}
