// The CP1251 codec and base64: any bytes decode; CP1251 text survives a round trip
// through UTF-8; base64 of any bytes decodes to the same bytes.
#include <cstdint>
#include <string>
#include <string_view>

#include "text/cp1251.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string utf8 = plat::cp1251_to_utf8(bytes);
  const std::string back = plat::utf8_to_cp1251(utf8);
  // 0x98 has no character in the code page and comes back as "?"
  if (back.size() != bytes.size()) __builtin_trap();
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (back[i] != bytes[i] && uint8_t(bytes[i]) != 0x98) __builtin_trap();
  (void)plat::utf8_to_cp1251(bytes);  // the same bytes read as (possibly broken) UTF-8
  (void)plat::short_str(bytes, size % 50);
  (void)plat::utf8_length(bytes);
  (void)plat::make_readable(bytes, "?");
  (void)plat::Url_Encode(bytes);
  std::string decoded;
  if (!plat::base64_decode(plat::base64_encode(bytes), decoded) || decoded != bytes) __builtin_trap();
  (void)plat::base64_decode(bytes, decoded);
  return 0;
}
