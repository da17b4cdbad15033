// The cascading check lists of the statistics filter over a small table of groups,
// nodes, boards and parameters.
#include <gtest/gtest.h>

#include <map>

#include "filter_cascade.h"

namespace {

// In-memory source for the cascade. Boards hang on nodes and groups refer to nodes by number, so a
// number in a group must also be a key of nodes: at() throws for an unknown one. Nodes() follows
// the map and yields ascending numbers, which the expected lists rely on.
struct FakeSource : IFilterSource {
  struct Board {
    int slot;
    std::string model;
    std::vector<std::string> params;
  };
  struct Node {
    std::string text;
    std::vector<Board> boards;
  };
  // A vector of pairs keeps the groups in the order written. A map keyed by name would put "Север"
  // before "Центр" and break the expected lines.
  std::vector<std::pair<std::string, std::vector<int>>> groups;
  std::map<int, Node> nodes;

  std::vector<std::string> Groups() const override {
    std::vector<std::string> v;
    for (const auto& g : groups) v.push_back(g.first);
    return v;
  }
  std::vector<int> GroupNodes(int g) const override { return groups[std::size_t(g)].second; }
  std::vector<int> Nodes() const override {
    std::vector<int> v;
    for (const auto& [n, _] : nodes) v.push_back(n);
    return v;
  }
  std::string NodeText(int n) const override { return nodes.at(n).text; }
  void ForEachBoard(int n, const std::function<void(int, const std::string&)>& fn) const override {
    for (const Board& b : nodes.at(n).boards) fn(b.slot, b.model);
  }
  void ForEachParam(int n, int slot, const std::function<void(const std::string&)>& fn) const override {
    for (const Board& b : nodes.at(n).boards)
      if (b.slot == slot)
        for (const auto& p : b.params) fn(p);
  }
};

// The data overlaps on purpose: "FW-12" sits on nodes 1 and 2, and "U вх" on all three nodes, so
// repeats must be merged. "AS", "UAS", "TV" and the empty name are there to be left out of the
// parameter list.
FakeSource Sample() {
  FakeSource s;
  s.groups = {{"Центр", {1, 2}}, {"Север", {3}}};
  s.nodes[1] = {"Шасси-10.0.0.1", {{1, "FW-12", {"U вх", "AS", "I"}}, {2, "ES-08", {"Порт 1", "UAS"}}}};
  s.nodes[2] = {"Блок-10.0.0.2/1-A", {{1, "FW-12", {"U вх", "", "TV"}}}};
  s.nodes[3] = {"Другой-10.0.0.3", {{4, "DK-01", {"Ошибки", "U вх"}}}};
  return s;
}

using L = FilterCascade;
// Lines includes the leading "all" line, whereas Work returns just the checked entries without it.
std::vector<std::string> Lines(const FilterCascade& c, L::Level l) { return c.List(l).Lines; }
std::vector<std::string> V(std::initializer_list<const char*> l) { return {l.begin(), l.end()}; }

}  // namespace

TEST(FilterCascade, AllGroupsChecksEverythingAndNeverOffersCounters) {
  FakeSource src = Sample();
  FilterCascade c(src);
  c.Reset();
  EXPECT_EQ(Lines(c, L::kGroups), V({"Все группы", "Центр", "Север"}));
  EXPECT_EQ(Lines(c, L::kNodes), V({"Все узлы", "Шасси-10.0.0.1", "Блок-10.0.0.2/1-A", "Другой-10.0.0.3"}));
  EXPECT_EQ(Lines(c, L::kBoards), V({"Все платы", "FW-12", "ES-08", "DK-01"}));
  // Parameters stand in order of first appearance. Node 1 gives "U вх", "I" and "Порт 1", node 2
  // adds nothing new, and node 3 adds "Ошибки"; its own "U вх" is already listed.
  EXPECT_EQ(Lines(c, L::kParams), V({"Все параметры", "U вх", "I", "Порт 1", "Ошибки"}));
  for (int l = 0; l < L::kLevels; ++l)
    for (bool b : c.List(L::Level(l)).Checked) EXPECT_TRUE(b);
  EXPECT_EQ(c.Work(L::kGroups), V({"Центр", "Север"}));
  EXPECT_EQ(c.Work(L::kParams), V({"U вх", "I", "Порт 1", "Ошибки"}));
}

TEST(FilterCascade, UncheckingAGroupDropsItsNodesAndWhatFollows) {
  FakeSource src = Sample();
  FilterCascade c(src);
  c.Reset();
  c.SetCheck(L::kGroups, 1, false);  // Центр
  EXPECT_FALSE(c.List(L::kGroups).Checked[0]);
  EXPECT_TRUE(c.List(L::kGroups).Checked[2]);
  EXPECT_EQ(Lines(c, L::kNodes), V({"Все узлы", "Другой-10.0.0.3"}));
  EXPECT_EQ(Lines(c, L::kBoards), V({"Все платы", "DK-01"}));
  // "U вх" now comes after "Ошибки": with nodes 1 and 2 gone, its first appearance is on node 3,
  // where it is second.
  EXPECT_EQ(c.Work(L::kParams), V({"Ошибки", "U вх"}));

  // Unchecking a board keeps the others' parameters; "all" off gives nothing.
  c.SetCheck(L::kGroups, 0, true);
  c.SetCheck(L::kBoards, 1, false);  // FW-12
  EXPECT_EQ(c.Work(L::kBoards), V({"ES-08", "DK-01"}));
  EXPECT_EQ(Lines(c, L::kParams), V({"Все параметры", "Порт 1", "Ошибки", "U вх"}));
  c.SetCheck(L::kNodes, 0, false);
  EXPECT_TRUE(c.Work(L::kNodes).empty());
  // A level with nothing above it still keeps its "all" line; only its entries disappear.
  EXPECT_EQ(Lines(c, L::kBoards), V({"Все платы"}));
  EXPECT_TRUE(c.Work(L::kParams).empty());
}

TEST(FilterCascade, PresetTakesStoredListsAndDropsWhatIsGone) {
  FakeSource src = Sample();
  FilterCascade c(src);
  // A stored node whose address changed is no longer found.
  c.Preset({V({"Центр"}), V({"Шасси-10.0.0.1", "Блок-10.0.0.9/1-A"}), V({"FW-12"}), V({"I", "Порт 1"})});
  EXPECT_EQ(c.Work(L::kGroups), V({"Центр"}));
  EXPECT_FALSE(c.List(L::kGroups).Checked[0]);
  EXPECT_EQ(c.Work(L::kNodes), V({"Шасси-10.0.0.1"}));
  // The list offers both boards of the one node found, although just "FW-12" was stored. Stored
  // names decide the checks, and the level above decides the lines.
  EXPECT_EQ(Lines(c, L::kBoards), V({"Все платы", "FW-12", "ES-08"}));
  EXPECT_EQ(c.Work(L::kBoards), V({"FW-12"}));
  EXPECT_EQ(Lines(c, L::kParams), V({"Все параметры", "U вх", "I"}));
  EXPECT_EQ(c.Work(L::kParams), V({"I"}));  // "Порт 1" is on a board not chosen

  // Empty stored lists choose nothing.
  c.Preset({});
  // An empty stored list means no choice at this level and is not read as "all".
  for (int l = 0; l < L::kLevels; ++l) EXPECT_TRUE(c.Work(L::Level(l)).empty()) << l;
}
