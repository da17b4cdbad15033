#include "found_list.h"

namespace jib {

void FoundList::ClearFoundList() {
  SelectedRow = 0;
  FoundCount = 0;
  Dropped = 0;
  for (auto& e : FoundDevs) e = TFindDev{};
  Visible = false;
  PlaceNow = false;
}

bool FoundList::Add(const std::string& ip, const std::string& mac, const std::string& ver, const Bytes& reply) {
  if (FoundCount >= kCapacity) {
    ++Dropped;
    return false;
  }
  ++FoundCount;
  FoundDevs[FoundCount] = TFindDev{ip, mac, ver, reply};
  return true;
}

bool FoundList::Contains(const std::string& ip, const Bytes& reply) const {
  for (int i = 1; i <= FoundCount; ++i)
    if (FoundDevs[std::size_t(i)].IP == ip && FoundDevs[std::size_t(i)].Reply == reply) return true;
  return false;
}

std::string FoundList::LabFinded() const {
  if (FoundCount == 0) return "Обнаружено:";
  return "Обнаружено устройств: " + std::to_string(FoundCount);
}

std::string FoundList::CellText(int row, int col) const {
  if (col < 0 || col > 3) return {};
  if (row == 0) return kTitle[col];
  if (row < 1 || row > FoundCount) return {};
  const TFindDev& e = FoundDevs[std::size_t(row)];
  switch (col) {
    case 0: return std::to_string(row);
    case 1: return e.IP;
    case 2: return e.MAC;
    default: return e.Ver;
  }
}

}  // namespace jib
