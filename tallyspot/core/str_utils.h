// String helpers of the journal viewer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tally {

// Takes the next field off the front of text. With a separator in text, field becomes
// the part before its first occurrence and text the part after it; two separators in a
// row give an empty field, so every field keeps its column. Without a separator, field
// becomes the whole text and text becomes empty.
void CutField(std::string& text, char sep, std::string& field);
void CutField(std::string_view& text, char sep, std::string_view& field);

// How a text is encoded: only ASCII bytes, valid UTF-8 with other characters, or
// anything else (taken for CP1251, the journals' own encoding).
enum class TextCoding { Ascii, Utf8, Other };
TextCoding text_coding(std::string_view text);
// The coding of several texts together: Utf8 only when none is Other and one is Utf8.
TextCoding combine(TextCoding a, TextCoding b);

// True when text equals an item of list exactly.
bool fInList(const std::vector<std::string>& list, std::string_view text);

}  // namespace tally
