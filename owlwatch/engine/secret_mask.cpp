#include "secret_mask.h"

namespace {

// One form of a quote and of the key's introduction.
struct Form {
  std::string_view key;    // the key with its quotes and the separator up to the opening quote
  std::string_view quote;  // how a quote is written
  std::string_view escape; // how a backslash is written
};

constexpr Form kForms[] = {
    {"\"password\":\"", "\"", "\\"},
    {"%22password%22:%22", "%22", "%5C"},
    {"%22password%22%3A%22", "%22", "%5C"},
};

// End of the value that starts at pos: the first quote not escaped by a backslash;
// npos when the text ends first.
std::size_t ValueEnd(std::string_view s, std::size_t pos, const Form& f) {
  while (pos < s.size()) {
    if (s.compare(pos, f.escape.size(), f.escape) == 0) {
      pos += f.escape.size();
      // the escaped character (a quote is skipped whole)
      if (s.compare(pos, f.quote.size(), f.quote) == 0)
        pos += f.quote.size();
      else if (pos < s.size())
        ++pos;
      continue;
    }
    if (s.compare(pos, f.quote.size(), f.quote) == 0) return pos;
    ++pos;
  }
  return std::string_view::npos;
}

}  // namespace

std::string MaskSecrets(std::string_view text) {
  if (text.find("password") == std::string_view::npos) return std::string(text);
  std::string out(text);
  for (const Form& f : kForms) {
    std::size_t from = 0;
    for (;;) {
      const std::size_t k = out.find(f.key, from);
      if (k == std::string::npos) break;
      const std::size_t start = k + f.key.size();
      std::size_t end = ValueEnd(out, start, f);
      if (end == std::string_view::npos) end = out.size();
      out.replace(start, end - start, "***");
      from = start + 3;
    }
  }
  return out;
}
