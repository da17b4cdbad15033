/*
 * Builds four linked check lists, where the ticks in one list decide what the lists to its right
 * contain. A click changes its own list, the filter lists are taken again from the ticks, and then
 * each list to the right is refilled from those filters and ticked in full. Lists are joined by
 * text and not by index, so entries that read the same are chosen together. Map data comes in
 * through the source interface, and the text helpers at the end depend on none of this.
 */
#include "check_cascade.h"

#include <algorithm>

#include "map_model.h"
#include "node_model.h"
#include "text/cp1251.h"

namespace stattable {

// ---------------------------------------------------------------------------------
// Check lists
// ---------------------------------------------------------------------------------

void CheckList::Reset(const std::string& all_text) {
  texts_.assign(1, all_text);
  entries_.assign(1, std::string());
  ticked_.assign(1, 0);
  selected_ = -1;
}

void CheckList::Add(const std::string& text, const std::string& entry) {
  texts_.push_back(text);
  entries_.push_back(entry);
  ticked_.push_back(0);
}

void CheckList::Click(int item, bool ticked) {
  if (item < 0 || item >= Count()) return;
  selected_ = item;
  ticked_[std::size_t(item)] = ticked;
  if (item == 0)
    std::fill(ticked_.begin(), ticked_.end(), char(ticked));
  else if (!ticked)
    ticked_[0] = 0;
}

void CheckList::TickOnly(const std::unordered_set<std::string>& texts) {
  for (std::size_t i = 0; i < texts_.size(); ++i) {
    ticked_[i] = i > 0 && texts.count(texts_[i]) > 0;
    if (ticked_[i]) selected_ = int(i);
  }
}

std::vector<std::string> CheckList::Filter() const {
  std::vector<std::string> out;
  // The views point into entries_, which does not change during the call, and not into out, whose
  // strings move when it grows.
  std::unordered_set<std::string_view> seen;
  for (std::size_t i = 1; i < texts_.size(); ++i)
    if (ticked_[i] && seen.insert(entries_[i]).second) out.push_back(entries_[i]);
  return out;
}

// ---------------------------------------------------------------------------------
// The map as a source
// ---------------------------------------------------------------------------------

namespace {

class MapCascadeSource : public ICascadeSource {
 public:
  std::vector<std::string> Groups() const override {
    std::vector<std::string> out;
    out.reserve(GROUPS.size());
    for (const TStructGr& g : GROUPS) out.push_back(g.Name);
    return out;
  }
  bool GroupUsed(int g) const override { return g >= 0 && std::size_t(g) < GROUPS.size() && GROUPS[std::size_t(g)].Used; }
  std::vector<int> GroupNodes(int g) const override {
    std::vector<int> out;
    if (!GroupUsed(g)) return out;
    // The node numbers are checked against 1..DEV_MAX before they index DEVS. A node standing
    // twice in the group is returned twice.
    for (int n : GROUPS[std::size_t(g)].Nodes)
      if (n >= 1 && n <= DEV_MAX && DEVS[n].Used) out.push_back(n);
    return out;
  }
  std::vector<int> Nodes() const override {
    std::vector<int> out;
    for (int n = 1; n <= DEV_MAX; ++n)
      if (DEVS[n].Used) out.push_back(n);
    return out;
  }
  // The node number is not checked here; Fill passes only numbers it got from Nodes or GroupNodes.
  std::string NodeText(int node) const override { return DEVS[node].Name.str() + "-" + MakeIP(DEVS[node]); }
  void ForEachBoard(int node, const std::function<void(int, const std::string&)>& fn) const override {
    const T3UDev& d = DEVS[node];
    for (int s = 1; s <= SLOT_MAX; ++s)
      if (d.Slots[s].Present) fn(s, d.Slots[s].Name.str());
  }
  void ForEachParam(int node, int slot, const std::function<void(const std::string&)>& fn) const override {
    const TSLOTS& s = DEVS[node].Slots[slot];
    // ParCount is held to 0..PAR_MAX whatever the slot stores, and numbers without a stored
    // parameter are skipped.
    const int count = std::clamp(s.ParCount, 0, PAR_MAX);
    for (int k = 1; k <= count; ++k)
      if (const TSLOT_PARAMS* p = s.Params.find(k)) fn(p->Name());
  }
};

// A list's texts, each once in first-seen order.
struct UniqueTexts {
  std::vector<std::string> order;
  std::unordered_set<std::string> seen;
  void add(const std::string& t) {
    if (seen.insert(t).second) order.push_back(t);
  }
};

std::unordered_set<std::string> SetOf(const std::vector<std::string>& v) { return {v.begin(), v.end()}; }

}  // namespace

const ICascadeSource& MapSource() {
  static const MapCascadeSource source;
  return source;
}

// ---------------------------------------------------------------------------------
// The cascade
// ---------------------------------------------------------------------------------

const char* const CheckCascade::kAllLines[kLevels] = {"Все группы", "Все узлы", "Все платы", "Все параметры"};

void CheckCascade::Open() {
  for (auto& f : filters_) f.clear();
  Fill(kGroups);
  Click(kGroups, 0, true);
}

void CheckCascade::Close() {
  for (auto& l : lists_) l = CheckList();
  for (auto& f : filters_) f.clear();
}

void CheckCascade::Preset(const std::array<std::vector<std::string>, kLevels>& stored) {
  Open();
  for (int l = 0; l < kLevels; ++l) {
    lists_[std::size_t(l)].TickOnly(SetOf(stored[std::size_t(l)]));
    FilterChange();
    Cascade(l);
  }
}

void CheckCascade::Click(int level, int line, bool ticked) {
  if (level < 0 || level >= kLevels) return;
  CheckList& list = lists_[std::size_t(level)];
  if (line < 0 || line >= list.Count()) return;
  list.Click(line, ticked);
  FilterChange();
  Cascade(level);
}

// Each list needs the fresh filter of the one before it, so the filters are taken again after
// every step. A click on level 1 rebuilds level 2, then level 3, and earlier choices there are
// lost.
void CheckCascade::Cascade(int level) {
  for (int next = level + 1; next < kLevels; ++next) {
    Fill(next);
    lists_[std::size_t(next)].TickAll();
    FilterChange();
  }
}

void CheckCascade::FilterChange() {
  for (std::size_t l = 0; l < lists_.size(); ++l) filters_[l] = lists_[l].Filter();
}

bool CheckCascade::Offered(const std::string& name) const {
  if (name.empty()) return false;
  return policy_.counter_params || (name != "AS" && name != "UAS" && name != "TV");
}

void CheckCascade::Fill(int level) {
  CheckList& list = lists_[std::size_t(level)];
  list.Reset(kAllLines[level]);
  if (level == kGroups) {
    const std::vector<std::string> names = src_.Groups();
    for (std::size_t g = 0; g < names.size(); ++g)
      if (policy_.unused_groups || src_.GroupUsed(int(g))) list.Add(names[g]);
    return;
  }
  if (level == kNodes) {
    // A node is listed each time it stands in a chosen group, as the tree shows it.
    const auto groups = SetOf(filters_[kGroups]);
    const std::vector<std::string> names = src_.Groups();
    for (std::size_t g = 0; g < names.size(); ++g)
      if (groups.count(names[g]))
        for (int n : src_.GroupNodes(int(g))) list.Add(src_.NodeText(n));
    return;
  }
  // Walking Nodes() visits a node once even when it is listed under several groups. Nodes with
  // equal texts are taken together.
  const auto nodes = SetOf(filters_[kNodes]);
  const auto boards = SetOf(filters_[kBoards]);
  UniqueTexts u;
  for (int n : src_.Nodes()) {
    if (!nodes.count(src_.NodeText(n))) continue;
    // A return inside this callback ends the work on one board only; the walk goes on with the
    // next slot.
    src_.ForEachBoard(n, [&](int slot, const std::string& model) {
      if (level == kBoards) {
        if (policy_.unnamed_boards || !model.empty()) u.add(model);
        return;
      }
      // Boards are chosen by model and not by slot: a ticked model adds the parameters of every
      // such board in all the chosen nodes.
      if (!boards.count(model)) return;
      src_.ForEachParam(n, slot, [&](const std::string& name) {
        if (Offered(name)) u.add(name);
      });
    });
  }
  for (const std::string& t : u.order) list.Add(t);
}

std::string CheckCascade::FilterText() const {
  std::string t = "Фильтр: ";
  for (std::size_t l = 0; l < filters_.size(); ++l) {
    t += " " + std::to_string(l + 1) + ":";
    for (const std::string& e : filters_[l]) t += " " + e;
  }
  return t;
}

// ---------------------------------------------------------------------------------
// Text helpers
// ---------------------------------------------------------------------------------

std::string Trim(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  // The kept text is the half-open range [b, e). When everything is blank, b reaches e and the
  // result is empty.
  std::size_t b = 0, e = text.size();
  while (b < e && blank(text[b])) ++b;
  while (e > b && blank(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

namespace {
char32_t Fold(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 32;
  // Capital А to Я lie 0x20 below their small letters, so Ж 0x416 becomes ж 0x436. Ё lies outside
  // that block and needs its own line.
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

// Each pass compares one run from both texts and moves past it. "Плата 2" comes before "Плата 10"
// because the text runs are equal and 2 has fewer digits than 10. "a07" and "a7" give 0 although
// the texts differ.
int NaturalCompare(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool da = IsDigit(a[i]), db = IsDigit(b[j]);
    if (da && db) {
      // Whole numbers of any length: leading zeros skipped, then length, then digits.
      std::size_t ei = i, ej = j;
      while (ei < a.size() && IsDigit(a[ei])) ++ei;
      while (ej < b.size() && IsDigit(b[ej])) ++ej;
      // The last digit is always kept, so "000" compares as "0" and not as an empty number.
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
    // Digits are single ASCII bytes, so cutting at them never splits a Cyrillic letter.
    const std::string fa = FoldCase(a.substr(i, ei - i)), fb = FoldCase(b.substr(j, ej - j));
    if (fa != fb) {
      const std::size_t n = std::min(fa.size(), fb.size());
      // The order is that of the UTF-8 bytes, which follows the character codes, so ё sorts after
      // я.
      if (const int c = fa.compare(0, n, fb, 0, n); c != 0) return c < 0 ? -1 : 1;
      return fa.size() < fb.size() ? -1 : 1;
    }
    i = ei;
    j = ej;
  }
  // All shared runs were equal, so the text with something left over comes later: "DK" before
  // "DK1".
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace stattable
