// The four cascading check lists of the statistics filter and of the current-parameter
// table: groups -> nodes of the chosen groups -> board models present in the chosen
// nodes -> parameter names of those boards. Line 0 of each list is its "all" line
// ("Все группы", "Все узлы", "Все платы", "Все параметры"); a change in one list
// rebuilds the lists to its right with everything checked. The working lists (the
// checked texts from line 1 on, each once) are what the filter passes.
//
// Texts of the lines: group name; node: name "-" node address text (the form of
// CFG_FILTER_IP); board: the model name as the node reports it; parameter: the
// parameter's name. "AS", "UAS" and "TV" are never offered as parameters.
//
// The model reads the map through IFilterSource (MapFilterSource reads GROUPS and DEVS),
// so tests drive it with a table of their own. Main thread only; the model holds copies
// of the texts, never pointers into the map.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

// What the cascade reads from the map.
class IFilterSource {
 public:
  virtual ~IFilterSource() = default;
  // Names of the groups in table order.
  virtual std::vector<std::string> Groups() const = 0;
  // Node numbers of group g's used nodes in tree order.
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

// IFilterSource over the loaded map (GROUPS, DEVS).
class MapFilterSource : public IFilterSource {
 public:
  std::vector<std::string> Groups() const override;
  std::vector<int> GroupNodes(int g) const override;
  std::vector<int> Nodes() const override;
  std::string NodeText(int node) const override;
  void ForEachBoard(int node, const std::function<void(int, const std::string&)>& fn) const override;
  void ForEachParam(int node, int slot, const std::function<void(const std::string&)>& fn) const override;
};

// One check list: its lines (line 0 the "all" line), their checks and the selected line.
struct FilterCheckList {
  std::vector<std::string> Lines;
  std::vector<bool> Checked;
  int Selected = -1;  // -1: none
  void Reset(const std::string& all_line);
  void Add(const std::string& text);
};

class FilterCascade {
 public:
  enum Level { kGroups = 0, kNodes = 1, kBoards = 2, kParams = 3 };
  static constexpr int kLevels = 4;
  static const char* const kAllLines[kLevels];

  explicit FilterCascade(const IFilterSource& src) : src_(src) {}

  // Every group listed and everything checked (ADD_ALL_GR).
  void Reset();
  // Reset, then for each list left to right: only the lines whose text is in the stored
  // list are checked (the last of them selected), and the lists to the right follow.
  // Stored texts no longer on the map are dropped.
  void Preset(const std::array<std::vector<std::string>, kLevels>& stored);
  // The user set the check of a line (which becomes the selected line): line 0 gives
  // its state to every line; unchecking another line unchecks line 0; the lists to the
  // right are rebuilt with everything checked.
  void SetCheck(Level level, int line, bool checked);

  const FilterCheckList& List(Level level) const { return lists_[level]; }
  // The checked texts of a list from line 1 on, each once (FILTER_WORK).
  const std::vector<std::string>& Work(Level level) const { return work_[level]; }
  std::array<std::vector<std::string>, kLevels> WorkLists() const { return work_; }

 private:
  void ClickCheck(Level level);
  void Rebuild(Level level);  // fills the list level from the working list left of it
  void FilterChange();
  const IFilterSource& src_;
  std::array<FilterCheckList, kLevels> lists_;
  std::array<std::vector<std::string>, kLevels> work_;
};
