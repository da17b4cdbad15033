// The current-parameter table without a window: the E1 code expander, the value and note
// cells, the four cascading check lists and the rows they choose, the tick's rebuild rule
// and the column fitting.
#include <gtest/gtest.h>

#include "board_fill.h"
#include "fixture.h"
#include "stat_table_model.h"

using namespace stattable;

TEST(StatDescription, CodesExpandOnlyAsWholeWords) {
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      {"LOS LOF", "Потеря входного сигнала Потеря циклового синхросигнала"},
      {"LOSd", "Авария порта Е1 удаленного модема"},  // the longer code, not LOS + "d"
      {"los", "Потеря входного сигнала"},            // any case
      {"AIS,RA", "Прием сигнала индикации аварийного состояния,Прием сигнала \"цикловое извещение\""},
      {"SEGa SLIP", " Регистрация проскальзывания цикла"},  // SEGa is removed
      {"RemA SEGd", "Авария удаленной стороны Авария удаленного регенерационного участка"},
      {"CLOSED", "CLOSED"},                  // LOS inside a word stays
      {"TRANSFER", "TRANSFER"},              // RA inside a word stays
      {"RAM", "RAM"},
      {"LOSа", "LOSа"},                      // bounded by a Cyrillic letter: a word too
      {"[LOS]", "[Потеря входного сигнала]"},
      {"LOS1", "Потеря входного сигнала1"},  // digits are not letters
      {"Норма", "Норма"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(getDescription(c.in), c.out) << c.in;
}

TEST(StatDescription, ValueAndNoteCells) {
  // An alarm value: trimmed, with its expansion as the note.
  ValueNote v = ParamCells(NK_3U, "Аварии", "  LOS LOF ");
  EXPECT_EQ(v.value, "LOS LOF");
  EXPECT_EQ(v.note, "Потеря входного сигнала Потеря циклового синхросигнала");
  // Nothing to expand: no note.
  v = ParamCells(NK_3U, "Напряжение", " 48.1 ");
  EXPECT_EQ(v.value, "48.1");
  EXPECT_EQ(v.note, "");
  // Seconds of the UDP kinds as time, never a note.
  for (int kind : {NK_2U, NK_1U, NK_UPS, NK_TP}) {
    for (const char* name : {"AS", "UAS", "TV"}) {
      v = ParamCells(kind, name, " 90061 ");
      EXPECT_EQ(v.value, "1д1ч1м1c") << kind << name;
      EXPECT_EQ(v.note, "");
    }
  }
  EXPECT_EQ(ParamCells(NK_2U, "UAS", " 12.5 ").value, "12.5");  // not a whole number: text
  EXPECT_EQ(ParamCells(NK_2U, "UAS", "LOS").note, "");
  v = ParamCells(NK_3U, "AS", " 90061 ");  // other kinds: the trimmed value
  EXPECT_EQ(v.value, "90061");
  EXPECT_EQ(v.note, "");
}

namespace {

struct FixedMeasure : TextMeasure {
  int TextWidth(const std::string& t) const override { return int(plat::utf8_length(t)) * 7; }
};

class StatTableTest : public MapTest {
 protected:
  void SetUp() override {
    MapTest::SetUp();
    AddArea("A");
    g1 = Group_Add("Г1", 16, 16, "");
    a = AddNode("Шасси", NK_3U, "10.0.0.1");
    b = AddNode("Блок", NK_2U, "10.0.0.2");
    g2 = Group_Add("Г2", 16, 60, "");
    c = AddNode("Другой", NK_3U, "10.0.0.3");
    FillBoard(a, 1, "DK-01", {"LOS", "BER"});
    FillBoard(a, 2, "JL-08", {"Порт", "Скорость"});
    FillBoard(b, 3, "ПВ", {"UAS", "Напряжение"});
    FillBoard(c, 1, "DK-01", {"LOS", "BER"});
    FillBoard(c, 5, "WG-04", {"Напряжение"});
    DEVS[a].Slots[1].Params[1].Value = " LOS ";
  }
  std::vector<std::string> Texts(const CheckList& l) {
    std::vector<std::string> v;
    for (int i = 0; i < l.Count(); ++i) v.push_back(l.Text(i));
    return v;
  }
  std::vector<std::string> Row(const StatTableModel& m, long r) {
    std::vector<std::string> v;
    for (int col = 0; col < StatTableModel::kCols; ++col) v.push_back(m.Cell(r, col));
    return v;
  }
  int g1 = -1, g2 = -1, a = 0, b = 0, c = 0;
};

}  // namespace

TEST_F(StatTableTest, OpeningTicksEverythingAndListsEveryParameter) {
  StatTableModel m;
  m.cascade().Open();
  const CheckCascade& k = m.cascade();
  EXPECT_EQ(Texts(k.List(0)), (std::vector<std::string>{"Все группы", "Г1", "Г2"}));
  EXPECT_EQ(Texts(k.List(1)),
            (std::vector<std::string>{"Все узлы", "Шасси-10.0.0.1", "Блок-10.0.0.2/0-A", "Другой-10.0.0.3"}));
  EXPECT_EQ(Texts(k.List(2)), (std::vector<std::string>{"Все платы", "DK-01", "JL-08", "ПВ", "WG-04"}));
  EXPECT_EQ(Texts(k.List(3)),
            (std::vector<std::string>{"Все параметры", "LOS", "BER", "Порт", "Скорость", "UAS", "Напряжение"}));
  for (int box = 0; box < 4; ++box)
    for (int i = 0; i < k.List(box).Count(); ++i) EXPECT_TRUE(k.List(box).Ticked(i)) << box << ":" << i;
  m.Rebuild();
  ASSERT_EQ(m.Rows(), 9);
  EXPECT_EQ(Row(m, 0), (std::vector<std::string>{"Г1", "10.0.0.1", "Шасси", "DK-01[1]", "LOS", "LOS",
                                                 "Потеря входного сигнала"}));
  EXPECT_EQ(Row(m, 4), (std::vector<std::string>{"Г1", "10.0.0.2/0-A", "Блок", "ПВ[3]", "UAS", "v0", ""}));
  EXPECT_EQ(Row(m, 8), (std::vector<std::string>{"Г2", "10.0.0.3", "Другой", "WG-04[5]", "Напряжение", "v0", ""}));
  EXPECT_EQ(m.Cell(9, 0), "");
  EXPECT_EQ(m.Cell(0, 7), "");
  EXPECT_EQ(k.FilterText().rfind("Фильтр:  1: Г1 Г2 2: Шасси-10.0.0.1", 0), 0u);
}

TEST_F(StatTableTest, UntickingANodeCascadesAndDropsItsRows) {
  StatTableModel m;
  CheckCascade& k = m.cascade();
  k.Open();
  m.Rebuild();
  k.Click(CheckCascade::kNodes, 3, false);  // "Другой"
  EXPECT_FALSE(k.List(1).Ticked(0));
  EXPECT_EQ(Texts(k.List(2)), (std::vector<std::string>{"Все платы", "DK-01", "JL-08", "ПВ"}));
  EXPECT_EQ(Texts(k.List(3)),
            (std::vector<std::string>{"Все параметры", "LOS", "BER", "Порт", "Скорость", "UAS", "Напряжение"}));
  m.Rebuild();
  EXPECT_EQ(m.Rows(), 6);
  for (long r = 0; r < m.Rows(); ++r) EXPECT_NE(m.Cell(r, 2), "Другой");

  // Unticking every group: the lower boxes keep their "all" lines.
  k.Click(CheckCascade::kGroups, 0, false);
  for (int box = 1; box < 4; ++box) EXPECT_EQ(k.List(box).Count(), 1) << box;
  m.Rebuild();
  EXPECT_EQ(m.Rows(), 0);
}

TEST_F(StatTableTest, AllLineTicksEveryItemAgain) {
  CheckCascade k(CascadePolicy::ParameterTable());
  k.Open();
  k.Click(CheckCascade::kBoards, 1, false);
  k.Click(CheckCascade::kBoards, 3, false);
  EXPECT_FALSE(k.List(2).Ticked(0));
  EXPECT_EQ(k.Filter(2), (std::vector<std::string>{"JL-08", "WG-04"}));
  // Ticking each unticked item again leaves "Все платы" unticked ...
  k.Click(CheckCascade::kBoards, 1, true);
  EXPECT_FALSE(k.List(2).Ticked(0));
  // ... ticking it ticks them all.
  k.Click(CheckCascade::kBoards, 0, true);
  for (int i = 0; i < k.List(2).Count(); ++i) EXPECT_TRUE(k.List(2).Ticked(i));
  EXPECT_EQ(k.Filter(2).size(), 4u);
}

TEST_F(StatTableTest, ParameterChoiceKeepsOnlyThoseRows) {
  StatTableModel m;
  CheckCascade& k = m.cascade();
  k.Open();
  k.Click(CheckCascade::kParams, 0, false);
  k.Click(CheckCascade::kParams, 6, true);  // "Напряжение"
  m.Rebuild();
  ASSERT_EQ(m.Rows(), 2);
  EXPECT_EQ(m.Cell(0, 3), "ПВ[3]");
  EXPECT_EQ(m.Cell(1, 3), "WG-04[5]");
}

TEST_F(StatTableTest, TickRebuildsOnlyWhenTheMapUnderTheChoiceChanges) {
  StatTableModel m;
  m.cascade().Open();
  m.Rebuild();
  EXPECT_FALSE(m.Tick());
  DEVS[a].Slots[1].Params[1].Value = "AIS";  // a value: read afresh, no rebuild
  EXPECT_FALSE(m.Tick());
  EXPECT_EQ(m.Cell(0, 6), "Прием сигнала индикации аварийного состояния");
  DEVS[a].Slots[2].Present = false;  // a board goes: its rows go
  EXPECT_TRUE(m.Tick());
  EXPECT_EQ(m.Rows(), 7);
  DEVS[a].Slots[2].Present = true;
  EXPECT_TRUE(m.Tick());
  EXPECT_EQ(m.Rows(), 9);
  // A node that goes leaves no row that reads a stale record.
  DEVS[c].Used = false;
  EXPECT_EQ(m.Cell(8, 2), "");
  EXPECT_TRUE(m.Tick());
  EXPECT_EQ(m.Rows(), 6);
}

TEST_F(StatTableTest, ColumnsFitTheirWidestTextPlusTen) {
  StatTableModel m;
  m.cascade().Open();
  m.Rebuild();
  FixedMeasure fm;
  const auto w = m.Widths(fm, 0, m.Rows() - 1);
  EXPECT_EQ(w[0], 6 * 7 + 10);   // "Группа"
  EXPECT_EQ(w[1], 12 * 7 + 10);  // "10.0.0.2/0-A"
  EXPECT_EQ(w[4], 10 * 7 + 10);  // "Напряжение"
  EXPECT_EQ(w[6], 23 * 7 + 10);  // "Потеря входного сигнала"
  // Only the rows in view decide the value and note columns.
  const auto w2 = m.Widths(fm, 4, 4);
  EXPECT_EQ(w2[6], 10 * 7 + 10);  // "Примечание"
  EXPECT_EQ(w2[4], w[4]);
}

TEST(StatFilter, MembershipIsExactAndCaseSensitive) {
  EXPECT_FALSE(fStr_in_array({"ABC"}, "abc"));
  EXPECT_TRUE(fStr_in_array({"x", "abc"}, "abc"));
  EXPECT_FALSE(fStr_in_array({}, ""));
  EXPECT_FALSE(fStr_in_array({"abc"}, "ab"));
}
