// The collector's imports: a station map file of any bytes (KV-3U nodes only) and a
// block list of any bytes, whose progress ends at 100 and never goes back.
#include <cstdint>
#include <string_view>

#include "core/import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  gleanix::GroupList groups;
  if (data[0] & 1) {
    (void)gleanix::ParseMap(bytes, groups);
    return 0;
  }
  int last = -1;
  bool back = false;
  gleanix::AddBlockList(bytes, groups, [&](int p) {
    if (p < last) back = true;
    last = p;
  });
  if (back || last != 100) __builtin_trap();
  return 0;
}
