/*
 * Turns the byte-array answers of the Ethernet boards into the shown texts of a slot. Both
 * decoders unpack Value, check its length, write through a SlotEdit and return what its Finish
 * gives for the change list. The port texts come from the shared EthPortText. An answer that is
 * too short ends with 0 before any text is written.
 */
#include "decoders_ethernet.h"

#include "decoders_common.h"
#include "mib_dict.h"
#include "mlog.h"
#include "str_utils.h"

using dec::SlotEdit;

std::string EthPortText(const std::string& bytes, int j) {
  const std::size_t at = std::size_t(3 * j - 2);
  // The j < 1 test has to come first: for j = 0 the unsigned offset wraps and at + 2 becomes 0,
  // which would pass the size test. Port 5 reads bytes 13..15, hence the 16-byte minimum.
  if (j < 1 || at + 2 >= bytes.size()) return "Down";
  const uint8_t link = dec::Byte(bytes, at), duplex = dec::Byte(bytes, at + 1), speed = dec::Byte(bytes, at + 2);
  if (link != 1) return "Down";
  std::string text = speed == 0 ? "10M" : speed == 1 ? "100M" : speed == 2 ? "1000M" : "undef";
  text += duplex != 0 ? "/FD" : "/HD";
  return text;
}

uint16_t SLOT_GETINF_FW04(uint16_t DevID, T3UDev& dev, int slot, TChangeList& changes, bool /*FromTrap*/,
                          int /*Index*/, const std::string& Value, const std::string& OID) {
  const std::string bytes = U_ParseArrayStr(Value);
  if (DEBUG_MODE) mLog(DevID, " GETINF FW04 .8.0=0x" + sBinToH(bytes));
  if (OID != ".8.0" || bytes.size() < 16) return 0;
  SlotEdit e(DevID, dev, slot, dec::DictCount(dev.Slots[slot].BrdKind));
  for (int j = 1; j <= 5; ++j) e.Set(j, EthPortText(bytes, j));
  return e.Finish(changes);
}

uint16_t SLOT_GETINF_FW12(uint16_t DevID, T3UDev& dev, int slot, TChangeList& changes, bool /*FromTrap*/,
                          int /*Index*/, const std::string& Value, const std::string& OID) {
  mLog(DevID, "_ GETINF FW12 _ ", true);
  mLog(DevID, " GETINF FW12 ");
  const std::string bytes = U_ParseArrayStr(Value);
  SlotEdit e(DevID, dev, slot, dec::DictCount(dev.Slots[slot].BrdKind));
  if (OID == ".8.0") {
    if (bytes.size() < 16) return 0;
    for (int j = 1; j <= 5; ++j) e.Set(j, EthPortText(bytes, j));
    return e.Finish(changes);
  }
  const dec::OidNums p(OID);
  if (p.size() != 4 || p[2] != 1 || p[3] != 0) return 0;
  const int n = p[1];
  // A first byte other than 0 or 1 leaves the old text in place.
  auto block = [&](int pos) {
    if (dec::Byte(bytes, 0) == 0)
      e.Set(pos, "Разблокирован");
    else if (dec::Byte(bytes, 0) == 1)
      e.Set(pos, "Блокирован");
  };
  // Each optical port and stream owns four positions: ports fill 4*n+2..4*n+5 (6..13, right after
  // the five Ethernet texts), streams 4*n+10..4*n+13 (14..77).
  if (p[0] == 15 && n >= 1 && n <= 2) {  // optical port block
    if (bytes.size() < 2) return 0;
    if (TSLOT_PARAMS* par = e.At(4 * n + 2)) par->Read = true;
    block(4 * n + 2);
  } else if (p[0] == 16 && n >= 1 && n <= 2) {  // optical port state
    if (bytes.size() < 9) return 0;
    e.Set(4 * n + 3, dec::Byte(bytes, 0) == 1 ? "OK" : "NO LINK");
    e.Set(4 * n + 4, GetTime(dec::BE32(bytes, 1)));
    e.Set(4 * n + 5, GetTime(dec::BE32(bytes, 5)));
  } else if (p[0] == 10 && n >= 1 && n <= 16) {  // stream block
    if (bytes.size() < 10) return 0;
    block(4 * n + 10);
  } else if (p[0] == 11 && n >= 1 && n <= 16) {  // stream state
    if (bytes.size() < 14) return 0;
    static const char* const kState[] = {"OK", "LOS", "LOF", "AIS", "SLIP", "RAI"};
    const uint8_t s = dec::Byte(bytes, 5);
    // An unknown state code keeps the old state text, while both times are still refreshed.
    if (s < 6) e.Set(4 * n + 11, kState[s]);
    e.Set(4 * n + 12, GetTime(dec::BE32(bytes, 6)));
    e.Set(4 * n + 13, GetTime(dec::BE32(bytes, 10)));
  }
  return e.Finish(changes);
}
