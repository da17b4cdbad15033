/*
 * Converts a decoder record between its in-memory form and a block of exactly DEC_REC_SIZE bytes.
 * Every field has a fixed offset taken from the wire structs, but values are written and read byte
 * by byte, low byte first, so neither alignment nor the machine's byte order matters. Texts are
 * UTF-8 in memory and length-prefixed CP1251 on the wire, except Text, whose bytes pass unchanged.
 * Encoding cuts what does not fit, while decoding refuses a block whose size, text lengths or
 * table counts are out of range.
 */
#include "decoder_record.h"

#include <cmath>
#include <cstring>

#include "text/cp1251.h"

namespace {

constexpr std::size_t kRec = 0;
constexpr std::size_t kSlots = offsetof(TDecoderRecWire, Slots);
constexpr std::size_t kAlarms = offsetof(TDecoderRecWire, Alarms);

// Slots, parameters and alarms are numbered from 1, as in TDecoderRec::Slot. SlotAt(1) is 44 and
// SlotAt(2) is 44 + 9808 = 9852.
constexpr std::size_t SlotAt(int k) { return kSlots + sizeof(TDecoderSlotWire) * std::size_t(k - 1); }
constexpr std::size_t ParamAt(int k, int i) {
  return SlotAt(k) + offsetof(TDecoderSlotWire, Params) + sizeof(TDecoderParamWire) * std::size_t(i - 1);
}
constexpr std::size_t AlarmAt(int j) { return kAlarms + sizeof(TDecoderAlarmWire) * std::size_t(j - 1); }

// Field offsets are checked against the layout above.
static_assert(SlotAt(22) == 44 + 9808 * 21);
// A slot of 9808 bytes is a head of 173, 90 parameters of 107 bytes and 5 bytes at the end.
// ParamAt(1, 2) is therefore 217 + 107 = 324.
static_assert(ParamAt(1, 1) == 44 + 173);
static_assert(ParamAt(22, 90) + sizeof(TDecoderParamWire) + 5 == offsetof(TDecoderRecWire, NoAns));
// The alarm table ends exactly where Text begins; a changed alarm struct stops the build here
// instead of shifting the fields behind it.
static_assert(AlarmAt(10) + sizeof(TDecoderAlarmWire) == offsetof(TDecoderRecWire, Text));

// 0x1234 is stored as 34 12.
void PutU16(char* p, uint16_t v) {
  p[0] = char(v & 0xFF);
  p[1] = char(v >> 8);
}
void PutI32(char* p, int32_t v) {
  // Shifting the unsigned copy keeps the bit pattern of negative numbers: -2 becomes FE FF FF FF.
  const uint32_t u = uint32_t(v);
  for (int i = 0; i < 4; ++i) p[i] = char((u >> (8 * i)) & 0xFF);
}
void PutF64(char* p, double v) {
  uint64_t u;
  // memcpy takes the bits of the double without breaking the aliasing rules, as a pointer cast
  // would.
  std::memcpy(&u, &v, 8);
  for (int i = 0; i < 8; ++i) p[i] = char((u >> (8 * i)) & 0xFF);
}
uint16_t GetU16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
int32_t GetI32(const unsigned char* p) {
  // Each byte is widened to uint32_t first, because a high byte of 0x80 or more shifted by 24
  // would not fit a signed int.
  return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}
double GetF64(const unsigned char* p) {
  uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u |= uint64_t(p[i]) << (8 * i);
  double v;
  std::memcpy(&v, &u, 8);
  return v;
}

// A UTF-8 text as a short string of k CP1251 bytes at p (length byte first).
void PutStr(char* p, std::size_t k, std::string_view utf8) {
  // The limit k counts CP1251 bytes, not UTF-8 bytes: "АВАРИЯ" is 12 bytes in memory but takes 6
  // here, with length byte 6. Cutting happens between characters, so none is split.
  std::size_t n = 0, pos = 0;
  while (pos < utf8.size() && n < k) {
    const unsigned char c = static_cast<unsigned char>(utf8[pos]);
    if (c < 0x80) {
      p[1 + n++] = char(c);
      ++pos;
      continue;
    }
    const char32_t ch = plat::utf8_next(utf8, pos);
    const int code = plat::cp1251_code(ch);
    // A character without a CP1251 code becomes a question mark, which keeps the rest of the text
    // in place.
    p[1 + n++] = code < 0 ? '?' : char(code);
  }
  p[0] = char(n);
}

// For line message bytes, which are not text: converting them as UTF-8 would change values from
// 0x80 up.
void PutRaw(char* p, std::size_t k, std::string_view bytes) {
  const std::size_t n = std::min(bytes.size(), k);
  p[0] = char(n);
  if (n) std::memcpy(p + 1, bytes.data(), n);
}

// A short string of k bytes at p as UTF-8; false when its length byte exceeds k.
bool GetStr(const unsigned char* p, std::size_t k, std::string& out) {
  const std::size_t n = p[0];
  // Tested before any text byte is read, so a wrong length cannot lead into the neighbouring
  // field.
  if (n > k) return false;
  // ASCII bytes are the same in CP1251 and UTF-8, so such texts are copied without conversion.
  bool ascii = true;
  for (std::size_t i = 0; i < n; ++i) ascii &= p[1 + i] < 0x80;
  if (ascii)
    out.assign(reinterpret_cast<const char*>(p + 1), n);
  else
    out = plat::cp1251_to_utf8(std::string_view(reinterpret_cast<const char*>(p + 1), n));
  return true;
}

bool GetRaw(const unsigned char* p, std::size_t k, std::string& out) {
  const std::size_t n = p[0];
  if (n > k) return false;
  out.assign(reinterpret_cast<const char*>(p + 1), n);
  return true;
}

}  // namespace

void DecoderRecEncode(const TDecoderRec& rec, std::string& out) {
  // The zero fill clears what a reused buffer held and gives unused parameters, alarms and text
  // tails a defined content.
  out.assign(DEC_REC_SIZE, '\0');
  char* b = out.data();
  b[offsetof(TDecoderRecWire, HasAlarms)] = char(rec.HasAlarms);
  // One byte of each text field is its length, hence the size less 1 as the limit.
  PutStr(b + offsetof(TDecoderRecWire, IP), sizeof(TDecoderRecWire::IP) - 1, rec.IP);
  PutI32(b + offsetof(TDecoderRecWire, Trakt), rec.Trakt);
  PutStr(b + offsetof(TDecoderRecWire, Pair), sizeof(TDecoderRecWire::Pair) - 1, rec.Pair);
  PutI32(b + offsetof(TDecoderRecWire, Tick), rec.Tick);
  PutI32(b + offsetof(TDecoderRecWire, AnsCount), rec.AnsCount);
  for (int k = 1; k <= DEC_SLOTS; ++k) {
    const TDecoderSlot& s = rec.Slot(k);
    char* sp = b + SlotAt(k);
    sp[offsetof(TDecoderSlotWire, Present)] = char(s.Present);
    PutU16(sp + offsetof(TDecoderSlotWire, Code), s.Code);
    PutStr(sp + offsetof(TDecoderSlotWire, Name), sizeof(TDecoderSlotWire::Name) - 1, s.Name);
    PutU16(sp + offsetof(TDecoderSlotWire, AlrLevel), s.AlrLevel);
    PutStr(sp + offsetof(TDecoderSlotWire, LastAlarm), sizeof(TDecoderSlotWire::LastAlarm) - 1, s.LastAlarm);
    // ParCount is written as given, while the entries come from Params. The caller has to keep the
    // two equal, as fake_copy does; missing entries stay zero and read back as empty texts.
    PutI32(sp + offsetof(TDecoderSlotWire, ParCount), s.ParCount);
    const int n = int(std::min<std::size_t>(s.Params.size(), DEC_PARAMS));
    for (int i = 1; i <= n; ++i) {
      const TDecoderParam& p = s.Params[std::size_t(i - 1)];
      char* pp = b + ParamAt(k, i);
      PutStr(pp + offsetof(TDecoderParamWire, Name), sizeof(TDecoderParamWire::Name) - 1, p.Name);
      PutStr(pp + offsetof(TDecoderParamWire, Value), sizeof(TDecoderParamWire::Value) - 1, p.Value);
      PutStr(pp + offsetof(TDecoderParamWire, Units), sizeof(TDecoderParamWire::Units) - 1, p.Units);
    }
  }
  PutI32(b + offsetof(TDecoderRecWire, NoAns), rec.NoAns);
  PutI32(b + offsetof(TDecoderRecWire, AlrCount), rec.AlrCount);
  // Only the loop is limited, to stay inside the table. The AlrCount written above is the caller's
  // value, and DecoderRecDecode refuses a record in which it is out of range.
  const int alarms = std::max(0, std::min<int>(rec.AlrCount, DEC_ALARMS));
  for (int j = 1; j <= alarms; ++j) {
    const TDecoderAlarm& a = rec.Alarms[std::size_t(j - 1)];
    char* ap = b + AlarmAt(j);
    PutF64(ap + offsetof(TDecoderAlarmWire, Start), a.Start);
    PutI32(ap + offsetof(TDecoderAlarmWire, Slot), a.Slot);
    PutStr(ap + offsetof(TDecoderAlarmWire, Name), sizeof(TDecoderAlarmWire::Name) - 1, a.Name);
    PutI32(ap + offsetof(TDecoderAlarmWire, Prio), a.Prio);
    PutStr(ap + offsetof(TDecoderAlarmWire, OID), sizeof(TDecoderAlarmWire::OID) - 1, a.OID);
  }
  PutRaw(b + offsetof(TDecoderRecWire, Text), DEC_TEXT_MAX, rec.Text);
  PutU16(b + offsetof(TDecoderRecWire, DevNum), rec.DevNum);
  b[offsetof(TDecoderRecWire, Cmd)] = char(rec.Cmd);
}

std::string DecoderRecEncode(const TDecoderRec& rec) {
  std::string out;
  DecoderRecEncode(rec, out);
  return out;
}

// Fields are filled as they are checked, so after false rec holds a partial record and must not be
// used. The reason goes to why, which may be null.
bool DecoderRecDecode(std::string_view bytes, TDecoderRec& rec, std::string* why) {
  auto fail = [why](std::string text) {
    if (why) *why = std::move(text);
    return false;
  };
  // With the exact size established first, all the fixed offsets below lie inside the block.
  if (bytes.size() != DEC_REC_SIZE) return fail("record of " + std::to_string(bytes.size()) + " bytes");
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data()) + kRec;

  rec.HasAlarms = b[offsetof(TDecoderRecWire, HasAlarms)];
  if (!GetStr(b + offsetof(TDecoderRecWire, IP), sizeof(TDecoderRecWire::IP) - 1, rec.IP))
    return fail("IP text too long");
  rec.Trakt = GetI32(b + offsetof(TDecoderRecWire, Trakt));
  if (!GetStr(b + offsetof(TDecoderRecWire, Pair), sizeof(TDecoderRecWire::Pair) - 1, rec.Pair))
    return fail("Pair text too long");
  rec.Tick = GetI32(b + offsetof(TDecoderRecWire, Tick));
  rec.AnsCount = GetI32(b + offsetof(TDecoderRecWire, AnsCount));
  // Only these two counters are refused when negative; NoAns is passed on and raised to 0 by
  // copy_fake.
  if (rec.Tick < 0 || rec.AnsCount < 0) return fail("negative counter");

  for (int k = 1; k <= DEC_SLOTS; ++k) {
    TDecoderSlot& s = rec.Slot(k);
    const unsigned char* sp = b + SlotAt(k);
    s.Present = sp[offsetof(TDecoderSlotWire, Present)];
    s.Code = GetU16(sp + offsetof(TDecoderSlotWire, Code));
    s.AlrLevel = GetU16(sp + offsetof(TDecoderSlotWire, AlrLevel));
    if (!GetStr(sp + offsetof(TDecoderSlotWire, Name), sizeof(TDecoderSlotWire::Name) - 1, s.Name) ||
        !GetStr(sp + offsetof(TDecoderSlotWire, LastAlarm), sizeof(TDecoderSlotWire::LastAlarm) - 1, s.LastAlarm))
      return fail("slot " + std::to_string(k) + ": text too long");
    s.ParCount = GetI32(sp + offsetof(TDecoderSlotWire, ParCount));
    // Has to precede the resize: a count of -1 converted to size_t would ask for an enormous
    // vector.
    if (s.ParCount < 0 || s.ParCount > DEC_PARAMS)
      return fail("slot " + std::to_string(k) + ": ParCount " + std::to_string(s.ParCount));
    s.Params.resize(std::size_t(s.ParCount));
    for (int i = 1; i <= s.ParCount; ++i) {
      TDecoderParam& p = s.Params[std::size_t(i - 1)];
      const unsigned char* pp = b + ParamAt(k, i);
      if (!GetStr(pp + offsetof(TDecoderParamWire, Name), sizeof(TDecoderParamWire::Name) - 1, p.Name) ||
          !GetStr(pp + offsetof(TDecoderParamWire, Value), sizeof(TDecoderParamWire::Value) - 1, p.Value) ||
          !GetStr(pp + offsetof(TDecoderParamWire, Units), sizeof(TDecoderParamWire::Units) - 1, p.Units))
        return fail("slot " + std::to_string(k) + " parameter " + std::to_string(i) + ": text too long");
    }
  }
  rec.NoAns = GetI32(b + offsetof(TDecoderRecWire, NoAns));
  rec.AlrCount = GetI32(b + offsetof(TDecoderRecWire, AlrCount));
  if (rec.AlrCount < 0 || rec.AlrCount > DEC_ALARMS) return fail("AlrCount " + std::to_string(rec.AlrCount));
  // Clears entries left from an earlier use of rec, so those beyond AlrCount are empty.
  for (int j = 1; j <= DEC_ALARMS; ++j) rec.Alarms[std::size_t(j - 1)] = TDecoderAlarm{};
  for (int j = 1; j <= rec.AlrCount; ++j) {
    TDecoderAlarm& a = rec.Alarms[std::size_t(j - 1)];
    const unsigned char* ap = b + AlarmAt(j);
    a.Start = GetF64(ap + offsetof(TDecoderAlarmWire, Start));
    // 01.01.0001 .. 31.12.9999: anything else is no date.
    if (!std::isfinite(a.Start) || a.Start < -693593.0 || a.Start > 2958466.0)
      return fail("alarm " + std::to_string(j) + ": start is no date");
    // The slot number is not limited here; copy_fake puts an alarm with a number outside 0 to
    // SLOT_MAX on slot 0.
    a.Slot = GetI32(ap + offsetof(TDecoderAlarmWire, Slot));
    a.Prio = GetI32(ap + offsetof(TDecoderAlarmWire, Prio));
    if (!GetStr(ap + offsetof(TDecoderAlarmWire, Name), sizeof(TDecoderAlarmWire::Name) - 1, a.Name) ||
        !GetStr(ap + offsetof(TDecoderAlarmWire, OID), sizeof(TDecoderAlarmWire::OID) - 1, a.OID))
      return fail("alarm " + std::to_string(j) + ": text too long");
  }
  if (!GetRaw(b + offsetof(TDecoderRecWire, Text), DEC_TEXT_MAX, rec.Text)) return fail("Text too long");
  rec.DevNum = GetU16(b + offsetof(TDecoderRecWire, DevNum));
  rec.Cmd = b[offsetof(TDecoderRecWire, Cmd)];
  return true;
}

std::string DecoderRecIdentity(const TDecoderRec& rec) {
  // Shows the fields WMCopyData compares, for its log lines: Trakt 3, Pair "1" and DevNum 7 give
  // the IP text followed by "/3-1 #7".
  return rec.IP + "/" + std::to_string(rec.Trakt) + "-" + rec.Pair + " #" + std::to_string(rec.DevNum);
}
