// What the board decoders share: bounds-checked access to the slot's parameters with
// change detection (SlotEdit), number texts written without the process locale, byte
// and OID helpers.
//
// Every index a decoder derives (Index + k, a stream or port number taken from the
// OID, a fixed position) goes through SlotEdit, which only touches parameters inside
// 1..ParCount of the slot; a position outside it is skipped with a debug line.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "board_catalogue.h"

namespace dec {

// The decimal text of an integer ("-12", "0").
std::string IntText(int64_t v);

// v divided by div (10, 100 or 1000), as the shortest decimal text of the exact result
// with "." as the decimal separator: 2305/100 -> "23.05", 2300/100 -> "23",
// -5/10 -> "-0.5".
std::string ScaledText(int64_t v, int64_t div);

// The value text read as a decimal integer: leading blanks skipped, an optional sign,
// digits up to the first other character; no leading digits gives 0; saturates.
int64_t ValueInt(std::string_view text);

// The flag test of the decoders: only the one-character text "0" counts as zero.
inline bool IsZeroText(std::string_view text) { return text == "0"; }

// Byte pos of a byte string (the caller has checked the length).
inline uint8_t Byte(std::string_view bytes, std::size_t pos) { return static_cast<uint8_t>(bytes[pos]); }
// Unsigned big-endian 32-bit number of bytes pos..pos+3 (the caller has checked the length).
uint32_t BE32(std::string_view bytes, std::size_t pos);

// The numeric components of an OID text: ".6.3.1.0" -> {6, 3, 1, 0}. An empty result
// when the text does not begin with ".", has an empty component or one that is not a
// number of at most 9 digits.
std::vector<int> OidParts(std::string_view oid);

// The same components without a list on the heap (the decoders read one per value): the
// first kRoom are kept, size() counts them all; an index at kRoom or beyond reads -1.
class OidNums {
 public:
  static constexpr std::size_t kRoom = 8;
  explicit OidNums(std::string_view oid);
  std::size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  int operator[](std::size_t i) const { return i < kRoom ? v_[i] : -1; }

 private:
  std::array<int, kRoom> v_{};
  std::size_t n_ = 0;
};

// One decoding run over a slot: keeps the shown value of each parameter 1..watch the run
// writes, as it was before the first write, for change detection; Finish lists the
// changed ones.
class SlotEdit {
 public:
  SlotEdit(uint16_t devid, T3UDev& dev, int slot, int watch);

  // Parameter i when it lies inside 1..ParCount of the slot, else nullptr (and a debug
  // line naming the position).
  TSLOT_PARAMS* At(int i);
  // True when i lies inside 1..ParCount.
  bool Has(int i) const { return i >= 1 && i <= count_; }
  // The shown value of parameter i; empty when i is outside the slot's list.
  std::string Value(int i) const;
  std::string RawValue(int i) const;
  // Writes parameter i when it exists; each returns false when it does not.
  bool Set(int i, std::string_view text);
  bool Set(int i, std::string_view text, uint8_t mark);
  bool SetMark(int i, uint8_t mark);
  bool SetRaw(int i, std::string_view raw);
  // The first parameter 1..ParCount with this OID, 0 when none.
  int Find(std::string_view oid) const;
  // Number of parameters of the slot's list (ParCount, at most PAR_MAX).
  int Count() const { return count_; }

  TSLOTS& Slot() { return slot_; }
  T3UDev& Dev() { return dev_; }
  uint16_t DevID() const { return devid_; }
  int SlotNo() const { return slotno_; }

  // Writes the changed parameters (ascending) into changes and returns their number.
  uint16_t Finish(TChangeList& changes) const;

 private:
  uint16_t devid_;
  T3UDev& dev_;
  int slotno_;
  TSLOTS& slot_;
  int count_;
  int watch_;
  struct Saved {
    int index = 0;
    std::string value;
  };
  // The saved values in the order of the first writes: the first kInline in place (a run
  // writes one to a few parameters), the others in more_.
  static constexpr std::size_t kInline = 4;
  std::array<Saved, kInline> first_{};
  std::vector<Saved> more_;
  std::size_t saved_count_ = 0;
  std::array<bool, PAR_MAX + 1> touched_{};
};

// The number of entries of the board kind's dictionary (0 for a kind outside 1..24),
// at most PAR_MAX: the parameters that change detection covers.
int DictCount(int kind);

}  // namespace dec
