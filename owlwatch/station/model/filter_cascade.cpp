/*
 * Carries a check made in one of four lists into the lists to its right. A change enters through
 * SetCheck, Reset or Preset, and ClickCheck spreads it: Rebuild refills the next list from the
 * working texts of the lists before it, then ClickCheck calls itself for that list. FilterChange
 * copies the checks into the working lists, so it has to run before a rebuild reads them and again
 * after the last list is checked. Matching goes by text, not by number, so nodes with equal texts
 * are chosen together.
 */
#include "filter_cascade.h"

#include <unordered_set>

#include "map_model.h"
#include "node_model.h"

const char* const FilterCascade::kAllLines[kLevels] = {"Все группы", "Все узлы", "Все платы", "Все параметры"};

// ---------------------------------------------------------------------------------
// The map as a source
// ---------------------------------------------------------------------------------

std::vector<std::string> MapFilterSource::Groups() const {
  // Unused groups are listed too, because Rebuild passes a name's position in this list to
  // GroupNodes as the group index.
  std::vector<std::string> out;
  out.reserve(GROUPS.size());
  for (const TStructGr& g : GROUPS) out.push_back(g.Name);
  return out;
}

std::vector<int> MapFilterSource::GroupNodes(int g) const {
  std::vector<int> out;
  if (g < 0 || std::size_t(g) >= GROUPS.size() || !GROUPS[std::size_t(g)].Used) return out;
  for (int n : GROUPS[std::size_t(g)].Nodes)
    if (n >= 1 && n <= DEV_MAX && DEVS[n].Used) out.push_back(n);
  return out;
}

std::vector<int> MapFilterSource::Nodes() const {
  std::vector<int> out;
  for (int n = 1; n <= DEV_MAX; ++n)
    if (DEVS[n].Used) out.push_back(n);
  return out;
}

std::string MapFilterSource::NodeText(int node) const { return DEVS[node].Name + "-" + MakeIP(DEVS[node]); }

void MapFilterSource::ForEachBoard(int node, const std::function<void(int, const std::string&)>& fn) const {
  const T3UDev& d = DEVS[node];
  for (int s = 1; s <= SLOT_MAX; ++s)
    if (d.Slots[s].Present) fn(s, d.Slots[s].Name.str());
}

void MapFilterSource::ForEachParam(int node, int slot, const std::function<void(const std::string&)>& fn) const {
  const TSLOTS& s = DEVS[node].Slots[slot];
  // Clamped so that the loop stays within 1..PAR_MAX: a count of -1 gives no names, one above
  // PAR_MAX gives PAR_MAX names.
  const int count = s.ParCount < 0 ? 0 : (s.ParCount > PAR_MAX ? PAR_MAX : s.ParCount);
  for (int k = 1; k <= count; ++k) fn(s.Params[k].Name());
}

// ---------------------------------------------------------------------------------
// Check lists
// ---------------------------------------------------------------------------------

void FilterCheckList::Reset(const std::string& all_line) {
  Lines.assign(1, all_line);
  Checked.assign(1, false);
  Selected = -1;
}

void FilterCheckList::Add(const std::string& text) {
  Lines.push_back(text);
  Checked.push_back(false);
}

namespace {

// A list's texts and a fast membership test, each text once in first-seen order.
struct UniqueTexts {
  std::vector<std::string> order;
  std::unordered_set<std::string> seen;
  void add(const std::string& t) {
    // insert reports true only for a text not seen before, so A, B, A leaves A, B.
    if (seen.insert(t).second) order.push_back(t);
  }
};

std::unordered_set<std::string> as_set(const std::vector<std::string>& v) { return {v.begin(), v.end()}; }

bool offered_param(const std::string& name) { return !name.empty() && name != "AS" && name != "UAS" && name != "TV"; }

}  // namespace

// ---------------------------------------------------------------------------------
// The cascade
// ---------------------------------------------------------------------------------

void FilterCascade::FilterChange() {
  for (int l = 0; l < kLevels; ++l) {
    UniqueTexts u;
    const FilterCheckList& list = lists_[std::size_t(l)];
    for (std::size_t i = 1; i < list.Lines.size(); ++i)
      if (list.Checked[i]) u.add(list.Lines[i]);
    work_[std::size_t(l)] = std::move(u.order);
  }
}

void FilterCascade::Rebuild(Level level) {
  FilterCheckList& list = lists_[level];
  // Emptied before FilterChange runs, so this list's old checks drop out of its working list while
  // the lists to its left are brought up to date.
  list.Reset(kAllLines[level]);
  FilterChange();
  UniqueTexts u;
  switch (level) {
    case kGroups: {
      // Added directly rather than through u, so two groups of one name give two lines, and
      // checking either brings in the nodes of both.
      for (const std::string& g : src_.Groups()) list.Add(g);
      return;
    }
    case kNodes: {
      // Lines are node lines of the chosen groups; a node text is listed each time it
      // stands in a chosen group, as the tree shows it.
      const auto groups = as_set(work_[kGroups]);
      const std::vector<std::string> names = src_.Groups();
      for (std::size_t g = 0; g < names.size(); ++g)
        if (groups.count(names[g]))
          for (int n : src_.GroupNodes(int(g))) list.Add(src_.NodeText(n));
      return;
    }
    case kBoards: {
      const auto nodes = as_set(work_[kNodes]);
      for (int n : src_.Nodes())
        if (nodes.count(src_.NodeText(n)))
          src_.ForEachBoard(n, [&](int, const std::string& model) {
            if (!model.empty()) u.add(model);
          });
      break;
    }
    case kParams: {
      const auto nodes = as_set(work_[kNodes]);
      const auto boards = as_set(work_[kBoards]);
      for (int n : src_.Nodes()) {
        if (!nodes.count(src_.NodeText(n))) continue;
        src_.ForEachBoard(n, [&](int slot, const std::string& model) {
          if (!boards.count(model)) return;
          src_.ForEachParam(n, slot, [&](const std::string& name) {
            if (offered_param(name)) u.add(name);
          });
        });
      }
      break;
    }
  }
  for (const std::string& t : u.order) list.Add(t);
}

void FilterCascade::ClickCheck(Level level) {
  FilterCheckList& list = lists_[level];
  const int s = list.Selected < 0 ? 0 : list.Selected;
  if (s > 0 && std::size_t(s) < list.Checked.size() && !list.Checked[std::size_t(s)]) list.Checked[0] = false;
  if (s == 0)
    for (std::size_t i = 1; i < list.Checked.size(); ++i) list.Checked[i] = list.Checked[0];
  if (level + 1 < kLevels) {
    const Level next = Level(level + 1);
    Rebuild(next);
    lists_[next].Checked[0] = true;
    lists_[next].Selected = 0;
    ClickCheck(next);
  }
  FilterChange();
}

void FilterCascade::Reset() {
  Rebuild(kGroups);
  lists_[kGroups].Checked[0] = true;
  lists_[kGroups].Selected = 0;
  ClickCheck(kGroups);
}

void FilterCascade::Preset(const std::array<std::vector<std::string>, kLevels>& stored) {
  Reset();
  for (int l = 0; l < kLevels; ++l) {
    FilterCheckList& list = lists_[std::size_t(l)];
    const auto wanted = as_set(stored[std::size_t(l)]);
    for (std::size_t i = 0; i < list.Lines.size(); ++i) {
      list.Checked[i] = i > 0 && wanted.count(list.Lines[i]) > 0;
      if (list.Checked[i]) list.Selected = int(i);
    }
    // Refills the lists to the right before the loop reaches them, so stored nodes are matched
    // only against nodes of the restored groups.
    ClickCheck(Level(l));
  }
}

void FilterCascade::SetCheck(Level level, int line, bool checked) {
  FilterCheckList& list = lists_[level];
  if (line < 0 || std::size_t(line) >= list.Lines.size()) return;
  list.Checked[std::size_t(line)] = checked;
  list.Selected = line;
  ClickCheck(level);
}
