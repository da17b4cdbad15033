// The collector's node list file: any bytes parse, and the list written back parses to
// the same list.
#include <cstdint>
#include <string_view>

#include "core/nodes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gleanix::GroupList groups;
  gleanix::ParseNodeList(std::string_view(reinterpret_cast<const char*>(data), size), groups);
  const std::string once = gleanix::NodeListBytes(groups);
  gleanix::GroupList again;
  gleanix::ParseNodeList(once, again);
  if (gleanix::NodeListBytes(again) != once) __builtin_trap();
  return 0;
}
