// The INI reader: any bytes parse, and what the writer makes of them reads back to the
// same sections, keys and values (so to the same text).
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "ini/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  plat::IniFile ini;
  ini.parse(bytes);
  for (const std::string& section : ini.sections()) {
    for (const std::string& key : ini.keys(section)) {
      (void)ini.read_int(section, key, 0);
      (void)ini.read_bool(section, key, false);
    }
  }
  const std::string once = ini.to_bytes();
  plat::IniFile again;
  again.parse(once);
  const std::string twice = again.to_bytes();
  if (twice != once) {
    std::fprintf(stderr, "written:\n%s\nwritten again:\n%s\n", once.c_str(), twice.c_str());
    __builtin_trap();
  }
  return 0;
}
