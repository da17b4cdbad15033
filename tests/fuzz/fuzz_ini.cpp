// The INI reader: any bytes parse, and the writer's own output reads back to the same
// text. (The first write may differ from the input: a value quoted only to keep its edge
// blanks is written without quotes, and then reads trimmed, as the Windows reader did.)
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
  plat::IniFile again;
  again.parse(ini.to_bytes());
  const std::string twice = again.to_bytes();
  plat::IniFile third;
  third.parse(twice);
  if (third.to_bytes() != twice) __builtin_trap();
  return 0;
}
