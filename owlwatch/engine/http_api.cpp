#include "http_api.h"

#include <algorithm>

#include "text/cp1251.h"
#include "text/json_text.h"

namespace {

constexpr std::string_view kLoginPrefix = "/login.php?json=";
constexpr std::string_view kApiPrefix = "/api.php?json=";

// Letters, digits and dots (every OID): the same in a JSON string and in a URL.
bool plain_text(std::string_view text) {
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.')) return false;
  return true;
}

std::string quoted(std::string_view text) {
  if (plain_text(text)) {
    std::string s;
    s.reserve(text.size() + 2);
    s += '"';
    s += text;
    s += '"';
    return s;
  }
  return "\"" + API_JsonText(text) + "\"";
}

// One character of a text that is either plain or percent-encoded: its byte and how
// many characters of the text it takes ("%22" is one quote in the encoded form).
struct MaskChar {
  char c;
  std::size_t len;
};

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Walks the JSON fields of a request, plain or percent-encoded, and masks the value of
// every member whose name is "password". Strings are read whole (escapes included), so
// no text inside a string (a login holding "password" or its encoded form, say) is
// ever taken for a member name.
class SecretMasker {
 public:
  explicit SecretMasker(std::string_view text)
      : text_(text), encoded_(text.find('"') == std::string_view::npos) {}

  std::string run() {
    out_.reserve(text_.size());
    std::size_t i = 0;
    bool mask_next = false;
    while (i < text_.size()) {
      const MaskChar ch = at(i);
      if (ch.c == '"') {
        std::string name;
        const std::size_t end = string_end(i, name);
        const bool closed = closed_;
        if (mask_next) {
          out_.append(text_.substr(i, ch.len));
          out_ += "***";
          if (closed) out_.append(text_.substr(end - closing_len_, closing_len_));
          mask_next = false;
          i = end;
          continue;
        }
        out_.append(text_.substr(i, end - i));
        i = end;
        // A member name is a string followed by ":".
        std::size_t j = i;
        while (j < text_.size() && is_blank(at(j).c)) j += at(j).len;
        if (j < text_.size() && at(j).c == ':' && name == "password") {
          j += at(j).len;
          out_.append(text_.substr(i, j - i));
          i = j;
          while (i < text_.size() && is_blank(at(i).c)) {
            out_.append(text_.substr(i, at(i).len));
            i += at(i).len;
          }
          mask_next = true;
        }
        continue;
      }
      if (mask_next) {
        mask_next = false;
        // A value that is not a string (a number, say) up to the end of the member.
        std::size_t j = i;
        while (j < text_.size() && at(j).c != ',' && at(j).c != '}' && at(j).c != ']') j += at(j).len;
        if (j > i) out_ += "***";
        i = j;
        continue;
      }
      out_.append(text_.substr(i, ch.len));
      i += ch.len;
    }
    return std::move(out_);
  }

 private:
  static bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

  MaskChar at(std::size_t i) const {
    if (encoded_ && text_[i] == '%' && i + 2 < text_.size()) {
      const int hi = hex_digit(text_[i + 1]), lo = hex_digit(text_[i + 2]);
      if (hi >= 0 && lo >= 0) return {char(hi * 16 + lo), 3};
    }
    return {text_[i], 1};
  }

  // The end (one past the closing quote, or the text's end) of the string that opens at
  // i; name gets its content with the escapes resolved (\uXXXX above 0x7F as "?").
  std::size_t string_end(std::size_t i, std::string& name) {
    closed_ = false;
    std::size_t j = i + at(i).len;
    while (j < text_.size()) {
      const MaskChar ch = at(j);
      if (ch.c == '"') {
        closed_ = true;
        closing_len_ = ch.len;
        return j + ch.len;
      }
      j += ch.len;
      if (ch.c != '\\') {
        name += ch.c;
        continue;
      }
      if (j >= text_.size()) break;
      const MaskChar e = at(j);
      j += e.len;
      if (e.c != 'u') {
        name += e.c == 'n' ? '\n' : e.c == 't' ? '\t' : e.c == 'r' ? '\r' : e.c;
        continue;
      }
      int code = 0;
      for (int k = 0; k < 4 && j < text_.size(); ++k) {
        const MaskChar h = at(j);
        const int d = hex_digit(h.c);
        if (d < 0) break;
        code = code * 16 + d;
        j += h.len;
      }
      name += code < 0x80 ? char(code) : '?';
    }
    return text_.size();
  }

  std::string_view text_;
  bool encoded_;
  bool closed_ = false;
  std::size_t closing_len_ = 1;
  std::string out_;
};

}  // namespace

plat::HttpOptions API_HttpOptions(const std::atomic<bool>* abort) {
  plat::HttpOptions o;
  o.connect_timeout_ms = 3000;
  o.timeout_ms = 10000;
  o.keepalive_s = 300;
  o.user_agent = API_USER_AGENT;
  o.max_body = API_ANSWER_MAX;
  o.abort = abort;
  return o;
}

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

std::size_t API_SNMPGET_BASE_SIZE() {
  static const std::size_t base = plat::Url_Encode(API_SNMPGET_PATH({})).size();
  return base;
}

std::size_t API_SNMPGET_OID_SIZE(std::string_view oid) {
  if (plain_text(oid)) return oid.size() + 6;  // the quotes as %22
  return plat::Url_Encode(quoted(oid)).size();
}

std::size_t API_SNMPGET_FIT(const std::vector<std::string>& oids, std::size_t max_target) {
  std::size_t size = API_SNMPGET_BASE_SIZE();
  std::size_t n = 0;
  for (const std::string& oid : oids) {
    const std::size_t add = API_SNMPGET_OID_SIZE(oid) + (n > 0 ? 1 : 0);
    if (size + add > max_target) break;
    size += add;
    ++n;
  }
  return n;
}

bool API_OID_IS_PLAIN(std::string_view oid) { return plain_text(oid); }

namespace {

// The percent-encoded text of an snmpget path before its first OID and after its last.
struct SnmpGetFrame {
  std::string head, tail;
};

const SnmpGetFrame& snmpget_frame() {
  static const SnmpGetFrame frame = [] {
    const std::string empty = plat::Url_Encode(API_SNMPGET_PATH({}));
    const std::string_view close = "]}";  // kept as they are by Url_Encode
    return SnmpGetFrame{empty.substr(0, empty.size() - close.size()), std::string(close)};
  }();
  return frame;
}

constexpr std::string_view kEncodedQuote = "%22";

}  // namespace

TSnmpGetUrl::TSnmpGetUrl(std::string_view ip, std::size_t target_size) {
  url_.reserve(7 + ip.size() + std::max(target_size, API_SNMPGET_BASE_SIZE()));
  url_ += "http://";
  url_ += ip;
  url_ += snmpget_frame().head;
}

void TSnmpGetUrl::Add(std::string_view head, std::string_view tail) {
  if (!first_) url_ += ',';
  first_ = false;
  url_ += kEncodedQuote;
  url_ += head;
  url_ += tail;
  url_ += kEncodedQuote;
}

std::string TSnmpGetUrl::Finish() {
  url_ += snmpget_frame().tail;
  return std::move(url_);
}

std::string API_URL(std::string_view ip, std::string_view path) {
  if (path.empty()) return {};
  return "http://" + std::string(ip) + plat::Url_Encode(path);
}

std::string API_URL_RAW(std::string_view ip, std::string_view path) {
  if (path.empty()) return {};
  return "http://" + std::string(ip) + std::string(path);
}

namespace {

// True when text, read plain and with its percent escapes resolved, holds neither the
// word "password" nor a backslash (with which a member name could spell it): then it has
// no secret to mask (every value request). An escape that stands for a letter of the
// word or a backslash sends the text to the full walk.
bool NothingToMask(std::string_view text) {
  static constexpr std::string_view kWord = "password";
  if (text.find(kWord) != std::string_view::npos || text.find('\\') != std::string_view::npos) return false;
  for (std::size_t i = text.find('%'); i != std::string_view::npos && i + 2 < text.size(); i = text.find('%', i + 1)) {
    const int hi = hex_digit(text[i + 1]), lo = hex_digit(text[i + 2]);
    if (hi < 0 || lo < 0) continue;
    const char c = char(hi * 16 + lo);
    if (c == '\\' || kWord.find(c) != std::string_view::npos) return false;
  }
  return true;
}

}  // namespace

std::string API_MaskSecrets(std::string_view text) {
  if (NothingToMask(text)) return std::string(text);
  return SecretMasker(text).run();
}
