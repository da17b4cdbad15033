// String, bit, byte, counter and time helpers used all over the station and the engine.
//
// Text is UTF-8 in memory; "character" below means one Unicode character, and rules
// stated over Windows-1251 codes (readable characters, Cyrillic letters 192..255) are
// applied to the character's CP1251 code. Byte strings (the results of U_ParseArrayStr,
// UDP frames) are std::string used as plain byte containers; the bit helpers read them
// byte by byte. Positions in texts count from 1 where a helper takes a position.
//
// Everything here is a pure function of its arguments except PROG_DIR and Now() (which
// reads the injected clock, plat::default_clock()).
#pragma once

#include <concepts>
#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "clock.h"
#include "text/cp1251.h"
#include "time/tdatetime.h"

using plat::TDateTime;

// ---------------------------------------------------------------------------------
// Program folder
// ---------------------------------------------------------------------------------

// The program folder with a trailing '/': the folder named by OWLWATCH_HOME, else the
// folder of the running executable. Empty until PROG_DIR_INIT() runs (Init does it
// first thing); tests may set it directly.
extern std::string PROG_DIR;
void PROG_DIR_INIT();

// ---------------------------------------------------------------------------------
// Text helpers
// ---------------------------------------------------------------------------------

// Splits the first field off text at separator.
// - text empty: field empty.
// - text holds separator: field = the characters before the first one; text keeps
//   what follows it, minus any further separators at its start (a run counts as one).
// - text holds no separator: field empty, text unchanged.
// "a;;b" -> field "a", text "b";  "abc" -> field "", text "abc";  ";x" -> field "", text "x".
void Extract(std::string& text, char separator, std::string& field);

// text padded with fill to width characters: fill repeated (width - length) times in
// front when left is 1, behind otherwise; a text as long as width or longer is returned
// unchanged.
std::string fStrAlign(std::string_view text, int width, std::string_view fill, int left);

// Every character that is not a Latin letter, a Cyrillic letter of CP1251 codes 192..255
// (А..я), a digit, a space or "-" replaced by replacement (for file names).
std::string fStrMakePath(std::string_view text, std::string_view replacement);

// fCharReadable: false for CP1251 codes 0..31, 39 ('), 96 (`), 127, 128..191 and for
// characters without a CP1251 code.
bool fCharReadable(char32_t ch);
// Every unreadable character replaced by replacement.
std::string fStrMakeRead(std::string_view text, std::string_view replacement);

// True when an item of list equals text exactly (case-sensitive).
bool fStr_in_array(const std::vector<std::string>& list, std::string_view text);

// text between two double quotes.
std::string fAddQuotes(std::string_view text);

// path without the leading PROG_DIR when it begins with it; else unchanged.
// (Only a leading PROG_DIR is removed: a path that merely contains the folder text
// somewhere inside is not cut.)
std::string fPath_Relative(std::string_view path);
// Empty stays empty; else the absolute path (expanded against the current directory).
std::string fPath_full(std::string_view path);

// The bytes of a stream from its current position to its end.
std::string StreamToString(std::istream& in);

// Percent-encoding of a request path (CP1251 bytes; letters, digits and
// $&+,/:;=?@!'()*._~[]{} stay, everything else becomes %XX).
using plat::Url_Encode;

// ---------------------------------------------------------------------------------
// Numbers in text
// ---------------------------------------------------------------------------------

// The leading decimal integer of a text: leading blanks are skipped, an optional "-" or
// "+" is taken, then digits up to the first other character; a text without leading
// digits gives 0. A value beyond the type's range saturates at its limit (never
// overflows). "12abc" -> 12, "  -7" -> -7, "abc" -> 0, "99999999999" -> 2147483647.
int32_t fStrToIntLead(std::string_view text);
int64_t fStrToInt64Lead(std::string_view text);

// True for a dotted-quad IPv4 address text "a.b.c.d" with each part 0..255 written in
// at most three decimal digits (no sign, no blanks). Outside values must pass this
// before they reach an argv or a URL.
bool IsIPv4Text(std::string_view text);

// ---------------------------------------------------------------------------------
// Bit and byte helpers
// ---------------------------------------------------------------------------------

// count bits of the first byte b of bytes, starting at bit start (bit 0 = least
// significant): ((b << (8 - start - count)) & 255) >> (8 - count).
// Bits that do not exist give 0: empty bytes, start < 0, count < 1 or start + count > 8.
// 0xD5, start 0, count 7 -> 0x55;  start 7, count 1 -> 1.
uint8_t fGetBits(std::string_view bytes, int start, int count);
// Bit bit (0..7) of the low byte of value; 0 for a bit outside 0..7.
uint8_t fGetBit(int64_t value, int bit);
// count bits of value starting at bit start; 0 when start < 0, count < 1 or
// start + count > 64.
uint64_t fGetBits64(int start, int count, uint64_t value);
// b0 least significant ... b3 most significant.
uint32_t f_4Bytes(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3);
// Each byte as two upper-case hexadecimal digits, without separators.
std::string sBinToH(std::string_view bytes);
std::string StrBinToStrH(std::string_view bytes);
// Binary digits, most significant first, no leading zeros; 0 gives "0".
std::string DecToBin(uint64_t value);
// Value of a text of "0" and "1"; any other character (or an empty text) gives 0; a
// value beyond 64 bits saturates.
uint64_t BinToDec(std::string_view text);

// ---------------------------------------------------------------------------------
// Counters and ranges
// ---------------------------------------------------------------------------------

// Raised by fInc when a 32-bit counter would overflow.
class ECounterOverflow : public std::overflow_error {
 public:
  using std::overflow_error::overflow_error;
};

// 32-bit counters: + n (or + 1); a carry out of 32 bits raises ECounterOverflow and
// leaves the counter unchanged.
void fInc(uint32_t& counter, uint32_t n);
void fInc(uint32_t& counter);
void fInc(int32_t& counter, int32_t n);  // n >= 0
void fInc(int32_t& counter);
// 16-bit and 8-bit counters wrap (65535 -> 0, 255 -> 0) without error.
void fInc(uint16_t& counter);
void fInc(uint8_t& counter);
// + 1 stopping at 65535 (parameter ages: a value that old reads "very old", never "new").
void fIncSat(uint16_t& counter);

// value below min becomes min, then a value above max becomes max; true when the value
// had to be changed. The bounds are 64-bit; the result is stored back in value's type.
template <std::integral T>
bool fMinMax(T& value, int64_t min, int64_t max) {
  const int64_t v = static_cast<int64_t>(value);
  int64_t r = v;
  if (r < min) r = min;
  if (r > max) r = max;
  if (r == v) return false;
  value = static_cast<T>(r);
  return true;
}

// ---------------------------------------------------------------------------------
// Time helpers
// ---------------------------------------------------------------------------------

// The current local date-time of the injected clock.
TDateTime Now();
// The current time as seconds since 1970-01-01 UTC, from the injected clock.
int64_t UnixNow();

// A device time (seconds since 1970-01-01 UTC) as a local date-time for display. The
// local offset in force at that instant is applied, daylight saving included, so the
// text matches the station's wall clock.
TDateTime UnixTimeToDateTimeZ(int64_t seconds);

// How far a device clock (seconds since 1970-01-01 UTC) is from the station clock, in
// whole seconds, compared in UTC (independent of time zone and daylight saving).
int64_t DeviceClockDiffSec(int64_t device_seconds);

// Seconds as days, hours, minutes, seconds, each number followed by its letter:
// "д", "ч", "м" and the Latin "c"; all four parts always present.
// 90061 -> "1д1ч1м1c", 59 -> "0д0ч0м59c". A negative count shows as 0.
std::string GetTime(int64_t seconds);
std::string fUAStime(int64_t seconds);

// Restarts a timer: stop, then start with the new interval in ms (works with wxTimer
// and any type with Stop() and Start(int)).
template <class Timer>
void Timer_Now(Timer& timer, int interval_ms) {
  timer.Stop();
  timer.Start(interval_ms);
}

// ---------------------------------------------------------------------------------
// Font style text (settings file)
// ---------------------------------------------------------------------------------

using TFontStyles = uint8_t;
constexpr TFontStyles fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8;

// "B", "I", "U", "S" for the styles present, in this order; no style -> "".
std::string FontStylesToString(TFontStyles styles);
// The styles whose letter occurs anywhere in text, case-insensitive.
TFontStyles StringToFontStyles(std::string_view text);
