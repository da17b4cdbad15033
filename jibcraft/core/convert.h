// Byte and text conversions of the module configurator (unit uConvert): IPv4 and MAC
// texts, hexadecimal digits, tolerant integer texts and bits of a byte.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace jib {

using Bytes = std::string;  // raw bytes as they go on the wire or into a file

// A text that holds only digits and signs but is no integer ("1-2", "+", a number
// beyond the 32-bit range). what() is the message shown to the user.
class ConvertError : public std::runtime_error {
 public:
  explicit ConvertError(const std::string& text);
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Longer than 6 characters, only digits and ".", exactly four non-empty parts each at
// most 255 (leading zeros allowed).
bool IsIPv4(std::string_view text);
// Four bytes of the four parts; four 0x00 bytes when IsIPv4 is false.
Bytes IPToBytes(std::string_view text);
// Four bytes as "a.b.c.d"; any other length gives "0.0.0.0".
std::string BytesToIP(std::string_view bytes);

// Hex digits in pairs, dashes skipped; any other character or other than 12 digits gives
// six 0x00 bytes.
Bytes MACToBytes(std::string_view text);
// Six bytes as "XX-XX-XX-XX-XX-XX" (upper case); any other length gives "00-00-00-00-00-00".
std::string BytesToMAC(std::string_view bytes);

// Value of a text of hex digits (either case); -1 when another character occurs or the
// value exceeds the 32-bit range. An empty text is 0.
long HexToInt(std::string_view text);
// One byte per pair of hex digits; a last single digit is dropped, a pair that is not
// hex gives 0x00.
Bytes HexPairsToBytes(std::string_view text);

// 0 for an empty text or one holding a character other than digits, "+" and "-";
// otherwise the number. Throws ConvertError for a misplaced sign or a number out of range.
int StrToIntSafe(std::string_view text);
// The same rules; false instead of a throw when the text is no integer.
bool TryStrToIntSafe(std::string_view text, int& value);
// Strict integer text (optional sign and digits); throws ConvertError otherwise.
int StrToInt(std::string_view text);

uint8_t SetBit(uint8_t value, int bit);
uint8_t ClearBit(uint8_t value, int bit);
bool BitIsSet(uint8_t value, int bit);

}  // namespace jib
