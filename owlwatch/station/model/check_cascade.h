// Check lists whose first line ticks or unticks all the others ("Все группы", "Все
// даты", ...), the one cascade of four such lists (groups -> nodes of the chosen groups
// -> board models present in the chosen nodes -> parameter names of those boards) that
// the statistics filter dialog and the current-parameter table share, and the text
// helpers those windows use: trimming, case folding and the natural order of the
// sortable grids.
//
// The two windows differ only in what the cascade offers, given as a CascadePolicy:
// the statistics filter lists every group entry, never offers a board without a model
// name nor the counters "AS", "UAS" and "TV"; the table lists the groups in use and
// offers every board and parameter. Everything else is common: line 0 of each list is
// its "all" line ("Все группы", "Все узлы", "Все платы", "Все параметры"); node lines
// read name "-" node address text (the form of CFG_FILTER_IP); a change in one list
// rebuilds the lists to its right with everything ticked; the filter lists (the ticked
// entries from line 1 on, each once) are what the windows pass on.
//
// The cascade reads the map through ICascadeSource (MapSource() reads GROUPS and DEVS),
// so tests drive it with a table of their own. Plain data, main thread only; the
// cascade holds copies of the texts, never pointers into the map, and a reference to
// its source, which must outlive it. A window mirrors each list in a wxCheckListBox.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace stattable {

class CheckList {
 public:
  // Item 0 is the "all" line (its entry is empty); every other item shows text and
  // stands for entry (the group's name, a node's entry, ...).
  void Reset(const std::string& all_text);
  void Add(const std::string& text, const std::string& entry);
  void Add(const std::string& text) { Add(text, text); }

  int Count() const { return int(texts_.size()); }
  const std::string& Text(int i) const { return texts_.at(std::size_t(i)); }
  const std::vector<std::string>& Texts() const { return texts_; }
  bool Ticked(int i) const { return ticked_.at(std::size_t(i)) != 0; }
  // The line last clicked, -1 when none.
  int Selected() const { return selected_; }

  // The click-check step for a click on item (its new state is ticked; it becomes the
  // selected line): item 0 gives its state to every item; unticking any other item
  // unticks item 0.
  void Click(int item, bool ticked);
  void TickAll() { Click(0, true); }
  // Ticks exactly the items other than 0 whose text is in texts (the last of them
  // selected, the selection kept when there is none), without the click-check step.
  void TickOnly(const std::unordered_set<std::string>& texts);

  // The filter list: every ticked item other than 0 adds its entry once, in item order.
  std::vector<std::string> Filter() const;

 private:
  std::vector<std::string> texts_, entries_;
  std::vector<char> ticked_;
  int selected_ = -1;
};

// What the cascade reads from the map.
class ICascadeSource {
 public:
  virtual ~ICascadeSource() = default;
  // Names of the groups in table order.
  virtual std::vector<std::string> Groups() const = 0;
  // Whether group g is in use (the table lists only those).
  virtual bool GroupUsed(int) const { return true; }
  // Node numbers of group g's used nodes in tree order (none for a group not in use).
  virtual std::vector<int> GroupNodes(int g) const = 0;
  // Every used node in node number order.
  virtual std::vector<int> Nodes() const = 0;
  // The line text of a node: name "-" node address text.
  virtual std::string NodeText(int node) const = 0;
  // Present boards of a node: fn(slot, model name), slots in order.
  virtual void ForEachBoard(int node, const std::function<void(int slot, const std::string& model)>& fn) const = 0;
  // Parameter names 1..ParCount of a node's slot: fn(name).
  virtual void ForEachParam(int node, int slot, const std::function<void(const std::string& name)>& fn) const = 0;
};

// The loaded map (GROUPS, DEVS) as a source; one instance for the program.
const ICascadeSource& MapSource();

// What a window's cascade offers.
struct CascadePolicy {
  bool unused_groups = false;        // list group entries not in use too
  bool unnamed_boards = true;        // list a present board whose model name is empty
  bool counter_params = true;        // offer the counters "AS", "UAS" and "TV"
  static CascadePolicy StatisticsFilter() { return {true, false, false}; }
  static CascadePolicy ParameterTable() { return {}; }
};

class CheckCascade {
 public:
  enum Level { kGroups = 0, kNodes = 1, kBoards = 2, kParams = 3 };
  static constexpr int kLevels = 4;
  static const char* const kAllLines[kLevels];

  explicit CheckCascade(CascadePolicy policy, const ICascadeSource& src = MapSource())
      : policy_(policy), src_(src) {}

  // ADD_ALL_GR: every group listed, all ticked, the cascade run to the parameters.
  void Open();
  // Open, then for each list left to right: only the lines whose text is in the stored
  // list are ticked (the last of them selected), and the lists to the right follow.
  // Stored texts no longer on the map are dropped.
  void Preset(const std::array<std::vector<std::string>, kLevels>& stored);
  // Click_Check for a click on line of list level (ticked = its new state): the list's
  // own step, then the lists to the right rebuilt with everything ticked.
  void Click(int level, int line, bool ticked);
  // Empties the lists (the window closes).
  void Close();

  const CheckList& List(int level) const { return lists_.at(std::size_t(level)); }
  // The ticked entries of a list from line 1 on, each once (the window's filter list).
  const std::vector<std::string>& Filter(int level) const { return filters_.at(std::size_t(level)); }
  const std::array<std::vector<std::string>, kLevels>& Filters() const { return filters_; }
  // The text of the table's hidden filter label: "Фильтр: " then " n:" and " entry" per list.
  std::string FilterText() const;

 private:
  void Cascade(int level);  // rebuilds and ticks the lists right of level
  void Fill(int level);     // the list rebuilt from the filter lists before it
  void FilterChange();
  bool Offered(const std::string& param) const;

  CascadePolicy policy_;
  const ICascadeSource& src_;
  std::array<CheckList, kLevels> lists_;
  std::array<std::vector<std::string>, kLevels> filters_;
};

// Leading and trailing blanks, tabs and line ends removed.
std::string Trim(std::string_view text);
// Latin and Cyrillic letters (UTF-8) folded to lower case; other characters kept.
std::string FoldCase(std::string_view text);

// Natural order: texts compared run by run, runs of digits as whole numbers and other
// runs without regard to case. <0, 0 or >0; 0 means equal by runs.
int NaturalCompare(std::string_view a, std::string_view b);

}  // namespace stattable
