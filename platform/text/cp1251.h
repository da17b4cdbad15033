// Windows-1251 <-> UTF-8 at the file and wire boundaries, base64 over CP1251 bytes,
// percent-encoding of request paths and cuts of fixed-width short strings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

// UTF-8 text -> Windows-1251 bytes. Characters with no CP1251 code and broken UTF-8
// sequences become '?'.
std::string utf8_to_cp1251(std::string_view utf8);

// Windows-1251 bytes -> UTF-8 text. Every byte has a character (0x98 maps to U+0098).
std::string cp1251_to_utf8(std::string_view cp1251);

// Code of one Unicode character in CP1251, or -1 when it has none.
int cp1251_code(char32_t ch);
char32_t cp1251_char(unsigned char code);

// RFC 4648 base64 of raw bytes; decoding skips nothing: returns false on any
// character outside the alphabet or a bad length (padding may be missing).
std::string base64_encode(std::string_view bytes);
bool base64_decode(std::string_view text, std::string& bytes);

// base64 of the CP1251 bytes of a UTF-8 text, and back (false when not valid base64).
std::string base64_encode_text(std::string_view utf8);
bool base64_decode_text(std::string_view b64, std::string& utf8);

// Number of characters of a UTF-8 text (a broken byte counts as one character).
std::size_t utf8_length(std::string_view utf8);

// The first n characters of a UTF-8 text, never splitting a character: the short
// string of up to n characters. short_len is its length in bytes.
std::string short_str(std::string_view utf8, std::size_t n);
std::size_t short_len(std::string_view utf8, std::size_t n);

// Decodes one character at pos and advances pos; a broken byte gives U+FFFD and
// advances by one.
char32_t utf8_next(std::string_view s, std::size_t& pos);
void utf8_append(std::string& out, char32_t ch);

// Percent-encoding of a request path over CP1251 bytes: ASCII letters, digits and
// $ & + , / : ; = ? @ ! ' ( ) * . _ ~ [ ] { } stay; every other byte becomes %XX
// (upper-case hex).
std::string Url_Encode(std::string_view utf8);

}  // namespace plat

namespace plat {
// A character is readable unless its CP1251 code is 0..31, 39 ('), 96 (`), 127 or
// 128..191, or it has no CP1251 code at all.
bool char_readable(char32_t ch);
// Every unreadable character replaced by repl; append_readable writes the same text at
// the end of out.
std::string make_readable(std::string_view utf8, std::string_view repl);
void append_readable(std::string& out, std::string_view utf8, std::string_view repl);
}  // namespace plat
