/*
 * Converts text between UTF-8 and single-byte CP1251, and builds base64, percent-encoding and
 * readable-text filtering on those conversions. Both directions rest on one table of the upper 128
 * codes, whose reverse index is built on first use. Multi-byte input is decoded by utf8_next,
 * which moves forward by at least one byte, so the scanning loops end even on broken text. U+FFFD
 * serves as its failure mark, so a real U+FFFD in the input is handled like a broken byte.
 */
#include "text/cp1251.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace plat {
namespace {

// Indexed by byte minus 0x80: byte 0xC0 is entry 64, U+0410. The entries must stay distinct, or
// the reverse index would lose a code.
constexpr std::array<char16_t, 128> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// The local static is built once, even when several threads make the first call. The map is never
// freed, so it stays usable while other statics are destroyed at exit.
const std::unordered_map<char32_t, unsigned char>& reverse_table() {
  static const auto* table = [] {
    auto* m = new std::unordered_map<char32_t, unsigned char>();
    for (int i = 0; i < 128; ++i) (*m)[kHigh[i]] = static_cast<unsigned char>(0x80 + i);
    return m;
  }();
  return *table;
}

constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The padding sign '=' gives -1 like any foreign character, so base64_decode has to strip it
// beforehand.
int b64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

char32_t cp1251_char(unsigned char code) {
  return code < 0x80 ? char32_t(code) : char32_t(kHigh[code - 0x80]);
}

int cp1251_code(char32_t ch) {
  // The reverse index holds the upper half only, so ASCII must be answered here.
  if (ch < 0x80) return int(ch);
  const auto& m = reverse_table();
  auto it = m.find(ch);
  // U+0080 gives -1, because byte 0x80 stands for U+0402 in this table.
  return it == m.end() ? -1 : it->second;
}

// The caller must ensure pos < s.size(), as the first byte is read unchecked.
char32_t utf8_next(std::string_view s, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int len = 0;
  char32_t cp = 0;
  // The lead byte gives the length and the top bits; each following byte adds six. For D0 90: 0xD0
  // & 0x1F = 0x10, then (0x10 << 6) | 0x10 = U+0410.
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    // A continuation byte without a lead, or a byte from 0xF8 up.
    ++pos;
    return 0xFFFD;
  }
  // The sequence is cut off by the end of the text. Only its lead is skipped, so a final E2 82
  // yields two U+FFFD.
  if (pos + len > s.size()) {
    ++pos;
    return 0xFFFD;
  }
  for (int i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) {
      // The byte that failed the test is left for the next call, since it may begin a good
      // character: D0 41 gives U+FFFD and then 'A'.
      ++pos;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms and surrogates are broken text.
  if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
      (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
    ++pos;
    return 0xFFFD;
  }
  pos += len;
  return cp;
}

// Expects a valid code point, as nothing is checked here. U+2116 takes the three-byte branch and
// becomes E2 84 96.
void utf8_append(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out.push_back(char(ch));
  } else if (ch < 0x800) {
    out.push_back(char(0xC0 | (ch >> 6)));
    out.push_back(char(0x80 | (ch & 0x3F)));
  } else if (ch < 0x10000) {
    out.push_back(char(0xE0 | (ch >> 12)));
    out.push_back(char(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(char(0x80 | (ch & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (ch >> 18)));
    out.push_back(char(0x80 | ((ch >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(char(0x80 | (ch & 0x3F)));
  }
}

std::string utf8_to_cp1251(std::string_view utf8) {
  std::string out;
  // Enough without growing: a character takes at least one input byte and yields exactly one
  // output byte.
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[pos]);
    if (b < 0x80) {  // fast path
      out.push_back(char(b));
      ++pos;
      continue;
    }
    const char32_t ch = utf8_next(utf8, pos);
    // U+FFFD is not in the table, so the test only saves a lookup that would give -1 anyway.
    const int code = ch == 0xFFFD ? -1 : cp1251_code(ch);
    out.push_back(code < 0 ? '?' : char(code));
  }
  return out;
}

std::string cp1251_to_utf8(std::string_view cp1251) {
  std::string out;
  out.reserve(cp1251.size() + cp1251.size() / 2);
  // Runs of ASCII (most of a map or settings file) go over whole.
  std::size_t i = 0;
  while (i < cp1251.size()) {
    std::size_t j = i;
    while (j < cp1251.size() && static_cast<unsigned char>(cp1251[j]) < 0x80) ++j;
    out.append(cp1251.data() + i, j - i);
    // Takes the single upper-half byte that ended the run. Where two such bytes adjoin, the next
    // run is empty and the append above adds nothing.
    if (j < cp1251.size()) utf8_append(out, kHigh[static_cast<unsigned char>(cp1251[j++]) - 0x80]);
    i = j;
  }
  return out;
}

std::string base64_encode(std::string_view bytes) {
  std::string out;
  // Four characters for each started group of three bytes: 3 bytes need 4, 4 bytes need 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 |
                       (unsigned char)bytes[i + 2];
    // v has at most 24 bits, so the top six need no mask.
    out.push_back(kB64[v >> 18]);
    out.push_back(kB64[(v >> 12) & 63]);
    out.push_back(kB64[(v >> 6) & 63]);
    out.push_back(kB64[v & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  // Eight bits are filled up with zeros to twelve, giving two characters: "M" becomes "TQ==".
  if (rest == 1) {
    const unsigned v = (unsigned char)bytes[i] << 16;
    out.push_back(kB64[v >> 18]);
    out.push_back(kB64[(v >> 12) & 63]);
    out += "==";
  } else if (rest == 2) {
    const unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
    out.push_back(kB64[v >> 18]);
    out.push_back(kB64[(v >> 12) & 63]);
    out.push_back(kB64[(v >> 6) & 63]);
    out.push_back('=');
  }
  return out;
}

// On a foreign character, bytes keeps what was decoded before it, so callers must not use it after
// false.
bool base64_decode(std::string_view text, std::string& bytes) {
  bytes.clear();
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  // One character over a multiple of four carries six bits, too few for a byte. Two or three over
  // are valid and give one or two bytes.
  if (text.size() % 4 == 1) return false;
  // acc is never cleared: old bits shift out at the top and the 0xFF mask ignores the rest. bits
  // counts those still unused, at most six after each character; what remains at the end is
  // dropped.
  unsigned acc = 0;
  int bits = 0;
  for (char c : text) {
    const int v = b64_value(c);
    if (v < 0) return false;
    acc = (acc << 6) | unsigned(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(char((acc >> bits) & 0xFF));
    }
  }
  return true;
}

// Characters without a CP1251 code are encoded as '?', so they do not come back from
// base64_decode_text.
std::string base64_encode_text(std::string_view utf8) { return base64_encode(utf8_to_cp1251(utf8)); }

bool base64_decode_text(std::string_view b64, std::string& utf8) {
  // Decoding into a separate string leaves utf8 untouched on failure.
  std::string raw;
  if (!base64_decode(b64, raw)) return false;
  utf8 = cp1251_to_utf8(raw);
  return true;
}

std::size_t utf8_length(std::string_view utf8) {
  std::size_t n = 0, pos = 0;
  while (pos < utf8.size()) {
    utf8_next(utf8, pos);
    ++n;
  }
  return n;
}

std::string short_str(std::string_view utf8, std::size_t n) { return std::string(utf8.substr(0, short_len(utf8, n))); }

// Gives the whole size when the text has fewer than n characters. For "A" followed by two Cyrillic
// letters and n = 2, the result is 1 + 2 = 3 bytes.
std::size_t short_len(std::string_view utf8, std::size_t n) {
  std::size_t pos = 0, count = 0;
  while (pos < utf8.size() && count < n) {
    if (static_cast<unsigned char>(utf8[pos]) < 0x80)
      ++pos;  // ASCII, the bulk of a log line, without decoding
    else
      utf8_next(utf8, pos);
    ++count;
  }
  return pos;
}

// '%' is not among the kept characters, so text that is already encoded gets encoded again: "%41"
// becomes "%2541".
std::string Url_Encode(std::string_view utf8) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  static const std::array<bool, 128> kKeep = [] {
    std::array<bool, 128> k{};
    for (int c = 0; c < 128; ++c)
      k[std::size_t(c)] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          std::string_view("$&+,/:;=?@!'()*._~[]{}").find(char(c)) != std::string_view::npos;
    return k;
  }();
  // Plain ASCII (every request path but a login with other letters) is the same in
  // CP1251: no conversion.
  const bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  const std::string converted = ascii ? std::string() : utf8_to_cp1251(utf8);
  // May point into converted, which therefore has to live as long as this view.
  const std::string_view bytes = ascii ? utf8 : std::string_view(converted);
  // Written into room for the longest result (every byte escaped), then cut: a request
  // path of some KiB without a grow check per byte.
  std::string out(bytes.size() * 3, '\0');
  char* w = out.data();
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // The range test must come first, because kKeep has only 128 entries. U+0416 arrives here as
    // byte 0xC6 and is written as "%C6".
    if (b < 0x80 && kKeep[b]) {
      *w++ = c;
    } else {
      *w++ = '%';
      *w++ = kHex[b >> 4];
      *w++ = kHex[b & 15];
    }
  }
  out.resize(std::size_t(w - out.data()));
  return out;
}

}  // namespace plat

namespace plat {

bool char_readable(char32_t ch) {
  const int code = cp1251_code(ch);
  if (code < 0) return false;
  // The range 128..191 also takes in U+0401 (code 168) and U+0451 (code 184), so these two
  // Cyrillic letters count as unreadable while codes 192..255 pass.
  return !(code <= 31 || code == 39 || code == 96 || code == 127 || (code >= 128 && code <= 191));
}

std::string make_readable(std::string_view utf8, std::string_view repl) {
  std::string out;
  out.reserve(utf8.size());
  append_readable(out, utf8, repl);
  return out;
}

// utf8 must not view out itself, since an append can move its buffer.
void append_readable(std::string& out, std::string_view utf8, std::string_view repl) {
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    // A run of readable ASCII (what char_readable says of it) goes over in one piece: a
    // log line is mostly that.
    const std::size_t run = pos;
    while (pos < utf8.size()) {
      const auto b = static_cast<unsigned char>(utf8[pos]);
      // Has to match char_readable for codes below 0x80; a change to one needs the same change in
      // the other.
      if (b < 0x20 || b >= 0x7F || b == 39 || b == 96) break;
      ++pos;
    }
    out.append(utf8.substr(run, pos - run));
    // utf8_next must not be called at the end of the text.
    if (pos == utf8.size()) break;
    const std::size_t start = pos;
    const char32_t ch = utf8_next(utf8, pos);
    // A valid but unreadable character costs one repl whatever its byte length, while broken bytes
    // get one repl each.
    if (ch != 0xFFFD && char_readable(ch))
      out.append(utf8.substr(start, pos - start));
    else
      out.append(repl);
  }
}

}  // namespace plat
