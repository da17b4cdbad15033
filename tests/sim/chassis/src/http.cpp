/*
 * Parses the head of an HTTP/1.x request and supplies the text helpers used around it: percent
 * decoding, form lookup, UTF-8 checking, JSON escaping and password masking. The parser works on a
 * growing buffer and keeps nothing between calls, so each attempt starts again from the first byte
 * until the blank line has arrived. Header names are stored in lower case, and the checks for
 * connection handling and body length rely on that when they look headers up. The helpers share no
 * state; the two JSON escapers append to the caller's string, while the decoder and the masker
 * return a new one.
 */
#include "http.h"

#include <algorithm>
#include <cctype>

namespace chassis_sim::http {
namespace {

constexpr std::size_t kMaxHeaderBytes = 32 * 1024;

// The cast to unsigned char matters: tolower is undefined for negative values other than EOF,
// which bytes from 0x80 up would give where char is signed.
std::string lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = char(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// A carriage return is stripped only at the back, which lets callers split on LF and accept both
// CRLF and bare LF. The result is a view into the caller's text.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Only the list is lowered, so token must already be lower case. Whole comma-separated items are
// compared: "Keep-Alive, Upgrade" contains "keep-alive", but "closed" does not match "close".
bool has_token(std::string_view list, std::string_view token) {
  std::string l = lower(list);
  std::size_t pos = 0;
  while (pos <= l.size()) {
    std::size_t comma = l.find(',', pos);
    if (comma == std::string::npos) comma = l.size();
    if (trim(std::string_view(l).substr(pos, comma - pos)) == token) return true;
    pos = comma + 1;
  }
  return false;
}

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The comparison is exact, so pass name in lower case. With duplicate headers the first one wins.
// The pointer refers into headers and is valid only while that container is unchanged.
const std::string* Request::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (k == name) return &v;
  return nullptr;
}

// Until the blank line is found, r.state keeps its default and req stays untouched, except that an
// over-long target leaves its method and a shortened target there. Errors found after that point
// leave req partly filled.
ParseResult parse_head(std::string_view buf, Request& req, std::size_t max_target, std::size_t max_body) {
  ParseResult r;
  const std::size_t first_nl = buf.find('\n');
  if (first_nl == std::string_view::npos) {
    // With no line end yet, the target can't be cut out, so the whole buffer is measured, with 64
    // bytes allowed for the method, version and spaces. This bounds a request line that never
    // ends; target_len is then the buffer size.
    if (buf.size() > max_target + 64) {
      r.state = ParseState::Error;
      r.error_status = 414;
      r.target_len = buf.size();
    }
    return r;
  }
  std::string_view line = trim(buf.substr(0, first_nl));
  const std::size_t sp1 = line.find(' ');
  // Searching for the last space keeps spaces inside the target: "GET /a b HTTP/1.1" gives "/a b".
  // A line with a single space makes sp1 equal sp2 and is refused.
  const std::size_t sp2 = line.rfind(' ');
  if (sp1 == std::string_view::npos || sp2 == sp1) {
    r.state = ParseState::Error;
    r.error_status = 400;
    return r;
  }
  std::string_view method = line.substr(0, sp1);
  std::string_view target = trim(line.substr(sp1 + 1, sp2 - sp1 - 1));
  std::string_view version = line.substr(sp2 + 1);
  r.target_len = target.size();
  if (target.size() > max_target) {
    r.state = ParseState::Error;
    r.error_status = 414;
    req.method = std::string(method);
    // 256 bytes are enough to identify the request; its full length remains in target_len.
    req.target = std::string(target.substr(0, 256));
    return r;
  }
  if (method.empty() || target.empty() || version.size() != 8 || version.substr(0, 7) != "HTTP/1." ||
      (version[7] != '0' && version[7] != '1')) {
    r.state = ParseState::Error;
    r.error_status = 400;
    return r;
  }
  // The end of the head: an empty line (CRLF or bare LF).
  std::size_t end = std::string_view::npos, pos = first_nl + 1;
  while (pos <= buf.size()) {
    const std::size_t nl = buf.find('\n', pos);
    if (nl == std::string_view::npos) break;
    std::string_view l = buf.substr(pos, nl - pos);
    if (l.empty() || l == "\r") {
      // One past the LF of the blank line, which is where the body starts.
      end = nl + 1;
      break;
    }
    pos = nl + 1;
  }
  if (end == std::string_view::npos) {
    // The limit is 32768 bytes on top of max_target, so a long but permitted target doesn't use up
    // the room for headers.
    if (buf.size() > kMaxHeaderBytes + max_target) {
      r.state = ParseState::Error;
      r.error_status = 431;
    }
    return r;
  }
  // Resetting here drops headers and flags left from an earlier request in the same object. The
  // method, target and version views point into buf, so they survive the reset.
  req = Request{};
  req.method = std::string(method);
  req.target = std::string(target);
  req.minor = version[7] - '0';
  pos = first_nl + 1;
  while (pos < end) {
    const std::size_t nl = buf.find('\n', pos);
    std::string_view l = trim(buf.substr(pos, nl - pos));
    pos = nl + 1;
    if (l.empty()) break;
    const std::size_t colon = l.find(':');
    if (colon == std::string_view::npos || colon == 0) {
      r.state = ParseState::Error;
      r.error_status = 400;
      return r;
    }
    req.headers.emplace_back(lower(trim(l.substr(0, colon))), std::string(trim(l.substr(colon + 1))));
  }
  const std::string* conn = req.header("connection");
  // HTTP/1.1 connections persist unless "close" is listed; HTTP/1.0 ones close unless "keep-alive"
  // is listed.
  req.keep_alive = req.minor == 1 ? !(conn && has_token(*conn, "close")) : (conn && has_token(*conn, "keep-alive"));
  if (const std::string* ex = req.header("expect")) req.expect_continue = lower(*ex) == "100-continue";
  // Body length is taken from Content-Length alone, so any transfer coding is refused, before that
  // header is even read.
  if (req.header("transfer-encoding")) {
    r.state = ParseState::Error;
    r.error_status = 501;
    return r;
  }
  if (const std::string* cl = req.header("content-length")) {
    // Twelve digits at most keep stoull far from overflow, so it can't throw. The digit test also
    // rejects signs and blanks, which stoull itself would accept.
    if (cl->empty() || cl->size() > 12 || !std::all_of(cl->begin(), cl->end(), [](char c) { return c >= '0' && c <= '9'; })) {
      r.state = ParseState::Error;
      r.error_status = 400;
      return r;
    }
    req.content_length = std::stoull(*cl);
    if (req.content_length > max_body) {
      r.state = ParseState::Error;
      r.error_status = 413;
      return r;
    }
  }
  r.state = ParseState::Ready;
  r.head_len = end;
  return r;
}

// A "%" without two hex digits after it is copied as it stands: "%41%4" becomes "A%4". The output
// is raw bytes, possibly with NULs or invalid UTF-8.
std::string percent_decode(std::string_view s, bool plus_is_space) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out.push_back(char(hex(s[i + 1]) * 16 + hex(s[i + 2])));
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Fields are split before decoding, so an escaped separator stays in its value: in "a=1;b=x%26y",
// b yields "x&y". The first match wins, a name without "=" yields an empty value, and value is
// left alone when the result is false.
bool form_field(std::string_view form, std::string_view name, std::string& value) {
  std::size_t pos = 0;
  while (pos <= form.size()) {
    std::size_t sep = form.find_first_of("&;", pos);
    if (sep == std::string_view::npos) sep = form.size();
    std::string_view field = form.substr(pos, sep - pos);
    const std::size_t eq = field.find('=');
    std::string_view key = eq == std::string_view::npos ? field : field.substr(0, eq);
    if (percent_decode(key, true) == name) {
      value = eq == std::string_view::npos ? std::string() : percent_decode(field.substr(eq + 1), true);
      return true;
    }
    pos = sep + 1;
  }
  return false;
}

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int n = 0;
    char32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + std::size_t(n) >= s.size()) return false;
    for (int k = 1; k <= n; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + std::size_t(k)]);
      if ((cc & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Rejects overlong forms, surrogates and values above U+10FFFF. C0 80, for example, decodes to
    // 0, which belongs in one byte.
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += std::size_t(n) + 1;
  }
  return true;
}

// Appends without surrounding quotes. Bytes from 0x80 up pass through unchanged, so s must be
// valid UTF-8 for the result to be valid JSON.
void json_escape(std::string& out, std::string_view s) {
  static const char* hexd = "0123456789abcdef";
  for (char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hexd[c >> 4];
          out += hexd[c & 15];
        } else {
          out += ch;
        }
    }
  }
}

void json_escape_bytes(std::string& out, std::string_view bytes) {
  static const char* hexd = "0123456789abcdef";
  for (char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') {
      out += "\\u00";
      out += hexd[c >> 4];
      out += hexd[c & 15];
    } else {
      out += ch;
    }
  }
}

std::string mask_password(std::string_view text) {
  static constexpr std::string_view key = "\"password\"";
  std::string out;
  std::size_t pos = 0;
  while (true) {
    const std::size_t k = text.find(key, pos);
    if (k == std::string_view::npos) {
      out.append(text.substr(pos));
      return out;
    }
    std::size_t i = k + key.size();
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    // Without a colon the match is not a member name, so it is copied unmasked and the search
    // resumes behind it.
    if (i >= text.size() || text[i] != ':') {
      out.append(text.substr(pos, i - pos));
      pos = i;
      continue;
    }
    ++i;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    out.append(text.substr(pos, i - pos));
    std::size_t j = i;
    if (j < text.size() && text[j] == '"') {
      ++j;
      while (j < text.size() && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
      // Stepping over a backslash pair can carry j past the end when the text is cut off there.
      // The clamp keeps pos within range, since substr throws beyond size; an unterminated string
      // is masked to the end.
      j = std::min(j + 1, text.size());
    } else {
      while (j < text.size() && text[j] != ',' && text[j] != '}' && text[j] != '&') ++j;
    }
    out += "\"***\"";
    pos = j;
  }
}

// Returns string literals, so the caller frees nothing; a status not listed still gets a phrase.
const char* reason(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 414: return "Request-URI Too Long";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Unknown";
  }
}

}  // namespace chassis_sim::http
