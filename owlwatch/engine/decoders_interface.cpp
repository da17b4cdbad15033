/*
 * Decodes answers of the chassis interface boards into shown texts and marks. Each decoder opens a
 * SlotEdit on the slot, gives up with 0 if the slot has no parameter Index, writes that parameter
 * and, for answers that carry several values, its neighbours, then hands the changes over through
 * Finish. The offsets from Index therefore depend on the order of the board's parameters in the
 * dictionary. The JL decoder also reads back a text it stored earlier, so there the order of
 * answers matters.
 */
#include "decoders_interface.h"

#include "decoders_common.h"
#include "mib_dict.h"
#include "mlog.h"
#include "str_utils.h"

using dec::SlotEdit;

namespace {

// State text of an E1 stream (byte 5 of its state answer).
const char* StreamState(uint8_t b) {
  // A null result stands for an unknown code; the caller must replace it before building a string.
  switch (b) {
    case 0: return "OK";
    case 1: return "LOS";
    case 2: return "LOF";
    case 3: return "AIS";
    case 4: return "SLIP";
    case 5: return "RAI";
    default: return nullptr;
  }
}

}  // namespace

// The first OID number selects the kind of answer (5 block, 6 state, 8 port flags) and the second
// is the stream, 1..8. A stream OID that fits none of the three kinds reaches Finish without a
// write.
uint16_t SLOT_GETINF_JL(uint16_t DevID, T3UDev& dev, int slot, TChangeList& changes, bool FromTrap, int Index,
                        const std::string& Value, const std::string& OID) {
  const std::string bytes = U_ParseArrayStr(Value);
  if (DEBUG_MODE) mLog(DevID, " GETINF JL-08 " + sBinToH(bytes));
  SlotEdit e(DevID, dev, slot, dec::DictCount(dev.Slots[slot].BrdKind));
  if (!e.Has(Index)) return 0;
  const dec::OidNums p(OID);
  if (p.size() != 4 || p[1] < 1 || p[1] > 8) return 0;  // not a stream OID
  const int n = p[1];
  if (p[0] == 5 && p[2] == 1 && p[3] == 0) {  // stream block
    if (bytes.size() < 10) return 0;
    if (dec::Byte(bytes, 0) == 0)
      e.Set(Index, "Разблокирован");
    else if (dec::Byte(bytes, 0) == 1)
      e.Set(Index, "Блокирован");
  } else if (p[0] == 6 && p[2] == 1 && p[3] == 0) {  // stream state
    // The last time occupies bytes 14..17, so 18 bytes are the least that can be decoded.
    if (bytes.size() < 18) return 0;
    const char* state = StreamState(dec::Byte(bytes, 5));
    std::string text = state ? state : "Unknown";
    // The block parameter sits just before the state, and its stored text overrides whatever state
    // arrived, even "OK". The comparison relies on the exact wording written by the block branch.
    // A new block answer does not touch the state text, so "LOCK" appears or goes away with the
    // next state answer.
    if (e.Value(Index - 1) == "Блокирован") text = "LOCK";
    // Anything but "LOCK" and "OK" counts as an alarm, "Unknown" included.
    const uint8_t mark = text == "LOCK" ? MARK_BLOCKED : text == "OK" ? MARK_NORMAL : MARK_ALARM;
    e.Set(Index, text, mark);
    e.Set(Index + 1, dec::IntText(dec::BE32(bytes, 6)));
    e.Set(Index + 2, GetTime(dec::BE32(bytes, 10)));
    e.Set(Index + 3, GetTime(dec::BE32(bytes, 14)));
  } else if (p[0] == 8 && p[2] >= 1 && p[2] <= 3 && p[3] == 0) {  // port LOS, LOF, AIS
    e.Set(Index, Value);
    if (FromTrap) mLog(DevID, OID + "[" + dec::IntText(n) + "] " + " oidval=" + Value);
  }
  return e.Finish(changes);
}

uint16_t SLOT_GETINF_UH04(uint16_t DevID, T3UDev& dev, int slot, TChangeList& changes, bool /*FromTrap*/,
                          int Index, const std::string& Value, const std::string& /*OID*/) {
  mLog(DevID, " GETINF UH-04 ");
  SlotEdit e(DevID, dev, slot, dec::DictCount(dev.Slots[slot].BrdKind));
  if (!e.Has(Index)) return 0;
  e.Set(Index, Value);
  return e.Finish(changes);
}

// Byte 0 is the port state and goes to Index; byte 1 is the line status and goes to Index + 1
// together with the mark. Codes outside the tables clear the text.
uint16_t SLOT_GETINF_HJ08(uint16_t DevID, T3UDev& dev, int slot, TChangeList& changes, bool /*FromTrap*/,
                          int Index, const std::string& Value, const std::string& /*OID*/) {
  mLog(DevID, " GETINF HJ/HK ");
  const std::string bytes = U_ParseArrayStr(Value);
  if (bytes.size() < 10) return 0;
  SlotEdit e(DevID, dev, slot, dec::DictCount(dev.Slots[slot].BrdKind));
  if (!e.Has(Index)) return 0;
  static const char* const kState[] = {"Блокирован", "Инициализация", "Работа", "Авария"};
  static const char* const kStatus[] = {"Разомкнуто", "Вызов", "Замкнуто"};
  const uint8_t b0 = dec::Byte(bytes, 0), b1 = dec::Byte(bytes, 1);
  const std::string state = b0 < 4 ? kState[b0] : "";
  const std::string status = b1 < 3 ? kStatus[b1] : "";
  e.Set(Index, state);
  // The line status affects the mark only while the port works (state 2): bytes 2,1 give
  // MARK_CALL, but 3,1 give MARK_ALARM. State 1 and unknown states stay quiet.
  uint8_t mark = MARK_QUIET;
  if (b0 == 0) mark = MARK_BLOCKED;
  if (b0 == 3) mark = MARK_ALARM;
  if (b0 == 2) mark = b1 == 1 ? MARK_CALL : b1 == 2 ? MARK_CLOSED : MARK_NORMAL;
  e.Set(Index + 1, status, mark);
  return e.Finish(changes);
}

uint16_t SLOT_GETINF_TB04(uint16_t DevID, T3UDev& dev, int slot, TChangeList& changes, bool /*FromTrap*/,
                          int Index, const std::string& Value, const std::string& /*OID*/) {
  mLog(DevID, " GETINF TB-04 ");
  SlotEdit e(DevID, dev, slot, dec::DictCount(dev.Slots[slot].BrdKind));
  if (!e.Has(Index)) return 0;
  // The raw text is compared, not a number, so only exactly "1" raises the alarm.
  if (Value == "1")
    e.Set(Index, "Активен", MARK_ALARM);
  else
    e.Set(Index, "Не Активен", MARK_NORMAL);
  return e.Finish(changes);
}

// Spreads one module answer over nine parameters: type at Index, block state at +1, four contacts
// at +2..+5 and three flags at +6..+8. Byte 1 selects the type and which group byte 3 fills.
uint16_t SLOT_GETINF_WG04(uint16_t DevID, T3UDev& dev, int slot, TChangeList& changes, bool /*FromTrap*/,
                          int Index, const std::string& Value, const std::string& OID) {
  const std::string bytes = U_ParseArrayStr(Value);
  if (DEBUG_MODE) mLog(DevID, " GETINF WG04 " + OID + ": 0x" + sBinToH(bytes));
  const dec::OidNums p(OID);
  // Only the module answers ".6.<n>.1.0" carry the state; ".7.<n>.<k>.0" change nothing.
  if (p.size() != 4 || p[0] != 6 || p[1] < 1 || p[1] > 4 || p[2] != 1 || p[3] != 0) return 0;
  if (bytes.size() < 8) return 0;
  SlotEdit e(DevID, dev, slot, dec::DictCount(dev.Slots[slot].BrdKind));
  if (!e.Has(Index)) return 0;
  if (DEBUG_MODE) {
    const TSLOT_PARAMS* ip = e.At(Index);
    mLog(DevID, "   GETINF WG04:  params" + dec::IntText(Index) + "OID " + OID + " " + (ip ? ip->OID() : "") +
                    " " + (ip ? ip->Name() : ""));
  }
  const uint8_t b0 = dec::Byte(bytes, 0), b1 = dec::Byte(bytes, 1), b3 = dec::Byte(bytes, 3);
  const char* type = "Неизвестен";
  switch (b1) {
    case 0: type = "нет"; break;
    case 1: type = "TB-02"; break;
    case 2: type = "TB-24"; break;
    case 4: type = "RS-485"; break;
    case 6: type = "XM01"; break;
    case 8: type = "RS-232"; break;
    case 12: type = "RS-422"; break;
    default: break;
  }
  e.Set(Index, type);
  // For example, byte 3 = 5 (binary 0101) closes the first and third contacts and opens the other
  // two.
  if (b1 == 1)  // TB-02: four contacts from bits 0..3
    for (int bit = 0; bit < 4; ++bit) e.Set(Index + 2 + bit, (b3 >> bit) & 1 ? "Замкнут" : "Разомкнут");
  if (b1 == 6)  // XM01: transmitter alarm, receiver alarm, carrier detected from bits 0..2
    for (int bit = 0; bit < 3; ++bit) e.Set(Index + 6 + bit, (b3 >> bit) & 1 ? "Да" : "Нет");
  // Block byte 0 reads as blocked only if a module is fitted; with type 0 the text is a dash.
  // Values above 1 clear the text.
  if (b0 == 0)
    e.Set(Index + 1, b1 == 0 ? "-" : "Блокирован");
  else if (b0 == 1)
    e.Set(Index + 1, "Нет");
  else
    e.Set(Index + 1, "");
  return e.Finish(changes);
}
