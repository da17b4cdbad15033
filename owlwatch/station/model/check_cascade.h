// A check list whose first line ticks or unticks all the others ("Все группы", "Все
// даты", ...), as the current-parameter table and the old activity view use it, and the
// text helpers those windows share: trimming, case folding and the natural order of the
// sortable grids. Plain data, main thread only; the window mirrors it in a wxCheckListBox.
#pragma once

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
  bool Ticked(int i) const { return ticked_.at(std::size_t(i)) != 0; }

  // The click-check step for a click on item (its new state is ticked): item 0 gives its
  // state to every item; unticking any other item unticks item 0.
  void Click(int item, bool ticked);
  void TickAll() { Click(0, true); }

  // The filter list: every ticked item other than 0 adds its entry once, in item order.
  std::vector<std::string> Filter() const;

 private:
  std::vector<std::string> texts_, entries_;
  std::vector<char> ticked_;
};

// Leading and trailing blanks, tabs and line ends removed.
std::string Trim(std::string_view text);
// Latin and Cyrillic letters (UTF-8) folded to lower case; other characters kept.
std::string FoldCase(std::string_view text);

// Natural order: texts compared run by run, runs of digits as whole numbers and other
// runs without regard to case. <0, 0 or >0; 0 means equal by runs.
int NaturalCompare(std::string_view a, std::string_view b);

}  // namespace stattable
