// Masking of secrets in request texts: any text is masked without a crash, and for any
// login and password put into a login request the password shows nowhere in the masked
// request, plain or percent-encoded.
#include <cstdint>
#include <string>
#include <string_view>

#include "http_api.h"

namespace {

bool Shows(const std::string& masked, const std::string& secret, const std::string& without_secret) {
  // A secret that the request holds anyway (in the login, in the fixed text) proves nothing.
  return masked.find(secret) != std::string::npos && without_secret.find(secret) == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)API_MaskSecrets(bytes);
  // A login request of two fuzzed fields (split at the first zero byte).
  const std::size_t cut = bytes.find('\0');
  if (cut == std::string_view::npos) return 0;
  const std::string_view login = bytes.substr(0, cut);
  const std::string_view pass = bytes.substr(cut + 1);
  if (pass.size() < 4 || pass.find('\0') != std::string_view::npos) return 0;
  const std::string path = API_LOGIN_PATH(login, pass);
  const std::string path_without = API_LOGIN_PATH(login, "");
  const std::string secret = API_JsonText(pass);
  if (Shows(API_MaskSecrets(path), secret, path_without)) __builtin_trap();
  const std::string url = API_URL("127.0.0.1", path);
  const std::string url_without = API_URL("127.0.0.1", path_without);
  const std::string url_secret = API_URL("", secret).substr(7);  // the secret percent-encoded
  if (url_secret.size() >= 4 && Shows(API_MaskSecrets(url), url_secret, url_without)) __builtin_trap();
  return 0;
}
