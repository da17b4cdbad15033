/*
 * Splits text into fields, looks a text up in a list and classifies encodings. CutField shortens
 * its input, so repeated calls walk along a line; combine merges text_coding verdicts, with Ascii
 * as the neutral value.
 */
#include "str_utils.h"

#include <algorithm>
#include <cstdint>

#include "text/cp1251.h"

namespace tally {

void CutField(std::string_view& text, char sep, std::string_view& field) {
  const auto pos = text.find(sep);
  if (pos == std::string_view::npos) {
    field = text;
    text = {};
    return;
  }
  field = text.substr(0, pos);
  text.remove_prefix(pos + 1);
}

void CutField(std::string& text, char sep, std::string& field) {
  std::string_view rest(text), f;
  CutField(rest, sep, f);
  // rest and f point into text's own buffer, so both parts are copied out before either argument
  // is overwritten.
  std::string new_field(f);
  std::string new_text(rest);
  field = std::move(new_field);
  text = std::move(new_text);
}

bool fInList(const std::vector<std::string>& list, std::string_view text) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& item) { return item == text; });
}

TextCoding text_coding(std::string_view text) {
  bool wide = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t at = pos;
    const char32_t ch = plat::utf8_next(text, pos);
    // The genuine U+FFFD is three bytes long in UTF-8, so it would leave pos at at + 3.
    if (ch == 0xFFFD && pos == at + 1) return TextCoding::Other;  // a broken sequence, not the character itself
    wide = wide || ch >= 0x80;
  }
  return wide ? TextCoding::Utf8 : TextCoding::Ascii;
}

TextCoding combine(TextCoding a, TextCoding b) {
  if (a == TextCoding::Other || b == TextCoding::Other) return TextCoding::Other;
  if (a == TextCoding::Utf8 || b == TextCoding::Utf8) return TextCoding::Utf8;
  return TextCoding::Ascii;
}

}  // namespace tally
