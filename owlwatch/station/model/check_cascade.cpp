#include "check_cascade.h"

#include <algorithm>

#include "text/cp1251.h"

namespace stattable {

void CheckList::Reset(const std::string& all_text) {
  texts_.assign(1, all_text);
  entries_.assign(1, std::string());
  ticked_.assign(1, 0);
}

void CheckList::Add(const std::string& text, const std::string& entry) {
  texts_.push_back(text);
  entries_.push_back(entry);
  ticked_.push_back(0);
}

void CheckList::Click(int item, bool ticked) {
  if (item < 0 || item >= Count()) return;
  ticked_[std::size_t(item)] = ticked;
  if (item == 0)
    std::fill(ticked_.begin(), ticked_.end(), char(ticked));
  else if (!ticked)
    ticked_[0] = 0;
}

std::vector<std::string> CheckList::Filter() const {
  std::vector<std::string> out;
  std::unordered_set<std::string_view> seen;
  for (std::size_t i = 1; i < texts_.size(); ++i)
    if (ticked_[i] && seen.insert(entries_[i]).second) out.push_back(entries_[i]);
  return out;
}

std::string Trim(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  std::size_t b = 0, e = text.size();
  while (b < e && blank(text[b])) ++b;
  while (e > b && blank(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

namespace {
char32_t Fold(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if (c == 0x401) return 0x451;
  return c;
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

std::string FoldCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) plat::utf8_append(out, Fold(plat::utf8_next(text, pos)));
  return out;
}

int NaturalCompare(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool da = IsDigit(a[i]), db = IsDigit(b[j]);
    if (da && db) {
      // Whole numbers of any length: leading zeros skipped, then length, then digits.
      std::size_t ei = i, ej = j;
      while (ei < a.size() && IsDigit(a[ei])) ++ei;
      while (ej < b.size() && IsDigit(b[ej])) ++ej;
      std::size_t zi = i, zj = j;
      while (zi + 1 < ei && a[zi] == '0') ++zi;
      while (zj + 1 < ej && b[zj] == '0') ++zj;
      const std::string_view na = a.substr(zi, ei - zi), nb = b.substr(zj, ej - zj);
      if (na.size() != nb.size()) return na.size() < nb.size() ? -1 : 1;
      if (const int c = na.compare(nb); c != 0) return c < 0 ? -1 : 1;
      i = ei;
      j = ej;
      continue;
    }
    if (da != db) return da ? -1 : 1;  // a number before text
    std::size_t ei = i, ej = j;
    while (ei < a.size() && !IsDigit(a[ei])) ++ei;
    while (ej < b.size() && !IsDigit(b[ej])) ++ej;
    const std::string fa = FoldCase(a.substr(i, ei - i)), fb = FoldCase(b.substr(j, ej - j));
    if (fa != fb) {
      const std::size_t n = std::min(fa.size(), fb.size());
      if (const int c = fa.compare(0, n, fb, 0, n); c != 0) return c < 0 ? -1 : 1;
      return fa.size() < fb.size() ? -1 : 1;
    }
    i = ei;
    j = ej;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace stattable
