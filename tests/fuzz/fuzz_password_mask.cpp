// Masking of secrets in request texts: any text is masked without a crash, and a login
// request masked reads the same whatever its password, so no part of a password can show,
// plain or percent-encoded, whatever the login holds.
#include <cstdint>
#include <string>
#include <string_view>

#include "http_api.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)API_MaskSecrets(bytes);
  // A login request of two fuzzed fields (split at the first zero byte).
  const std::size_t cut = bytes.find('\0');
  if (cut == std::string_view::npos) return 0;
  const std::string_view login = bytes.substr(0, cut);
  const std::string_view pass = bytes.substr(cut + 1);
  if (pass.find('\0') != std::string_view::npos) return 0;
  const std::string path = API_LOGIN_PATH(login, pass);
  const std::string other = API_LOGIN_PATH(login, "x");
  if (API_MaskSecrets(path) != API_MaskSecrets(other)) __builtin_trap();
  if (API_MaskSecrets(API_URL("127.0.0.1", path)) != API_MaskSecrets(API_URL("127.0.0.1", other))) __builtin_trap();
  return 0;
}
