/*
 * Decodes the single-value answers of the power and remote-feed boards. Each entry point checks
 * that the slot has parameter Index, selects a conversion by OID, writes the text through a
 * SlotEdit and returns the result of Finish. The boards with a derived rating differ only in a
 * constant RatedBoard table and share DecodeRated. Scales differ between families, so the same OID
 * can need a different divisor on another board. Sensor, Relay and AlarmFlag set a mark along with
 * the text.
 */
#include "decoders_power.h"

#include <array>
#include <initializer_list>
#include <string_view>

#include "decoders_common.h"
#include "mib_dict.h"
#include "mlog.h"

using dec::SlotEdit;

namespace {

// Compares whole OIDs, so ".10.0" does not match ".10.0.1" and no prefix is accepted.
bool OneOf(std::string_view oid, std::initializer_list<std::string_view> list) {
  for (std::string_view s : list)
    if (oid == s) return true;
  return false;
}

// "Авария" (1) / "Норма" (2) of a sensor input.
void Sensor(SlotEdit& e, int i, const std::string& value) {
  // Every text that IsZeroText does not take for zero counts as an alarm, not just "1".
  if (dec::IsZeroText(value))
    e.Set(i, "Норма", MARK_NORMAL);
  else
    e.Set(i, "Авария", MARK_ALARM);
}

// "Замкнуто" (5) / "Разомкнуто" (2) of a relay output.
void Relay(SlotEdit& e, int i, const std::string& value) {
  if (dec::IsZeroText(value))
    e.Set(i, "Разомкнуто", MARK_NORMAL);
  else
    e.Set(i, "Замкнуто", MARK_CLOSED);
}

// "ДА" (1) / "Нет" (3) of an alarm flag.
void AlarmFlag(SlotEdit& e, int i, const std::string& value) {
  if (dec::IsZeroText(value))
    e.Set(i, "Нет", MARK_QUIET);
  else
    e.Set(i, "ДА", MARK_ALARM);
}

// The boards with a derived power rating: VQ-220D, VQ-48D/VQ-24D and VQ-220-KRT.
struct RatedBoard {
  bool input_voltage;                            // ".5.0" = U Вх. (VQ-48D/24D)
  bool temperature;                              // ".24.0"
  int sensors;                                   // ".9.<n>.1.0", n = 1..sensors
  bool relays;                                   // ".22.0", ".23.0"
  std::array<std::string_view, 3> flags;         // alarm flags of the last step ("" = unused)
};

bool InFlags(const RatedBoard& b, std::string_view oid) {
  for (std::string_view f : b.flags)
    if (!f.empty() && oid == f) return true;
  return false;
}

// The table b enables the OIDs a board has. A disabled one falls through to the sensor test and,
// unless it is listed in flags, changes nothing. With input_voltage false, for example, ".5.0" is
// ignored.
uint16_t DecodeRated(const RatedBoard& b, uint16_t DevID, T3UDev& dev, int slot, TChangeList& changes, int Index,
                     const std::string& Value, const std::string& OID) {
  SlotEdit e(DevID, dev, slot, dec::DictCount(dev.Slots[slot].BrdKind));
  if (!e.Has(Index)) return 0;
  const int64_t v = dec::ValueInt(Value);
  if (b.input_voltage && OID == ".5.0") {
    e.Set(Index, dec::ScaledText(v, 100));
  } else if (b.temperature && OID == ".24.0") {
    e.Set(Index, dec::IntText(v));
  } else if (OID == ".6.0") {
    // Two entries share ".6.0": the rating first, the output voltage right after it.
    e.Set(Index + 1, dec::ScaledText(v, 100));
    // The rating is not in the answer, so it is worked out from board kind and variant and written
    // again with each ".6.0". Index must therefore be the first of the two entries; given the
    // second, the voltage would land one parameter too far.
    e.Set(Index, PowerRating(e.Slot().BrdKind, e.Slot().Variant));
  } else if (OID == ".7.0") {
    e.Set(Index, dec::IntText(v));
  } else if (OID == ".8.0") {
    e.Set(Index, dec::ScaledText(v, 1000));
  } else if (b.relays && OneOf(OID, {".22.0", ".23.0"})) {
    Relay(e, Index, Value);
  } else {
    const dec::OidNums p(OID);
    // With sensors = 6, ".9.6.1.0" is accepted and ".9.7.1.0" is not; with sensors = 0 no number
    // can pass.
    if (p.size() == 4 && p[0] == 9 && p[1] >= 1 && p[1] <= b.sensors && p[2] == 1 && p[3] == 0)
      Sensor(e, Index, Value);
  }
  // Flags are tested apart from the chain above. An OID such as ".12.0" matches none of its
  // branches, so this is the only write it causes; an OID added to both places would be written
  // twice, and the flag text would win.
  if (InFlags(b, OID)) AlarmFlag(e, Index, Value);
  return e.Finish(changes);
}

}  // namespace

// Variant 1 has opposite meanings on the two kinds: "75" on BRD_VQ48D but "40" on BRD_VQ24D. Any
// other variant number takes the second value, and any other board kind gives "40" whatever its
// variant.
std::string PowerRating(int kind, int variant) {
  switch (kind) {
    case BRD_VQ48D:
      return variant == 1 ? "75" : "40";
    case BRD_VQ24D:
      return variant == 1 ? "40" : "75";
    default:  // VQ-220D, VQ-220-KRT
      return "40";
  }
}

// The two fault groups differ in severity: ".9.0" reads as non-urgent, ".10.0" and ".11.0" as an
// alarm. These texts are set without a mark. An OID outside the lists is logged and leaves the
// slot unchanged.
uint16_t SLOT_GETINF_VQ(uint16_t DevID, T3UDev& dev, int slot, TChangeList& changes, bool /*FromTrap*/, int Index,
                        const std::string& Value, const std::string& OID) {
  mLog(DevID, " GETINF VQ ");
  SlotEdit e(DevID, dev, slot, dec::DictCount(dev.Slots[slot].BrdKind));
  if (!e.Has(Index)) return 0;
  if (OneOf(OID, {".5.0", ".6.0", ".7.0"}))
    e.Set(Index, dec::ScaledText(dec::ValueInt(Value), 10));
  else if (OID == ".9.0")
    e.Set(Index, dec::IsZeroText(Value) ? "Нет" : "Несрочно");
  else if (OneOf(OID, {".10.0", ".11.0"}))
    e.Set(Index, dec::IsZeroText(Value) ? "Нет" : "Авария");
  else
    mLog(DevID, " GETINF VQ: OID is not in base ");
  return e.Finish(changes);
}

// Voltages and the like use a divisor argument of 100 here, against 10 in SLOT_GETINF_VQ.
uint16_t SLOT_GETINF_ZC(uint16_t DevID, T3UDev& dev, int slot, TChangeList& changes, bool /*FromTrap*/, int Index,
                        const std::string& Value, const std::string& OID) {
  mLog(DevID, " GETINF ZC ");
  SlotEdit e(DevID, dev, slot, dec::DictCount(dev.Slots[slot].BrdKind));
  if (!e.Has(Index)) return 0;
  if (OneOf(OID, {".5.0", ".6.0", ".7.0", ".8.0"}))
    e.Set(Index, dec::ScaledText(dec::ValueInt(Value), 100));
  else if (OneOf(OID, {".9.1.1.0", ".9.2.1.0", ".9.3.1.0"}))
    Sensor(e, Index, Value);
  else if (OID == ".22.0")
    Relay(e, Index, Value);
  // None of these OIDs occurs in the chain above, so one answer causes at most one write.
  if (OneOf(OID, {".10.0", ".12.0", ".14.0", ".18.0", ".20.0"})) AlarmFlag(e, Index, Value);
  return e.Finish(changes);
}

uint16_t SLOT_GETINF_VQ220D(uint16_t DevID, T3UDev& dev, int slot, TChangeList& changes, bool /*FromTrap*/,
                            int Index, const std::string& Value, const std::string& OID) {
  mLog(DevID, " GETINF VQ-220D ");
  // The values follow the field order of RatedBoard: no input voltage, temperature, six sensors,
  // relays, then the flags.
  static const RatedBoard b{false, true, 6, true, {{".12.0", ".18.0", ".20.0"}}};
  return DecodeRated(b, DevID, dev, slot, changes, Index, Value, OID);
}

uint16_t SLOT_GETINF_VQ48D(uint16_t DevID, T3UDev& dev, int slot, TChangeList& changes, bool /*FromTrap*/,
                           int Index, const std::string& Value, const std::string& OID) {
  mLog(DevID, " GETINF VQ-48D/24D ");
  // Unlike the VQ-220D table, this one enables the input voltage and has ".10.0" in place of
  // ".18.0" among the flags.
  static const RatedBoard b{true, true, 6, true, {{".12.0", ".10.0", ".20.0"}}};
  return DecodeRated(b, DevID, dev, slot, changes, Index, Value, OID);
}

uint16_t SLOT_GETINF_VQ220KRT(uint16_t DevID, T3UDev& dev, int slot, TChangeList& changes, bool /*FromTrap*/,
                              int Index, const std::string& Value, const std::string& OID) {
  mLog(DevID, " GETINF VQ-220-KRT ");
  // Leaves just ".6.0", ".7.0", ".8.0" and two flags to decode.
  static const RatedBoard b{false, false, 0, false, {{".12.0", ".20.0", ""}}};
  return DecodeRated(b, DevID, dev, slot, changes, Index, Value, OID);
}

// Only the six listed OIDs are written; others leave the parameter as it was.
uint16_t SLOT_GETINF_YM01(uint16_t DevID, T3UDev& dev, int slot, TChangeList& changes, bool /*FromTrap*/,
                          int Index, const std::string& Value, const std::string& OID) {
  mLog(DevID, " GETINF YM-01 ");
  SlotEdit e(DevID, dev, slot, dec::DictCount(dev.Slots[slot].BrdKind));
  if (!e.Has(Index)) return 0;
  if (OneOf(OID, {".5.0", ".6.0", ".7.0", ".8.0"}))
    e.Set(Index, dec::ScaledText(dec::ValueInt(Value), 10));
  else if (OneOf(OID, {".9.0", ".10.0"}))
    e.Set(Index, Value);
  return e.Finish(changes);
}

// Unlike SLOT_GETINF_YM01, every OID outside the scaled four is shown exactly as received, so a
// new parameter of this board needs no branch unless it has to be converted.
uint16_t SLOT_GETINF_YM400(uint16_t DevID, T3UDev& dev, int slot, TChangeList& changes, bool /*FromTrap*/,
                           int Index, const std::string& Value, const std::string& OID) {
  mLog(DevID, " GETINF YM-400 ");
  SlotEdit e(DevID, dev, slot, dec::DictCount(dev.Slots[slot].BrdKind));
  if (!e.Has(Index)) return 0;
  if (OneOf(OID, {".5.0", ".6.0", ".7.0", ".8.0"}))
    e.Set(Index, dec::ScaledText(dec::ValueInt(Value), 10));
  else
    e.Set(Index, Value);
  return e.Finish(changes);
}
