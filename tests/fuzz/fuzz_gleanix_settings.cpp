// The collector's settings file: any bytes parse (the archive clamps the kept count
// where it uses it).
#include <cstdint>
#include <string_view>

#include "core/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gleanix::Settings s;
  gleanix::ParseSettings(std::string_view(reinterpret_cast<const char*>(data), size), s);
  int32_t v = 0;
  (void)gleanix::ParseLeadingInt(std::string_view(reinterpret_cast<const char*>(data), size), v);
  return 0;
}
