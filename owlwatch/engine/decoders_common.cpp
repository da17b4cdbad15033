/*
 * Picks a decoding routine per board kind and gives those routines number texts, OID parsing and
 * guarded access to a slot's parameters. A run builds a SlotEdit on one slot and writes through
 * its setters. These all pass through At, which keeps the old shown value before the first write,
 * so Finish can list what really changed. SaveSlotValues and CollectChanges reach the same result
 * by copying a whole range of values first and comparing it afterwards.
 */
#include "decoders_common.h"

#include <algorithm>
#include <charconv>

#include "decoders_dsl.h"
#include "decoders_ethernet.h"
#include "decoders_interface.h"
#include "decoders_power.h"
#include "mib_dict.h"
#include "mlog.h"
#include "str_utils.h"

// ---------------------------------------------------------------------------------
// The decoder table
// ---------------------------------------------------------------------------------

namespace {

// The board kind is the index, and kinds of one family share a routine, such as BRD_VQ48 and
// BRD_VQ220. A kind without an assignment here keeps a null pointer.
constexpr std::array<TBoardDecoder, 25> MakeDecoderTable() {
  std::array<TBoardDecoder, 25> t{};
  t[BRD_VQ48] = &SLOT_GETINF_VQ;
  t[BRD_VQ220] = &SLOT_GETINF_VQ;
  t[BRD_JL08] = &SLOT_GETINF_JL;
  t[BRD_FW12] = &SLOT_GETINF_FW12;
  t[BRD_FW108] = &SLOT_GETINF_FW12;
  t[BRD_UH04] = &SLOT_GETINF_UH04;
  t[BRD_FW04] = &SLOT_GETINF_FW04;
  t[BRD_DK01] = &SLOT_GETINF_DK01;
  t[BRD_TB04] = &SLOT_GETINF_TB04;
  t[BRD_YM01] = &SLOT_GETINF_YM01;
  t[BRD_HJ08] = &SLOT_GETINF_HJ08;
  t[BRD_HK08] = &SLOT_GETINF_HJ08;
  t[BRD_WG04] = &SLOT_GETINF_WG04;
  t[BRD_REG] = &SLOT_GETINF_REG;
  t[BRD_ZC220] = &SLOT_GETINF_ZC;
  t[BRD_DK02] = &SLOT_GETINF_DK02;
  t[BRD_VQ220D] = &SLOT_GETINF_VQ220D;
  t[BRD_VQ220KRT] = &SLOT_GETINF_VQ220KRT;
  t[BRD_VQ48D] = &SLOT_GETINF_VQ48D;
  t[BRD_VQ24D] = &SLOT_GETINF_VQ48D;
  t[BRD_YM400] = &SLOT_GETINF_YM400;
  t[BRD_YM650] = &SLOT_GETINF_YM400;
  return t;  // NX-01 (its values come from "portstat") and unknown kinds: none
}

}  // namespace

// Filled at load time as well, so the table is complete even before
// RegisterBoardDecoders runs.
std::array<TBoardDecoder, 25> BOARD_DECODERS = MakeDecoderTable();
TRegUpdateDecoder REG_UPDATE_DECODER = &SLOT_GETINF_REG_UPDATE;

void RegisterBoardDecoders() {
  BOARD_DECODERS = MakeDecoderTable();
  REG_UPDATE_DECODER = &SLOT_GETINF_REG_UPDATE;
}

// Entry i is kept at [i - 1]. A parameter that does not exist is saved as an empty text, which is
// also how CollectChanges reads a missing one.
std::array<std::string, PAR_MAX> SaveSlotValues(const T3UDev& dev, int slot, int n) {
  std::array<std::string, PAR_MAX> saved;
  const TSLOTS& s = dev.Slots[slot];
  if (n > PAR_MAX) n = PAR_MAX;
  for (int i = 1; i <= n; ++i)
    if (const TSLOT_PARAMS* p = s.Params.find(i)) saved[std::size_t(i - 1)] = p->Value;
  return saved;
}

// Give it the n that SaveSlotValues had: with a larger one, non-empty values past the saved range
// would be listed as changed. Numbers go out in ascending order, and a parameter that appeared
// with an empty value does not count.
uint16_t CollectChanges(const T3UDev& dev, int slot, int n, const std::array<std::string, PAR_MAX>& saved,
                        TChangeList& changes) {
  const TSLOTS& s = dev.Slots[slot];
  if (n > PAR_MAX) n = PAR_MAX;
  uint16_t count = 0;
  static const std::string kEmpty;
  for (int i = 1; i <= n; ++i) {
    const TSLOT_PARAMS* p = s.Params.find(i);
    const std::string& now = p ? p->Value : kEmpty;
    if (now != saved[std::size_t(i - 1)]) changes[count++] = uint16_t(i);
  }
  return count;
}

// ---------------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------------

namespace dec {

std::string IntText(int64_t v) {
  char buf[24];
  // The longest 64-bit text has 20 characters, so the buffer is large enough. to_chars writes no
  // terminating zero, hence the length is taken from r.ptr.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string ScaledText(int64_t v, int64_t div) {
  int digits = 0;
  for (int64_t d = div; d > 1; d /= 10) ++digits;
  const bool neg = v < 0;
  // Magnitude without overflow for INT64_MIN.
  const uint64_t a = neg ? uint64_t(-(v + 1)) + 1 : uint64_t(v);
  const uint64_t q = a / uint64_t(div);
  uint64_t r = a % uint64_t(div);
  std::string out;
  if (neg && (q != 0 || r != 0)) out += '-';
  char buf[24];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, q).ptr);
  if (r != 0) {
    // The remainder is padded to the number of zeros in div before trailing zeros are dropped:
    // 2305/100 leaves 5, which becomes "05" and gives "23.05", while 2350/100 leaves "50", which
    // is cut to "23.5".
    std::string frac(std::size_t(digits), '0');
    for (int i = digits - 1; i >= 0; --i) {
      frac[std::size_t(i)] = char('0' + r % 10);
      r /= 10;
    }
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    out += '.';
    out += frac;
  }
  return out;
}

int64_t ValueInt(std::string_view text) { return fStrToInt64Lead(text); }

uint32_t BE32(std::string_view bytes, std::size_t pos) {
  // Each byte is widened before the shift, because a byte of 0x80 or more shifted by 24 as a
  // signed int would not fit. Bytes 0, 0, 1, 2 give 258.
  return (uint32_t(Byte(bytes, pos)) << 24) | (uint32_t(Byte(bytes, pos + 1)) << 16) |
         (uint32_t(Byte(bytes, pos + 2)) << 8) | uint32_t(Byte(bytes, pos + 3));
}

namespace {

// Reads the components of an OID text into put(v) one by one; false (after some puts)
// when the text is not a valid OID (see OidParts).
template <class Put>
bool ReadOidParts(std::string_view oid, Put&& put) {
  if (oid.empty() || oid[0] != '.') return false;
  std::size_t i = 1;
  while (true) {
    int v = 0, digits = 0;
    while (i < oid.size() && oid[i] >= '0' && oid[i] <= '9') {
      // Nine digits at most keep v inside a 32-bit int (999999999), so the multiplication cannot
      // overflow.
      if (++digits > 9) return false;
      v = v * 10 + (oid[i] - '0');
      ++i;
    }
    // Catches an empty component, including the one after a trailing dot: ".6." fails here after 6
    // has already been put, so callers must drop what they collected.
    if (digits == 0) return false;
    put(v);
    if (i == oid.size()) return true;
    if (oid[i] != '.') return false;
    ++i;
  }
}

}  // namespace

std::vector<int> OidParts(std::string_view oid) {
  std::vector<int> parts;
  if (!ReadOidParts(oid, [&](int v) { parts.push_back(v); })) return {};
  return parts;
}

OidNums::OidNums(std::string_view oid) {
  // n_ goes on counting past kRoom, so a size test in a decoder still tells a longer OID from one
  // that fits.
  const bool ok = ReadOidParts(oid, [&](int v) {
    if (n_ < kRoom) v_[n_] = v;
    ++n_;
  });
  if (!ok) {
    v_.fill(0);
    n_ = 0;
  }
}

int DictCount(int kind) {
  if (kind < 1 || kind > 24) return 0;
  const int n = MIB_PARS[kind].Count;
  return n > PAR_MAX ? PAR_MAX : n;
}

SlotEdit::SlotEdit(uint16_t devid, T3UDev& dev, int slot, int watch)
    : devid_(devid), dev_(dev), slotno_(slot), slot_(dev.Slots[slot]) {
  // ParCount is read once, so the limits of this run stay fixed even if the slot's field changes
  // during it.
  count_ = slot_.ParCount < 0 ? 0 : slot_.ParCount > PAR_MAX ? PAR_MAX : slot_.ParCount;
  watch_ = watch < 0 ? 0 : watch > PAR_MAX ? PAR_MAX : watch;
}

TSLOT_PARAMS* SlotEdit::At(int i) {
  if (i < 1 || i > count_) {
    mLog(devid_, " decoder: parameter " + IntText(i) + " is not in slot " + IntText(slotno_) + " (" +
                     IntText(count_) + " parameters)");
    return nullptr;
  }
  TSLOT_PARAMS* p = &slot_.Params[i];
  if (i <= watch_ && !touched_[std::size_t(i)]) {
    // Every write goes through here: the value before the first one is all that change
    // detection needs (a run writes a few parameters of a slot of up to 90).
    touched_[std::size_t(i)] = true;
    if (saved_count_ < kInline) {
      first_[saved_count_].index = i;
      first_[saved_count_].value = p->Value;
    } else {
      more_.push_back(Saved{i, p->Value});
    }
    ++saved_count_;
  }
  return p;
}

// Reading neither logs nor saves anything: an index outside the list, including the 0 that Find
// returns for no match, just gives an empty text.
std::string SlotEdit::Value(int i) const {
  if (i < 1 || i > count_) return {};
  const TSLOT_PARAMS* p = slot_.Params.find(i);
  return p ? p->Value : std::string();
}

std::string SlotEdit::RawValue(int i) const {
  if (i < 1 || i > count_) return {};
  const TSLOT_PARAMS* p = slot_.Params.find(i);
  return p ? p->RawValue() : std::string();
}

bool SlotEdit::Set(int i, std::string_view text) {
  TSLOT_PARAMS* p = At(i);
  if (!p) return false;
  p->Value.assign(text);
  return true;
}

bool SlotEdit::Set(int i, std::string_view text, uint8_t mark) {
  TSLOT_PARAMS* p = At(i);
  if (!p) return false;
  p->Value.assign(text);
  p->Mark = mark;
  return true;
}

// A mark alone is not reported as a change: At saves the value, but Finish compares only the shown
// texts. The same holds for SetRaw.
bool SlotEdit::SetMark(int i, uint8_t mark) {
  TSLOT_PARAMS* p = At(i);
  if (!p) return false;
  p->Mark = mark;
  return true;
}

bool SlotEdit::SetRaw(int i, std::string_view raw) {
  TSLOT_PARAMS* p = At(i);
  if (!p) return false;
  p->SetRawValue(raw);
  return true;
}

int SlotEdit::Find(std::string_view oid) const {
  for (int i = 1; i <= count_; ++i) {
    const TSLOT_PARAMS* p = slot_.Params.find(i);
    if (p && p->OID() == oid) return i;
  }
  return 0;
}

// Compares the texts at the end of the run with the saved ones, so intermediate writes do not
// matter. If parameters 7, 3 and 5 were written and 5 ended with its old text, changes receives 3
// and 7 and the result is 2.
uint16_t SlotEdit::Finish(TChangeList& changes) const {
  // At most one entry per parameter 1..PAR_MAX was saved.
  std::array<const Saved*, PAR_MAX> order;
  std::size_t n = 0;
  for (std::size_t k = 0; k < saved_count_ && k < kInline; ++k) order[n++] = &first_[k];
  for (const Saved& v : more_) order[n++] = &v;
  // Only the first n pointers are set, and they stand in the order of first writes; sorting them
  // gives the ascending order callers are promised.
  std::sort(order.begin(), order.begin() + long(n), [](const Saved* a, const Saved* b) { return a->index < b->index; });
  uint16_t count = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const Saved* v = order[k];
    const TSLOT_PARAMS* p = slot_.Params.find(v->index);
    if (p && p->Value != v->value) changes[count++] = uint16_t(v->index);
  }
  return count;
}

}  // namespace dec
