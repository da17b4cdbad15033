// The collector's node list file: any bytes parse, and the writer's own output reads back
// to the same list. (The first write may differ: a list read as CP1251 whose text
// happens to be valid UTF-8 once written back is read as UTF-8 the next time.)
#include <cstdint>
#include <string_view>

#include "core/nodes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gleanix::GroupList groups;
  gleanix::ParseNodeList(std::string_view(reinterpret_cast<const char*>(data), size), groups);
  gleanix::GroupList again;
  gleanix::ParseNodeList(gleanix::NodeListBytes(groups), again);
  const std::string twice = gleanix::NodeListBytes(again);
  gleanix::GroupList third;
  gleanix::ParseNodeList(twice, third);
  if (gleanix::NodeListBytes(third) != twice) __builtin_trap();
  return 0;
}
