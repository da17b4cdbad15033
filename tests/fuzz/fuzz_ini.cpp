// The INI reader: any bytes parse; what it holds is written back and reads the same.
#include <cstdint>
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
  if (again.to_bytes() != once) __builtin_trap();
  return 0;
}
