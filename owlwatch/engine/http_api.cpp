#include "http_api.h"

#include "text/cp1251.h"
#include "text/json_text.h"

namespace {

constexpr std::string_view kLoginPrefix = "/login.php?json=";
constexpr std::string_view kApiPrefix = "/api.php?json=";

std::string quoted(std::string_view text) { return "\"" + API_JsonText(text) + "\""; }

// Masks the value that begins at pos in the plain form; returns where scanning goes on.
std::size_t mask_plain(std::string& out, std::string_view text, std::size_t pos) {
  std::size_t i = pos;
  while (i < text.size()) {
    if (text[i] == '\\') {
      i += 2;
      continue;
    }
    if (text[i] == '"') break;
    ++i;
  }
  out += "***";
  return i < text.size() ? i : text.size();
}

// One percent-encoded character at i: "%XX" or a single byte.
std::size_t enc_char_len(std::string_view text, std::size_t i) {
  return text[i] == '%' && i + 2 < text.size() ? 3 : 1;
}

std::size_t mask_encoded(std::string& out, std::string_view text, std::size_t pos) {
  std::size_t i = pos;
  while (i < text.size()) {
    if (text.compare(i, 3, "%5C") == 0 || text.compare(i, 3, "%5c") == 0) {
      i += 3;
      if (i < text.size()) i += enc_char_len(text, i);
      continue;
    }
    if (text.compare(i, 3, "%22") == 0) break;
    i += enc_char_len(text, i);
  }
  out += "***";
  return i < text.size() ? i : text.size();
}

}  // namespace

std::string API_JsonText(std::string_view text) { return plat::json_string_content(text, true); }

std::string API_LOGIN_PATH(std::string_view login, std::string_view password) {
  return std::string(kLoginPrefix) + "{\"cmd\":\"login\",\"login\":" + quoted(login) + ",\"password\":" +
         quoted(password) + "}";
}

std::string API_CMD_PATH(std::string_view cmd) { return std::string(kApiPrefix) + "{\"cmd\":" + quoted(cmd) + "}"; }

std::string API_SLOT_CMD_PATH(std::string_view cmd, int slot) {
  return std::string(kApiPrefix) + "{\"cmd\":" + quoted(cmd) + ",\"slot\":" + std::to_string(slot) + "}";
}

std::string API_SNMPGET_PATH(const std::vector<std::string>& oids) {
  std::string s(kApiPrefix);
  s += "{\"cmd\":\"snmpget\",\"strings2data\":true,\"varlist\":[";
  for (std::size_t i = 0; i < oids.size(); ++i) {
    if (i > 0) s += ',';
    s += quoted(oids[i]);
  }
  s += "]}";
  return s;
}

std::string API_SNMPSET_PATH(int slot, int line) {
  return std::string(kApiPrefix) + "{\"cmd\":\"snmpset\",\"varlist\":{\".4." + std::to_string(slot) +
         ".6.0\":" + std::to_string(line) + "}}";
}

std::size_t API_SNMPGET_FIT(const std::vector<std::string>& oids, std::size_t max_target) {
  std::size_t size = plat::Url_Encode(API_SNMPGET_PATH({})).size();
  std::size_t n = 0;
  for (const std::string& oid : oids) {
    const std::size_t add = plat::Url_Encode(quoted(oid)).size() + (n > 0 ? 1 : 0);
    if (size + add > max_target) break;
    size += add;
    ++n;
  }
  return n;
}

std::string API_URL(std::string_view ip, std::string_view path) {
  if (path.empty()) return {};
  return "http://" + std::string(ip) + plat::Url_Encode(path);
}

std::string API_URL_RAW(std::string_view ip, std::string_view path) {
  if (path.empty()) return {};
  return "http://" + std::string(ip) + std::string(path);
}

std::string API_MaskSecrets(std::string_view text) {
  static constexpr std::string_view kPlain = "\"password\":\"";
  static constexpr std::string_view kEncoded = "%22password%22:%22";
  if (text.find("password") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, kPlain.size(), kPlain) == 0) {
      out += kPlain;
      i = mask_plain(out, text, i + kPlain.size());
      continue;
    }
    if (text.compare(i, kEncoded.size(), kEncoded) == 0) {
      out += kEncoded;
      i = mask_encoded(out, text, i + kEncoded.size());
      continue;
    }
    out += text[i++];
  }
  return out;
}
