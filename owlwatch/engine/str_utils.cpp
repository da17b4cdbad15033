/*
 * Small helpers for text, numbers, bits, counters and time, which share almost no state. PROG_DIR
 * is the exception: PROG_DIR_INIT sets it and fPath_Relative cuts it off paths, so it has to be
 * set before paths are shortened. Current time comes from plat::default_clock(), and
 * DeviceClockDiffSec builds on UnixNow. Number parsing saturates at the limits of the type, while
 * the 32-bit fInc overloads throw instead.
 */
#include "str_utils.h"

#include <filesystem>
#include <iterator>
#include <limits>
#include <sstream>

#include "proc/prog_dir.h"

std::string PROG_DIR;

void PROG_DIR_INIT() {
  std::string dir = plat::program_dir("OWLWATCH_HOME").string();
  // fPath_Relative relies on this slash: without it the folder "/opt/owl" would also match
  // "/opt/owl2/x".
  if (dir.empty() || dir.back() != '/') dir.push_back('/');
  PROG_DIR = std::move(dir);
}

// ---------------------------------------------------------------------------------

void Extract(std::string& text, char separator, std::string& field) {
  // Cleared before text is looked at, so field must not be the same string as text. The last field
  // of a list stays in text, and an empty field can also mean a leading separator, so a loop must
  // look at text as well.
  field.clear();
  if (text.empty()) return;
  const std::size_t pos = text.find(separator);
  if (pos == std::string::npos) return;  // no separator: field empty, text unchanged
  field.assign(text, 0, pos);
  std::size_t rest = pos + 1;
  while (rest < text.size() && text[rest] == separator) ++rest;
  text.erase(0, rest);
}

// Width counts characters, not UTF-8 bytes. The fill is added whole once per missing character, so
// a longer fill overshoots: "ab" to width 5 with "--" gets three fills and ends up 8 long. Testing
// width <= 0 first keeps a negative width from turning into a huge unsigned one.
std::string fStrAlign(std::string_view text, int width, std::string_view fill, int left) {
  const std::size_t len = plat::utf8_length(text);
  if (width <= 0 || len >= std::size_t(width)) return std::string(text);
  std::string pad;
  for (std::size_t i = len; i < std::size_t(width); ++i) pad += fill;
  return left == 1 ? pad + std::string(text) : std::string(text) + pad;
}

std::string fStrMakePath(std::string_view text, std::string_view replacement) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    // utf8_next moves pos past the character; start lets its original bytes be copied unchanged.
    const std::size_t start = pos;
    const char32_t ch = plat::utf8_next(text, pos);
    const int code = plat::cp1251_code(ch);
    // Ё and ё have the codes 168 and 184, outside 192..255, so they are replaced, as are "/" and
    // ".".
    const bool keep = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
                      ch == ' ' || ch == '-' || (code >= 192 && code <= 255);
    if (keep)
      out.append(text.substr(start, pos - start));
    else
      out.append(replacement);
  }
  return out;
}

bool fCharReadable(char32_t ch) { return plat::char_readable(ch); }

std::string fStrMakeRead(std::string_view text, std::string_view replacement) {
  return plat::make_readable(text, replacement);
}

bool fStr_in_array(const std::vector<std::string>& list, std::string_view text) {
  for (const auto& item : list)
    if (item == text) return true;
  return false;
}

std::string fAddQuotes(std::string_view text) {
  std::string out = "\"";
  out += text;
  out += '"';
  return out;
}

std::string fPath_Relative(std::string_view path) {
  // A plain text comparison without normalising: with PROG_DIR "/opt/owl/" the path
  // "/opt/owl/maps/a" gives "maps/a", but "/opt/./owl/maps/a" stays whole.
  if (!PROG_DIR.empty() && path.substr(0, PROG_DIR.size()) == PROG_DIR)
    return std::string(path.substr(PROG_DIR.size()));
  return std::string(path);
}

std::string fPath_full(std::string_view path) {
  if (path.empty()) return {};
  std::error_code ec;
  // The overload with ec reports a failure, such as an unreadable current directory, without
  // throwing; the path then comes back as given. lexically_normal resolves "." and ".." in the
  // text alone, so the file need not exist and symbolic links are not followed.
  auto p = std::filesystem::absolute(std::filesystem::path(std::string(path)), ec);
  if (ec) return std::string(path);
  return p.lexically_normal().string();
}

std::string StreamToString(std::istream& in) {
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---------------------------------------------------------------------------------

int64_t fStrToInt64Lead(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool neg = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    neg = text[i] == '-';
    ++i;
  }
  // Accumulate as a negative number so that INT64_MIN is reachable, saturating.
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  int64_t v = 0;
  bool saturated = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (saturated) continue;
    const int d = text[i] - '0';
    // Tests v * 10 - d against the minimum before computing it; the division rounds towards zero,
    // which makes the limit exact. With v = -922337203685477580, d = 8 still passes and gives
    // INT64_MIN, while d = 9 saturates.
    if (v < (kMin + d) / 10) {
      saturated = true;
      continue;
    }
    v = v * 10 - d;
  }
  if (saturated) return neg ? kMin : std::numeric_limits<int64_t>::max();
  if (neg) return v;
  // INT64_MIN has no positive counterpart, so an unsigned "9223372036854775808" ends at the
  // maximum instead of being negated.
  return v == kMin ? std::numeric_limits<int64_t>::max() : -v;
}

int32_t fStrToIntLead(std::string_view text) {
  // The 64-bit parse has already saturated, so a digit run of any length still lands on the
  // correct 32-bit limit.
  const int64_t v = fStrToInt64Lead(text);
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

bool IsIPv4Text(std::string_view text) {
  int parts = 0;
  std::size_t i = 0;
  while (true) {
    int digits = 0, value = 0;
    // Stopping after the fourth digit keeps value below 10000 however long the run is; the check
    // after the loop then refuses it.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
      value = value * 10 + (text[i] - '0');
      ++digits;
      ++i;
    }
    if (digits == 0 || digits > 3 || value > 255) return false;
    ++parts;
    // The end counts only right after a part: "1.2.3" fails here with three parts, "1.2.3." fails
    // on the next round for want of digits, and "1.2.3.4." fails at its last dot.
    if (i == text.size()) return parts == 4;
    if (text[i] != '.' || parts == 4) return false;
    ++i;
  }
}

// ---------------------------------------------------------------------------------

uint8_t fGetBits(std::string_view bytes, int start, int count) {
  if (bytes.empty() || start < 0 || count < 1 || start + count > 8) return 0;
  const unsigned b = static_cast<unsigned char>(bytes[0]);
  // The left shift pushes the bits above the field past bit 7, where the mask drops them; the
  // right shift drops those below. 0xD5 with start 2, count 3: shifted by 3 and masked it is 0xA8,
  // and >> 5 gives 5.
  return uint8_t(((b << (8 - start - count)) & 255u) >> (8 - count));
}

uint8_t fGetBit(int64_t value, int bit) {
  if (bit < 0 || bit > 7) return 0;
  return uint8_t((uint64_t(value) >> bit) & 1u);
}

uint64_t fGetBits64(int start, int count, uint64_t value) {
  if (start < 0 || count < 1 || start + count > 64) return 0;
  const uint64_t shifted = value >> start;
  // A shift by 64 is undefined in C++, so the full width skips the mask.
  return count == 64 ? shifted : shifted & ((uint64_t(1) << count) - 1);
}

uint32_t f_4Bytes(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  // Each byte is widened first; as a promoted int, b3 << 24 could reach the sign bit.
  return uint32_t(b0) | uint32_t(b1) << 8 | uint32_t(b2) << 16 | uint32_t(b3) << 24;
}

std::string sBinToH(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    // Plain char may be signed; without the cast a byte from 0x80 up could give a negative index
    // into kHex.
    const auto b = static_cast<unsigned char>(c);
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

std::string StrBinToStrH(std::string_view bytes) { return sBinToH(bytes); }

std::string DecToBin(uint64_t value) {
  if (value == 0) return "0";
  std::string out;
  while (value) {
    out.insert(out.begin(), char('0' + (value & 1)));
    value >>= 1;
  }
  return out;
}

uint64_t BinToDec(std::string_view text) {
  uint64_t v = 0;
  bool saturated = false;
  for (char c : text) {
    if (c != '0' && c != '1') return 0;
    // With the top bit already set, the next shift would lose it. The scan still goes on after
    // saturation, so a wrong character further along gives 0. Leading zeros do not use up any of
    // the 64 bits.
    if (v > (std::numeric_limits<uint64_t>::max() >> 1)) saturated = true;
    if (!saturated) v = (v << 1) | uint64_t(c - '0');
  }
  return saturated ? std::numeric_limits<uint64_t>::max() : v;
}

// ---------------------------------------------------------------------------------

void fInc(uint32_t& counter, uint32_t n) {
  // Checked by subtraction before adding, because the sum itself would wrap and look valid.
  if (counter > std::numeric_limits<uint32_t>::max() - n) throw ECounterOverflow("32-bit counter overflow");
  counter += n;
}
void fInc(uint32_t& counter) { fInc(counter, 1u); }

void fInc(int32_t& counter, int32_t n) {
  // Must come before the next check, where subtracting a negative n from the maximum would
  // overflow.
  if (n < 0) throw std::invalid_argument("fInc: negative step");
  if (counter > std::numeric_limits<int32_t>::max() - n) throw ECounterOverflow("32-bit counter overflow");
  counter += n;
}
void fInc(int32_t& counter) { fInc(counter, 1); }

void fInc(uint16_t& counter) { counter = uint16_t(counter + 1); }
void fInc(uint8_t& counter) { counter = uint8_t(counter + 1); }

void fIncSat(uint16_t& counter) {
  if (counter != std::numeric_limits<uint16_t>::max()) ++counter;
}

// ---------------------------------------------------------------------------------

TDateTime Now() { return plat::tdt_local(plat::default_clock().now()); }

int64_t UnixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(plat::default_clock().now().time_since_epoch()).count();
}

TDateTime UnixTimeToDateTimeZ(int64_t seconds) { return plat::tdt_local_from_unix(seconds); }

int64_t DeviceClockDiffSec(int64_t device_seconds) {
  const int64_t now = UnixNow();
  // Saturate rather than overflow on absurd device values.
  if (device_seconds > 0 && now < 0 && device_seconds > std::numeric_limits<int64_t>::max() + now)
    return std::numeric_limits<int64_t>::max();
  // Only operands of opposite sign can overflow the subtraction, hence one guard for each
  // direction.
  if (device_seconds < 0 && now > 0 && device_seconds < std::numeric_limits<int64_t>::min() + now)
    return std::numeric_limits<int64_t>::max();
  const int64_t d = device_seconds - now;
  // The guards let a difference of exactly INT64_MIN through, for example a device time of
  // INT64_MIN when now is 0; it cannot be negated.
  if (d == std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::max();
  return d < 0 ? -d : d;
}

std::string GetTime(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  const int64_t days = seconds / 86400;
  const int64_t hours = seconds % 86400 / 3600;
  const int64_t minutes = seconds % 3600 / 60;
  const int64_t secs = seconds % 60;
  return std::to_string(days) + "д" + std::to_string(hours) + "ч" + std::to_string(minutes) + "м" +
         std::to_string(secs) + "c";
}

std::string fUAStime(int64_t seconds) { return GetTime(seconds); }

// ---------------------------------------------------------------------------------

std::string FontStylesToString(TFontStyles styles) {
  std::string out;
  if (styles & fsBold) out += 'B';
  if (styles & fsItalic) out += 'I';
  if (styles & fsUnderline) out += 'U';
  if (styles & fsStrikeOut) out += 'S';
  return out;
}

// Reads single letters, not words, and skips the others: "BU" is bold and underlined, but
// "Strikeout" also sets italic and underline through its "i" and "u". Texts from
// FontStylesToString give back the same styles.
TFontStyles StringToFontStyles(std::string_view text) {
  TFontStyles s = 0;
  for (char c : text) {
    switch (c) {
      case 'B': case 'b': s |= fsBold; break;
      case 'I': case 'i': s |= fsItalic; break;
      case 'U': case 'u': s |= fsUnderline; break;
      case 'S': case 's': s |= fsStrikeOut; break;
      default: break;
    }
  }
  return s;
}
