#include "convert.h"

#include <array>
#include <limits>

namespace jib {

ConvertError::ConvertError(const std::string& text)
    : std::runtime_error("'" + text + "' не является целым числом"), text_(text) {}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parts of a dotted text; false unless exactly four non-empty parts of value <= 255.
bool split_ipv4(std::string_view text, std::array<uint8_t, 4>& out) {
  if (text.size() <= 6) return false;
  int part = 0;
  unsigned value = 0;
  bool has_digit = false;
  for (char c : text) {
    if (c == '.') {
      if (!has_digit || part >= 3) return false;
      out[std::size_t(part++)] = uint8_t(value);
      value = 0;
      has_digit = false;
    } else if (is_digit(c)) {
      value = value * 10 + unsigned(c - '0');
      if (value > 255) return false;
      has_digit = true;
    } else {
      return false;
    }
  }
  if (!has_digit || part != 3) return false;
  out[3] = uint8_t(value);
  return true;
}

}  // namespace

bool IsIPv4(std::string_view text) {
  std::array<uint8_t, 4> b{};
  return split_ipv4(text, b);
}

Bytes IPToBytes(std::string_view text) {
  std::array<uint8_t, 4> b{};
  if (!split_ipv4(text, b)) return Bytes(4, '\0');
  return Bytes(reinterpret_cast<const char*>(b.data()), 4);
}

std::string BytesToIP(std::string_view bytes) {
  if (bytes.size() != 4) return "0.0.0.0";
  std::string out;
  for (std::size_t i = 0; i < 4; ++i) {
    if (i) out += '.';
    out += std::to_string(unsigned(uint8_t(bytes[i])));
  }
  return out;
}

Bytes MACToBytes(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c == '-') continue;
    if (hex_value(c) < 0) return Bytes(6, '\0');
    digits += c;
  }
  if (digits.size() != 12) return Bytes(6, '\0');
  return HexPairsToBytes(digits);
}

std::string BytesToMAC(std::string_view bytes) {
  if (bytes.size() != 6) return "00-00-00-00-00-00";
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < 6; ++i) {
    if (i) out += '-';
    const auto b = uint8_t(bytes[i]);
    out += hex[b >> 4];
    out += hex[b & 0x0F];
  }
  return out;
}

long HexToInt(std::string_view text) {
  long long value = 0;
  for (char c : text) {
    const int v = hex_value(c);
    if (v < 0) return -1;
    value = value * 16 + v;
    if (value > std::numeric_limits<int32_t>::max()) return -1;
  }
  return long(value);
}

Bytes HexPairsToBytes(std::string_view text) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    const long v = HexToInt(text.substr(i, 2));
    out += char(v < 0 ? 0 : v);
  }
  return out;
}

int StrToInt(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size()) throw ConvertError(std::string(text));
  long long value = 0;
  for (; i < text.size(); ++i) {
    if (!is_digit(text[i])) throw ConvertError(std::string(text));
    value = value * 10 + (text[i] - '0');
    if (value > 2147483648LL) throw ConvertError(std::string(text));
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min())
    throw ConvertError(std::string(text));
  return int(value);
}

int StrToIntSafe(std::string_view text) {
  if (text.empty()) return 0;
  for (char c : text)
    if (!is_digit(c) && c != '+' && c != '-') return 0;
  return StrToInt(text);
}

bool TryStrToIntSafe(std::string_view text, int& value) {
  try {
    value = StrToIntSafe(text);
    return true;
  } catch (const ConvertError&) {
    return false;
  }
}

uint8_t SetBit(uint8_t value, int bit) { return bit >= 0 && bit < 8 ? uint8_t(value | (1u << bit)) : value; }
uint8_t ClearBit(uint8_t value, int bit) { return bit >= 0 && bit < 8 ? uint8_t(value & ~(1u << bit)) : value; }
bool BitIsSet(uint8_t value, int bit) { return bit >= 0 && bit < 8 && (value >> bit) & 1u; }

}  // namespace jib
