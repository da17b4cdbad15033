// The list of found modules: every configuration reply of a read or a search, shown in
// the window "Найденные устройства".
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "convert.h"

namespace jib {

struct TFindDev {
  std::string IP;   // module address
  std::string MAC;  // "XX-XX-XX-XX-XX-XX"
  std::string Ver;  // firmware version, at least two digits
  Bytes Reply;      // the whole 128-byte configuration reply
};

class FoundList {
 public:
  static constexpr int kCapacity = 100;
  static constexpr const char* kTitle[4] = {" #", " IP", " MAC", " Ver"};

  // Empties the list and closes the window.
  void ClearFoundList();
  // Stores one more module; false (nothing stored) when the table is full.
  bool Add(const std::string& ip, const std::string& mac, const std::string& ver, const Bytes& reply);
  // True when a reply with these bytes from this address is listed already.
  bool Contains(const std::string& ip, const Bytes& reply) const;

  const TFindDev& Entry(int n) const { return FoundDevs[std::size_t(n)]; }  // 1..FoundCount
  std::string LabFinded() const;
  // Text of a grid cell: row 0 is the title row, rows 1..FoundCount the modules.
  std::string CellText(int row, int col) const;

  std::array<TFindDev, kCapacity + 1> FoundDevs{};  // used from entry 1 on
  uint8_t FoundCount = 0;
  int SelectedRow = 0;
  bool Visible = false;   // the window is shown
  bool PlaceNow = false;  // the window is to be placed next to the main window when it is shown
  int Dropped = 0;        // replies that found the table full
};

}  // namespace jib
