/*
 * Supplies cells and column widths for a table with one row per parameter chosen in a cascade of
 * check lists. Rebuild stores one segment per board and a one-byte parameter number per row; Cell
 * finds the segment by binary search and reads the texts live from GROUPS and DEVS. Tick compares
 * a hash of the structure and rebuilds when it differs, so new parameter values need no rebuild.
 * The helpers at the top turn alarm codes into descriptions and split a parameter into value and
 * note.
 */
#include "stat_table_model.h"

#include <algorithm>
#include <unordered_set>

#include "map_model.h"
#include "text/cp1251.h"

namespace stattable {

// ---------------------------------------------------------------------------------
// Cell texts
// ---------------------------------------------------------------------------------

namespace {

struct Code {
  std::string_view code;
  std::string_view text;
};
// Applied from top to bottom, each to the result of the one before. An empty text removes the
// code.
constexpr Code kCodes[] = {
    {"LOF", "Потеря циклового синхросигнала"},
    {"AIS", "Прием сигнала индикации аварийного состояния"},
    {"RA", "Прием сигнала \"цикловое извещение\""},
    {"SLIP", "Регистрация проскальзывания цикла"},
    {"RemA", "Авария удаленной стороны"},
    {"SEGa", ""},
    {"LOSd", "Авария порта Е1 удаленного модема"},
    {"SEGd", "Авария удаленного регенерационного участка"},
    {"LOS", "Потеря входного сигнала"},
};

// Covers Latin and Cyrillic letters; 0xD7 and 0xF7 are the multiplication and division signs
// inside the Latin range. Digits are not letters, so they do not join a code to its surroundings.
bool IsLetter(char32_t c) {
  return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) ||
         (c >= 0x400 && c <= 0x52F);
}

// The character that ends just before pos (UTF-8), or 0 at the start.
char32_t CharBefore(std::string_view s, std::size_t pos) {
  if (pos == 0) return 0;
  // Bytes of the form 10xxxxxx continue a UTF-8 character, so the loop steps back to its first
  // byte before decoding.
  std::size_t b = pos - 1;
  while (b > 0 && (static_cast<unsigned char>(s[b]) & 0xC0) == 0x80) --b;
  return plat::utf8_next(s, b);
}

char32_t CharAt(std::string_view s, std::size_t pos) {
  if (pos >= s.size()) return 0;
  return plat::utf8_next(s, pos);
}

bool SameIgnoringCase(std::string_view s, std::size_t pos, std::string_view code) {
  if (pos + code.size() > s.size()) return false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    char a = s[pos + i], b = code[i];
    // Folds ASCII letters alone, which is enough for the codes; other bytes must match exactly.
    if (a >= 'a' && a <= 'z') a = char(a - 32);
    if (b >= 'a' && b <= 'z') b = char(b - 32);
    if (a != b) return false;
  }
  return true;
}

std::string ReplaceWord(std::string_view s, std::string_view code, std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < s.size()) {
    // The code must stand as a word: LOS is replaced in "los, 5" and "LOS1", but not in "LOSS" or
    // "LOSd".
    if (SameIgnoringCase(s, pos, code) && !IsLetter(CharBefore(s, pos)) && !IsLetter(CharAt(s, pos + code.size()))) {
      out += text;
      pos += code.size();
    } else {
      // Copying byte by byte keeps multibyte characters whole, because a match can start just at
      // an ASCII letter.
      out += s[pos++];
    }
  }
  return out;
}

bool WholeNumber(const std::string& t) {
  // Numbers of up to 18 digits fit in long long, so std::stoll in ParamCells cannot go out of
  // range.
  if (t.empty() || t.size() > 18) return false;
  return std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string getDescription(std::string_view text) {
  std::string s(text);
  for (const Code& c : kCodes) s = ReplaceWord(s, c.code, c.text);
  return s;
}

ValueNote ParamCells(int kind, const std::string& name, const std::string& value) {
  ValueNote r;
  r.value = Trim(value);
  // These three return without a note; a whole number becomes a time text for UDP kinds, and other
  // values are just trimmed.
  if (name == "AS" || name == "UAS" || name == "TV") {
    if (IsUdpKind(kind) && WholeNumber(r.value)) r.value = GetTime(std::stoll(r.value));
    return r;
  }
  std::string note = Trim(getDescription(value));
  // A note is set just when a code was replaced: "LOS" gets its description, while "42" would
  // merely repeat the value.
  if (note != r.value) r.note = std::move(note);
  return r;
}

// Rebuild looks this text up among the chosen node entries, so both must be composed in the same
// way.
std::string NodeEntry(const T3UDev& dev) { return dev.Name.str() + "-" + MakeIP(dev); }

// ---------------------------------------------------------------------------------
// Rows
// ---------------------------------------------------------------------------------

namespace {

using NameSet = std::unordered_set<std::string_view>;

// The set holds views, not copies, so the list must outlive it and stay unchanged.
NameSet SetOf(const std::vector<std::string>& list) { return NameSet(list.begin(), list.end()); }

bool GroupChosen(const TStructGr& g, const NameSet& groups) { return g.Used && groups.count(g.Name) != 0; }

}  // namespace

const std::array<const char*, StatTableModel::kCols> StatTableModel::kHeader = {
    "Группа", "IP", "Имя блока", "Плата/Порт", "Параметр", "Значение", "Примечание"};

namespace {

// A running hash of the things that decide which rows exist.
struct Hash {
  uint64_t h = 1469598103934665603ull;
  // Folds x into the running value, so the order of the calls matters as well as the values.
  void mix(uint64_t x) { h ^= x + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); }
  void text(std::string_view s) { mix(std::hash<std::string_view>{}(s)); }
  template <class T>
  void value(T v) {
    mix(uint64_t(v));
  }
};

std::string BoardCell(const TSLOTS& s, int slot) { return s.Name.str() + "[" + std::to_string(slot) + "]"; }

}  // namespace

uint64_t StatTableModel::Signature() const {
  // Everything that decides the node entries and the rows, hashed without building a
  // text: the groups and their nodes; of each node its name and address fields; of a
  // chosen node every slot's presence, board name and parameter count.
  Hash h;
  h.value(GROUPS.size());
  for (std::size_t gi = 0; gi < GROUPS.size(); ++gi) {
    const TStructGr& g = GROUPS[gi];
    h.text(g.Name);
    h.value(g.Used);
    // For a group not chosen, name and Used flag suffice, and changes inside it cause no rebuild.
    // The size test covers groups added since the last Rebuild, and the time before the first one.
    if (gi >= chosen_groups_.size() || !chosen_groups_[gi]) continue;
    h.value(g.Nodes.size());
    for (int n : g.Nodes) {
      h.value(n);
      if (n < 1 || n > DEV_MAX) continue;
      const T3UDev& d = DEVS[n];
      h.value(d.Used);
      if (!d.Used) continue;
      h.text(d.Name.str());
      h.text(d.Thr.IP.str());
      h.text(d.Thr.Pair.str());
      h.value(d.Thr.Trakt);
      h.value(d.Thr.Slot);
      h.value(d.DevType);
      // Slots of a node that is not chosen cannot give rows, so they are left out.
      if (!chosen_nodes_[std::size_t(n)]) continue;
      for (const TSLOTS& s : d.Slots) {
        h.value(s.Present);
        h.value(s.ParCount);
        h.text(s.Name.str());
      }
    }
  }
  return h.h;
}

void StatTableModel::Rebuild() {
  segments_.clear();
  params_.clear();
  for (auto& t : fixed_texts_) t.clear();
  // The texts of the first five columns are collected anew, so Widths must measure them again.
  fixed_measured_ = false;
  const NameSet groups = SetOf(cascade_.Filter(CheckCascade::kGroups));
  const NameSet nodes = SetOf(cascade_.Filter(CheckCascade::kNodes));
  const NameSet boards = SetOf(cascade_.Filter(CheckCascade::kBoards));
  chosen_groups_.assign(GROUPS.size(), 0);
  chosen_nodes_.assign(DEV_MAX + 1, 0);
  const std::vector<std::string>& param_list = cascade_.Filter(CheckCascade::kParams);
  std::unordered_map<std::string_view, int> params;
  // Maps a name to its place in the list; a repeated name keeps its first place.
  for (std::size_t i = 0; i < param_list.size(); ++i) params.emplace(param_list[i], int(i));
  std::vector<char> param_used(param_list.size(), 0);
  std::unordered_set<std::string> board_cells;

  for (std::size_t gi = 0; gi < GROUPS.size(); ++gi) {
    const TStructGr& g = GROUPS[gi];
    if (!GroupChosen(g, groups)) continue;
    chosen_groups_[gi] = 1;
    bool group_shown = false;
    for (int n : g.Nodes) {
      if (n < 1 || n > DEV_MAX || !DEVS[n].Used) continue;
      const T3UDev& d = DEVS[n];
      if (!nodes.count(NodeEntry(d))) continue;
      chosen_nodes_[std::size_t(n)] = 1;
      bool node_shown = false;
      for (int k = 1; k <= SLOT_MAX; ++k) {
        const TSLOTS& s = d.Slots[k];
        if (!s.Present || !boards.count(s.Name.str())) continue;
        // The segment starts at the present end of params_, where its rows are about to be added.
        const Segment seg{uint32_t(params_.size()), uint16_t(gi), uint16_t(n), uint8_t(k)};
        const int count = std::clamp(s.ParCount, 0, PAR_MAX);
        for (int i = 1; i <= count; ++i) {
          const TSLOT_PARAMS* p = s.Params.find(i);
          // A parameter without a record is looked up under the empty name.
          const auto it = params.find(p ? std::string_view(p->Name()) : std::string_view());
          if (it == params.end()) continue;
          param_used[std::size_t(it->second)] = 1;
          params_.push_back(uint8_t(i));
        }
        // A board without chosen parameters gets no segment. The starts therefore strictly rise,
        // as the search in SegmentOf needs: boards with 3 and 2 rows start at 0 and 3.
        if (params_.size() == seg.first) continue;
        segments_.push_back(seg);
        node_shown = group_shown = true;
        const std::string cell = BoardCell(s, k);
        // The same board and slot can occur on many nodes; one copy is enough for measuring.
        if (board_cells.insert(cell).second) fixed_texts_[3].push_back(cell);
      }
      if (node_shown) {
        fixed_texts_[1].push_back(MakeIP(d));
        fixed_texts_[2].push_back(d.Name.str());
      }
    }
    if (group_shown) fixed_texts_[0].push_back(g.Name);
  }
  for (std::size_t i = 0; i < param_list.size(); ++i)
    if (param_used[i]) fixed_texts_[4].push_back(param_list[i]);
  params_.shrink_to_fit();
  segments_.shrink_to_fit();
  // Must come last, because Signature reads the chosen flags set above.
  signature_ = Signature();
}

bool StatTableModel::Tick() {
  if (Signature() == signature_) return false;
  Rebuild();
  return true;
}

const StatTableModel::Segment* StatTableModel::SegmentOf(long row) const {
  if (row < 0 || row >= Rows()) return nullptr;
  // Finds the first segment starting after the row; the one before it holds the row. With starts 0
  // and 3, row 2 falls in the first segment and row 4 in the second.
  auto it = std::upper_bound(segments_.begin(), segments_.end(), uint32_t(row),
                             [](uint32_t r, const Segment& s) { return r < s.first; });
  if (it == segments_.begin()) return nullptr;
  return &*(it - 1);
}

std::string StatTableModel::Cell(long row, int col) const {
  const Segment* seg = SegmentOf(row);
  // The tables can change between a Rebuild and this call, so group, node and parameter are
  // checked again; what is gone shows as an empty cell.
  if (!seg || seg->group >= GROUPS.size()) return "";
  const T3UDev& d = DEVS[seg->node];
  if (!d.Used) return "";
  const TSLOTS& s = d.Slots[seg->slot];
  const int i = params_[std::size_t(row)];
  switch (col) {
    case 0: return GROUPS[seg->group].Name;
    case 1: return MakeIP(d);
    case 2: return d.Name.str();
    case 3: return BoardCell(s, seg->slot);
    default: break;
  }
  if (i > s.ParCount) return "";
  const TSLOT_PARAMS* p = s.Params.find(i);
  if (!p) return "";
  if (col == 4) return p->Name();
  if (col != 5 && col != 6) return "";
  ValueNote vn = ParamCells(d.DevType, p->Name(), p->Value);
  return col == 5 ? vn.value : vn.note;
}

std::array<int, StatTableModel::kCols> StatTableModel::Widths(const TextMeasure& measure, const TextMeasure& header,
                                                              long first, long last) {
  std::array<int, kCols> w{};
  // Columns 0 to 4 are measured once per Rebuild over their distinct texts; the two value columns
  // are measured on each call, for the given rows alone.
  if (!fixed_measured_) {
    for (std::size_t c = 0; c < fixed_texts_.size(); ++c)
      fixed_widths_[c] = std::max(TAB_ResizeCol(measure, fixed_texts_[c]), TAB_ResizeCol(header, {kHeader[c]}));
    fixed_measured_ = true;
  }
  std::copy(fixed_widths_.begin(), fixed_widths_.end(), w.begin());
  first = std::max(first, 0L);
  // With no rows, last becomes -1, the loop below adds nothing and the caption contributes the
  // width.
  last = std::min(last, Rows() - 1);
  for (int c = 5; c < kCols; ++c) {
    std::vector<std::string> column;
    for (long r = first; r <= last; ++r) column.push_back(Cell(r, c));
    w[std::size_t(c)] = std::max(TAB_ResizeCol(measure, column), TAB_ResizeCol(header, {kHeader[std::size_t(c)]}));
  }
  return w;
}

}  // namespace stattable
