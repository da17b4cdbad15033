// The one cascade of four check lists over a small table of groups, nodes, boards and
// parameters, with the statistics filter's policy and the table's.
#include <gtest/gtest.h>

#include <map>

#include "check_cascade.h"

namespace {

using stattable::CascadePolicy;
using stattable::CheckCascade;

// In-memory source behind the cascades. A group is known by its position in the vector, while a
// node is known by its map key, so Nodes() comes out in ascending node number whatever the
// insertion order.
struct FakeSource : stattable::ICascadeSource {
  struct Board {
    int slot;
    std::string model;
    std::vector<std::string> params;
  };
  struct Node {
    std::string text;
    std::vector<Board> boards;
  };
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
  // at() throws std::out_of_range for an unknown node number, so a number listed in a group but
  // absent from the map fails the test loudly instead of yielding a blank line.
  std::string NodeText(int n) const override { return nodes.at(n).text; }
  void ForEachBoard(int n, const std::function<void(int, const std::string&)>& fn) const override {
    for (const Board& b : nodes.at(n).boards) fn(b.slot, b.model);
  }
  // Slots are matched by value, not by position in the vector: node 3 has its sole board in slot
  // 4. A slot with no board makes no callback.
  void ForEachParam(int n, int slot, const std::function<void(const std::string&)>& fn) const override {
    for (const Board& b : nodes.at(n).boards)
      if (b.slot == slot)
        for (const auto& p : b.params) fn(p);
  }
};

// The data holds one example per rule. "U вх" sits on boards of three nodes to show merging, FW-12
// repeats across nodes 1 and 2, node 2 carries an empty parameter name, and "AS", "UAS" and "TV"
// are names the statistics filter leaves out.
FakeSource Sample() {
  FakeSource s;
  s.groups = {{"Центр", {1, 2}}, {"Север", {3}}};
  s.nodes[1] = {"Шасси-10.0.0.1", {{1, "FW-12", {"U вх", "AS", "I"}}, {2, "ES-08", {"Порт 1", "UAS"}}}};
  s.nodes[2] = {"Блок-10.0.0.2/1-A", {{1, "FW-12", {"U вх", "", "TV"}}}};
  s.nodes[3] = {"Другой-10.0.0.3", {{4, "DK-01", {"Ошибки", "U вх"}}}};
  return s;
}

using L = CheckCascade;
// Texts include the "all" line at row 0, unlike Filter(), which returns the ticked entries without
// it. Real entries therefore start at row 1 in Click and Ticked.
std::vector<std::string> Lines(const CheckCascade& c, int l) { return c.List(l).Texts(); }
// The iterators point to const char*, which cannot convert to std::string, so the braces pick the
// vector's range constructor and each literal becomes one element.
std::vector<std::string> V(std::initializer_list<const char*> l) { return {l.begin(), l.end()}; }

}  // namespace

TEST(StatisticsFilterCascade, AllGroupsChecksEverythingAndNeverOffersCounters) {
  FakeSource src = Sample();
  CheckCascade c(CascadePolicy::StatisticsFilter(), src);
  c.Open();
  EXPECT_EQ(Lines(c, L::kGroups), V({"Все группы", "Центр", "Север"}));
  EXPECT_EQ(Lines(c, L::kNodes), V({"Все узлы", "Шасси-10.0.0.1", "Блок-10.0.0.2/1-A", "Другой-10.0.0.3"}));
  EXPECT_EQ(Lines(c, L::kBoards), V({"Все платы", "FW-12", "ES-08", "DK-01"}));
  EXPECT_EQ(Lines(c, L::kParams), V({"Все параметры", "U вх", "I", "Порт 1", "Ошибки"}));
  for (int l = 0; l < L::kLevels; ++l)
    for (int i = 0; i < c.List(l).Count(); ++i) EXPECT_TRUE(c.List(l).Ticked(i));
  EXPECT_EQ(c.Filter(L::kGroups), V({"Центр", "Север"}));
  EXPECT_EQ(c.Filter(L::kParams), V({"U вх", "I", "Порт 1", "Ошибки"}));
}

TEST(StatisticsFilterCascade, UncheckingAGroupDropsItsNodesAndWhatFollows) {
  FakeSource src = Sample();
  CheckCascade c(CascadePolicy::StatisticsFilter(), src);
  c.Open();
  c.Click(L::kGroups, 1, false);  // Центр
  // Row 0 loses its tick as soon as one entry is off, while row 2, the other group, keeps its own.
  EXPECT_FALSE(c.List(L::kGroups).Ticked(0));
  EXPECT_TRUE(c.List(L::kGroups).Ticked(2));
  EXPECT_EQ(Lines(c, L::kNodes), V({"Все узлы", "Другой-10.0.0.3"}));
  EXPECT_EQ(Lines(c, L::kBoards), V({"Все платы", "DK-01"}));
  // Order follows first appearance among the chosen boards. With nodes 1 and 2 gone, DK-01 is read
  // first, so "Ошибки" now precedes "U вх".
  EXPECT_EQ(c.Filter(L::kParams), V({"Ошибки", "U вх"}));

  // Unchecking a board keeps the others' parameters; "all" off gives nothing.
  c.Click(L::kGroups, 0, true);
  c.Click(L::kBoards, 1, false);  // FW-12
  EXPECT_EQ(c.Filter(L::kBoards), V({"ES-08", "DK-01"}));
  // "I" goes because FW-12 alone carried it. "U вх" survives through DK-01, but moves to the end,
  // behind the ES-08 parameter.
  EXPECT_EQ(Lines(c, L::kParams), V({"Все параметры", "Порт 1", "Ошибки", "U вх"}));
  c.Click(L::kNodes, 0, false);
  EXPECT_TRUE(c.Filter(L::kNodes).empty());
  EXPECT_EQ(Lines(c, L::kBoards), V({"Все платы"}));
  EXPECT_TRUE(c.Filter(L::kParams).empty());
}

TEST(StatisticsFilterCascade, PresetTakesStoredListsAndDropsWhatIsGone) {
  FakeSource src = Sample();
  CheckCascade c(CascadePolicy::StatisticsFilter(), src);
  // A stored node whose address changed is no longer found.
  c.Preset({V({"Центр"}), V({"Шасси-10.0.0.1", "Блок-10.0.0.9/1-A"}), V({"FW-12"}), V({"I", "Порт 1"})});
  EXPECT_EQ(c.Filter(L::kGroups), V({"Центр"}));
  EXPECT_FALSE(c.List(L::kGroups).Ticked(0));
  EXPECT_EQ(c.Filter(L::kNodes), V({"Шасси-10.0.0.1"}));
  // A board stays on offer when its node is chosen, even if the stored list leaves it unticked:
  // ES-08 is listed here but absent from the filter below.
  EXPECT_EQ(Lines(c, L::kBoards), V({"Все платы", "FW-12", "ES-08"}));
  EXPECT_EQ(c.Filter(L::kBoards), V({"FW-12"}));
  EXPECT_EQ(Lines(c, L::kParams), V({"Все параметры", "U вх", "I"}));
  EXPECT_EQ(c.Filter(L::kParams), V({"I"}));  // "Порт 1" is on a board not chosen

  // Empty stored lists choose nothing.
  c.Preset({});
  for (int l = 0; l < L::kLevels; ++l) EXPECT_TRUE(c.Filter(l).empty()) << l;
}

// What each window's cascade offers from the same map: the table lists only groups in
// use and offers unnamed boards and the counters; the statistics filter does neither.
TEST(CheckCascadePolicy, TableAndStatisticsFilterOfferDifferentLines) {
  // Index 2 is the group pushed after Sample() has filled in the first two. FakeSource itself does
  // not override this method, so the other tests run on the interface's default.
  struct Source : FakeSource {
    bool GroupUsed(int g) const override { return g != 2; }
  } src;
  // Assigns just the FakeSource part, which fills the groups and nodes while src keeps its
  // GroupUsed override.
  static_cast<FakeSource&>(src) = Sample();
  src.groups.push_back({"Пустая", {}});
  src.nodes[3].boards.push_back({5, "", {"Q"}});

  CheckCascade filter(CascadePolicy::StatisticsFilter(), src);
  filter.Open();
  EXPECT_EQ(Lines(filter, L::kGroups), V({"Все группы", "Центр", "Север", "Пустая"}));
  EXPECT_EQ(Lines(filter, L::kBoards), V({"Все платы", "FW-12", "ES-08", "DK-01"}));
  EXPECT_EQ(Lines(filter, L::kParams), V({"Все параметры", "U вх", "I", "Порт 1", "Ошибки"}));

  CheckCascade table(CascadePolicy::ParameterTable(), src);
  table.Open();
  EXPECT_EQ(Lines(table, L::kGroups), V({"Все группы", "Центр", "Север"}));
  EXPECT_EQ(Lines(table, L::kBoards), V({"Все платы", "FW-12", "ES-08", "DK-01", ""}));
  // The empty parameter name of node 2 is skipped here too. Accepting unnamed boards, seen in "Q"
  // from the board without a model, does not extend to unnamed parameters.
  EXPECT_EQ(Lines(table, L::kParams), V({"Все параметры", "U вх", "AS", "I", "Порт 1", "UAS", "TV", "Ошибки", "Q"}));
  // rfind with position 0 can match at the start alone, so this is a prefix test; the text after
  // "2: " is left open.
  EXPECT_EQ(table.FilterText().rfind("Фильтр:  1: Центр Север 2: ", 0), 0u);

  // Both close to empty lists.
  table.Close();
  // A count of 0 means that even the "all" line is gone, unlike a list with nothing chosen, which
  // keeps that line.
  for (int l = 0; l < L::kLevels; ++l) EXPECT_EQ(table.List(l).Count(), 0) << l;
}
