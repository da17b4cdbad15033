#include "str_utils.h"

#include <algorithm>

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

}  // namespace tally
