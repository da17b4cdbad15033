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

// True when text equals an item of list exactly.
bool fInList(const std::vector<std::string>& list, std::string_view text);

}  // namespace tally
