#include "str_utils.h"

#include <algorithm>
#include <cstdint>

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
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    wide = true;
    std::size_t len;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return TextCoding::Other;
    }
    if (i + len > n) return TextCoding::Other;
    for (std::size_t k = 1; k < len; ++k) {
      const auto d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) return TextCoding::Other;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are no UTF-8.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return TextCoding::Other;
    i += len;
  }
  return wide ? TextCoding::Utf8 : TextCoding::Ascii;
}

TextCoding combine(TextCoding a, TextCoding b) {
  if (a == TextCoding::Other || b == TextCoding::Other) return TextCoding::Other;
  if (a == TextCoding::Utf8 || b == TextCoding::Utf8) return TextCoding::Utf8;
  return TextCoding::Ascii;
}

}  // namespace tally
