// The board displays of the node window: for each board kind a node record filled by
// the board's decoder (or by hand where the decoder needs a long exchange) and the grid
// cells the display gives.
#include <gtest/gtest.h>

#include "board_catalogue.h"
#include "board_display.h"
#include "decoders_ethernet.h"
#include "cfg_globals.h"
#include "mib_dict.h"
#include "reg_list.h"
#include "str_utils.h"

namespace {

// Seven pixels per character.
struct FixedMeasure : TextMeasure {
  // Counts characters by skipping UTF-8 continuation bytes (10xxxxxx), so a nine-character text
  // with six Cyrillic letters measures 63 and not 105.
  int TextWidth(const std::string& t) const override {
    int chars = 0;
    for (unsigned char c : t) chars += (c & 0xC0) != 0x80;
    return 7 * chars;
  }
};

class BoardDisplayTest : public ::testing::Test {
 protected:
  // The dictionary and the decoder table are needed by Board() and Feed(). The regenerator list is
  // global, so it is emptied both before and after a test.
  void SetUp() override {
    MIBs_INIT();
    RegisterBoardDecoders();
    REG_LST.clear();
    d = T3UDev{};
    d.Used = true;
    d.DevType = NK_3U;
    d.Thr.IP = "127.0.0.2";
  }
  void TearDown() override { REG_LST.clear(); }

  // A board of a kind in a slot with its dictionary (every parameter polled, none read).
  TSLOTS& Board(int slot, TBrdKind kind, int variant = 1) {
    TSLOTS& s = d.Slots[slot];
    // The kind must be set before MIB_ADD_TO_SLOT, which gets only the node and the slot number
    // and has to find the kind in the record.
    s.BrdKind = kind;
    s.Present = true;
    s.Variant = uint16_t(variant);
    s.Name = SLOT_GET_BRDNAME(kind);
    MIB_ADD_TO_SLOT(d, 1, slot, true);
    return s;
  }
  // One answered value through the board catalogue.
  void Feed(int slot, const std::string& oid, const std::string& value) {
    // The call needs a change list, but it is dropped: the tests judge the result by the grid.
    TChangeList changes{};
    SLOT_GETINF_ALL(1, d, slot, changes, false, "OK", value, oid);
  }
  // A value set by hand, fresh.
  void Put(int slot, int i, const std::string& value, int mark = 0) {
    // Goes past the decoder, so the value must already be in the form the display expects. Age 0
    // marks it as fresh; tests that set 10 afterwards get the stale text instead.
    TSLOT_PARAMS& p = d.Slots[slot].Params[i];
    p.Value = value;
    p.Age = 0;
    p.Mark = uint8_t(mark);
  }
  BoardGrid Show(int slot) {
    // A new grid for each call, so no cell of an earlier display can pass for a new one.
    BoardGrid g;
    SLOT_Show_BOARD(1, d, slot, g, &measure);
    return g;
  }
  std::vector<std::string> RowOf(const BoardGrid& g, int row, int cols = BOARD_GRID_COLS) {
    std::vector<std::string> v;
    for (int c = 0; c < cols; ++c) v.push_back(g.Cell(c, row));
    return v;
  }

  T3UDev d;
  FixedMeasure measure;
};

using V = std::vector<std::string>;

TEST_F(BoardDisplayTest, EmptyOrUnknownBoardListsItsAlarms) {
  TSLOTS& s = d.Slots[4];
  s.Present = true;
  BoardGrid g = Show(4);
  EXPECT_EQ(g.Cell(1, 0), "Нет аварий");
  // The text takes row 0 and one empty row follows it.
  EXPECT_EQ(g.rows, 2);

  s.AlrLevel = 1;
  d.Alarms.push_back({0, 4, "Напряжение отсутствует", 1, ".4.4.11.0"});
  // The second field is the slot, so this alarm of slot 5 must not show up in slot 4.
  d.Alarms.push_back({0, 5, "Чужая", 1, ""});
  d.Alarms.push_back({0, 4, "LOS", 1, ""});
  g = Show(4);
  EXPECT_EQ(g.Column(1), (V{"Аварии:", "Напряжение отсутствует", "LOS"}));
  // The heading, two alarms and the trailing empty row.
  EXPECT_EQ(g.rows, 4);
  // The image follows the alarm level: level 1 gives 3 here, and the next test gets 2 for level 2
  // and 1 without an alarm.
  EXPECT_EQ(g.image, 3);

  s.BrdKind = 31;  // beyond the table: the same display
  EXPECT_EQ(Show(4).Cell(1, 0), "Аварии:");
}

TEST_F(BoardDisplayTest, AlertLabelAndTabImage) {
  TSLOTS& s = Board(2, BRD_VQ48);
  EXPECT_EQ(Show(2).alert, "Посл. авария: Нет");
  EXPECT_EQ(Show(2).image, 1);
  s.LastAlarm = "Перезагрузка";
  s.LastAlarmTime = 45000.5;  // 15.03.2023 12:00:00
  s.AlrLevel = 2;
  const BoardGrid g = Show(2);
  EXPECT_EQ(g.alert, "Посл. авария: 15.03.2023 12:00:00 Перезагрузка");
  EXPECT_EQ(g.image, 2);
}

TEST_F(BoardDisplayTest, GenericListShowsSensorNamesAsCommentsAndStaleValues) {
  TSLOTS& s = Board(6, BRD_TB04);
  Put(6, 1, "Норма");
  s.Params[1].SetComment("Дверь");
  s.Params[2].SetComment("Пожар");  // never read
  const BoardGrid g = Show(6);
  EXPECT_EQ(RowOf(g, 0, 4), (V{"", "Параметр", "Значение", "Комментарий"}));
  EXPECT_EQ(RowOf(g, 1, 4), (V{"", "Датчик[1]", "Норма ", "Дверь"}));
  // The comment is set, but a sensor that was never read shows a dash in its place.
  EXPECT_EQ(RowOf(g, 2, 4), (V{"", "Датчик[2]", "Не обновлено", "-"}));
  EXPECT_EQ(g.rows, 6);  // header, four sensors, one empty row
}

TEST_F(BoardDisplayTest, PowerBoardsShowTheirRating) {
  // The rating depends on kind and variant together: variant 1 is 30 W on one board and 40 W on
  // the other, and an unknown variant gives dashes.
  struct Case {
    TBrdKind kind;
    int variant;
    const char* rating;
  } cases[] = {{BRD_VQ48, 1, "30 Вт"}, {BRD_VQ48, 2, "40 Вт"}, {BRD_VQ220, 1, "40 Вт"},
               {BRD_VQ220, 2, "30 Вт"}, {BRD_VQ220, 3, "---"}};
  for (const Case& c : cases) {
    Board(2, c.kind, c.variant);
    // The raw value is in tenths of a volt, so 482 is shown as 48.2.
    Feed(2, ".6.0", "482");
    const BoardGrid g = Show(2);
    EXPECT_EQ(RowOf(g, 1, 3), (V{"", "Исполнение", c.rating})) << c.kind << "/" << c.variant;
    EXPECT_EQ(RowOf(g, 3, 3), (V{"", "U Вых.", "48.2 В"}));
    EXPECT_EQ(g.Cell(2, 2), "Не обновлено");
  }
  Board(9, BRD_ZC220, 2);
  EXPECT_EQ(RowOf(Show(9), 1, 4), (V{"", "Исполнение", "100 Вт", ""}));
}

TEST_F(BoardDisplayTest, YM01AlarmRowsVanishWhenAllIsWell) {
  Board(3, BRD_YM01);
  // Entries 1 to 4 are plain values with permanent rows. Entries 5 and 6 are alarm flags whose
  // rows appear only when something is wrong.
  for (int i = 1; i <= 4; ++i) Put(3, i, "1");
  Put(3, 5, "0");
  Put(3, 6, "0");
  BoardGrid g = Show(3);
  EXPECT_EQ(g.rows, 6);  // header, four values, one empty row
  EXPECT_EQ(g.Cell(1, 5), "");

  Put(3, 5, "1");
  Put(3, 6, "1");
  g = Show(3);
  EXPECT_EQ(RowOf(g, 5, 4), (V{"", "Состояние ДП", "Авария", "Отключение ДП"}));
  EXPECT_EQ(RowOf(g, 6, 4), (V{"", "Перегрузка", "Авария", "Длительная перегрузка"}));

  // A stale flag keeps its row but loses the explanation, because its state is no longer known; a
  // fresh 0 clears the row altogether.
  d.Slots[3].Params[5].Age = 10;
  d.Slots[3].Params[6].Value = "0";
  g = Show(3);
  EXPECT_EQ(RowOf(g, 5, 4), (V{"", "Состояние ДП", "Не обновлено", ""}));
  EXPECT_EQ(g.Cell(1, 6), "");
}

TEST_F(BoardDisplayTest, DK01WithoutE1AndWithItsLines) {
  Board(5, BRD_DK01);
  Feed(5, ".9.0", "7");
  Feed(5, ".10.0", "1");
  // With 0 here E1 is absent, and the line columns further down are filled with dashes.
  Feed(5, ".7.1.1.0", "0");
  BoardGrid g = Show(5);
  EXPECT_EQ(RowOf(g, 0, 3), (V{"", "Версия", "7"}));
  EXPECT_EQ(RowOf(g, 2, 3), (V{"ETH", "Состояние", "LINK UP"}));
  EXPECT_EQ(RowOf(g, 5, 4), (V{"", "E1", "Нет", ""}));
  EXPECT_EQ(g.Cell(2, 4), "Наличие E1");
  EXPECT_EQ(RowOf(g, 10, 3), (V{"Нет", "-", "-"}));
  EXPECT_EQ(g.Cell(11, 11), "-");
  EXPECT_EQ(g.rows, 15);

  // E1 present and blocked: no master/slave column.
  Feed(5, ".7.1.1.0", "1");
  Feed(5, ".7.1.2.0", "1");
  Feed(5, ".7.1.4.0", "1");
  Feed(5, ".8.1.7.1.1.0", "1");
  Feed(5, ".8.1.7.1.3.0", "1");
  // 90061 seconds, one of each unit, shown as days, hours, minutes and seconds in column 10.
  Feed(5, ".8.1.7.1.11.0", "90061");
  g = Show(5);
  EXPECT_EQ(RowOf(g, 4, 5), (V{"", "E1", "Наличие E1", "Блокировка E1", "Состояние E1"}));
  EXPECT_EQ(RowOf(g, 5, 5), (V{"", "E1", "Есть", "Блокирован", "Норма"}));
  EXPECT_EQ(RowOf(g, 10, 3), (V{"DSLA", "", "Ведущий"}));
  EXPECT_EQ(g.Cell(10, 10), "1д1ч1м1c");
  EXPECT_EQ(g.Cell(0, 11), "Нет");
  // Ethernet (row 2) and the E1 state (row 5) are coloured by their marks.
  EXPECT_EQ(g.row_colour[2], MARK_NORMAL);
  EXPECT_EQ(g.row_colour[5], MARK_NORMAL);
}

TEST_F(BoardDisplayTest, DK02Layout) {
  Board(8, BRD_DK02);
  // The value is 256 + 1: the 1 gives the link, as it does for DK01 above, and the 256 the alarm
  // of sensor A.
  Feed(8, ".10.0", "257");  // link up, sensor A in alarm
  const BoardGrid g = Show(8);
  EXPECT_EQ(RowOf(g, 1, 5), (V{"", "Подверсия ПО", "Апп.версия", "Прог.версия", "Состояние"}));
  EXPECT_EQ(RowOf(g, 3, 3), (V{"ETH", "Состояние", "LINK UP"}));
  EXPECT_EQ(g.Cell(1, 6), "E1");
  EXPECT_EQ(g.Cell(3, 8), "Состояние DSL");
  EXPECT_EQ(RowOf(g, 12, 2), (V{"НРПА", "Авария"}));
  EXPECT_EQ(RowOf(g, 13, 2), (V{"НРПB", "Норма"}));
  EXPECT_EQ(g.row_colour[12], MARK_ALARM);
}

TEST_F(BoardDisplayTest, SwitchPortsWithTargetsAndTheTwoUplinks) {
  Board(1, BRD_NX01);
  Board(4, BRD_JL08);
  for (int p = 0; p <= 9; ++p) {
    // Five entries per port, so port p starts at 5p + 1 and port 8 at entry 41. The first entry is
    // the target slot: port 0 points to slot 4, whose board name is shown.
    Put(1, 5 * p + 1, p == 0 ? "4" : p == 1 ? "40" : "0");
    Put(1, 5 * p + 2, "UP");
    Put(1, 5 * p + 3, std::to_string(100 + p));
  }
  const BoardGrid g = Show(1);
  EXPECT_EQ(RowOf(g, 1, 5), (V{"", "0", "JL-08", "UP", "100"}));
  EXPECT_EQ(g.Cell(2, 2), "");  // target 40 is no slot
  // Ports 8 and 9 have fixed names and ignore their target, which is 0 here.
  EXPECT_EQ(RowOf(g, 9, 5), (V{"", "8", "eth1", "UP", "108"}));
  EXPECT_EQ(RowOf(g, 10, 5), (V{"", "9", "eth2", "UP", "109"}));
  EXPECT_EQ(g.rows, 15);
}

TEST_F(BoardDisplayTest, StreamAndPortBoards) {
  Board(4, BRD_JL08);
  Put(4, 1, "Нет");
  Put(4, 2, "Норма");
  Put(4, 3, "HDB3");
  BoardGrid g = Show(4);
  EXPECT_EQ(RowOf(g, 1, 5), (V{"", "Поток 1", "Нет", "Норма", "HDB3"}));
  EXPECT_EQ(g.Cell(2, 2), "Не обновлено");  // stream 2's state was never read

  Board(7, BRD_HK08);
  // Two entries per port, so entry 3 is the first value of port 2; entry 4 was never read and
  // shows as stale.
  Put(7, 3, "Вкл");
  g = Show(7);
  EXPECT_EQ(RowOf(g, 2, 4), (V{"", "Порт2", "Вкл", "Не обновлено"}));
  EXPECT_EQ(g.rows, 10);

  Board(10, BRD_UH04);
  Put(10, 1, "1");
  Put(10, 2, "0");
  Put(10, 3, "1");
  g = Show(10);
  EXPECT_EQ(RowOf(g, 1, 5), (V{"", "1", "1", "0", "Блокирован"}));
  EXPECT_EQ(g.Cell(4, 2), "Разблокирован");
}

TEST_F(BoardDisplayTest, WG04ModulesByTypeAndPolling) {
  TSLOTS& s = Board(13, BRD_WG04);
  const int step = 15;  // entries of one module in the dictionary
  // The first entry of a module is its type, which decides the texts of its rows. The types of
  // modules 1 to 3 are therefore at entries 1, 16 and 31.
  Put(13, 1, "TB-02");
  Put(13, 2, "Нет");
  Put(13, 3, "1");
  Put(13, 1 + step, "XM01");
  Put(13, 1 + 2 * step, "ZZ");
  // Entry 46 is the type of module 4. With its polling off, the module's rows say so, whatever the
  // other entries hold.
  s.Params[1 + 3 * step].Poll = false;
  const BoardGrid g = Show(13);
  EXPECT_EQ(RowOf(g, 1, 3), (V{"", "1. TB-02", "Блокировка модуля 1 Нет"}));
  EXPECT_EQ(g.Cell(2, 2), "Модуль 1: вход  1:1");
  // A module takes five rows, so module 2 starts at row 6, module 3 at 11 and module 4 at 16; with
  // the heading that makes 21.
  EXPECT_EQ(g.Cell(2, 7), "Модуль 2: Авария передатчика : ");
  EXPECT_EQ(g.Cell(2, 10), "");
  // The unknown type of module 3 gives dashes.
  EXPECT_EQ(g.Cell(2, 12), "---");
  EXPECT_EQ(g.Cell(0, 16), "Опрос откл.");
  EXPECT_EQ(g.Cell(0, 20), "Опрос откл.");
  EXPECT_EQ(g.rows, 21);
}

TEST_F(BoardDisplayTest, EthernetBoardsShowTheirLinks) {
  const std::string answer = "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]";
  TSLOTS& fw04 = Board(8, BRD_FW04);
  Feed(8, ".8.0", answer);
  BoardGrid g = Show(8);
  EXPECT_EQ(g.Cell(1, 0), "Link1");
  // The expected text comes from the decoder's own formatter, so this checks that port 5 lands in
  // column 5 and not the wording.
  EXPECT_EQ(g.Cell(5, 1), EthPortText(U_ParseArrayStr(answer), 5));
  EXPECT_FALSE(g.Cell(1, 1).empty());
  EXPECT_EQ(fw04.Params[1].Value, g.Cell(1, 1));

  d.Slots[9].BrdKind = BRD_FW12;
  d.Slots[9].Present = true;
  // Numbered values reveal which entry a cell came from. Row r starts at entry 4(r - 4) + 6: row 4
  // at 6, row 21 at 74.
  for (int i = 1; i <= 77; ++i) Put(9, i, "v" + std::to_string(i));
  // This board is filled without the dictionary, so the count has to be set by hand.
  d.Slots[9].ParCount = 77;
  g = Show(9);
  EXPECT_EQ(RowOf(g, 4, 6), (V{"", "Опт.порт 1", "v6", "v7", "v8", "v9"}));
  EXPECT_EQ(RowOf(g, 21, 6), (V{"", "Поток 16", "v74", "v75", "v76", "v77"}));
  EXPECT_EQ(g.rows, 25);
}

TEST_F(BoardDisplayTest, RegeneratorInAndOutOfTheList) {
  d.DevType = NK_REG;
  d.Thr.Slot = 5;
  d.Thr.Trakt = 2;
  Board(1, BRD_REG);
  CFG_TIMEPOLL_REG = 2;
  // The interval is 2 hours, or 7200 seconds, and 7100 have passed, which leaves the 100 in the
  // text below.
  CFG_TIMEPOLL_REG_SEC = 7200 - 100;
  BoardGrid g = Show(1);
  EXPECT_EQ(g.Cell(0, 1), "Состояние неизвестно");
  EXPECT_EQ(RowOf(g, 13, 2), (V{"Регенератор не в списке", "Обновление раз в 2(час). Осталось :100(сек)"}));
  EXPECT_EQ(g.rows, 20);

  Put(1, 1, "1");
  Put(1, 2, "3");
  // The presence flags stand twelve entries apart, at 7, 19 and 31, and the shown value of a
  // module is the entry after its flag.
  d.Slots[1].Params[7].SetRawValue("1");   // module 1 present
  d.Slots[1].Params[19].SetRawValue("0");  // module 2 absent
  d.Slots[1].Params[31].SetRawValue("1");  // module 3 present
  Put(1, 8, "Нет");
  Put(1, 32, "Да");
  // Once the node is in the list, its address and request state replace the notice in rows 13 and
  // 14.
  REG_LST_ADD(9, d);
  g = Show(1);
  EXPECT_EQ(RowOf(g, 1, 2), (V{"", "3"}));
  EXPECT_EQ(RowOf(g, 6, 2), (V{"DSL1", "Нет"}));
  // The absent module 2 leaves no gap: module 3 takes the next row but keeps its own number.
  EXPECT_EQ(RowOf(g, 7, 2), (V{"DSL3", "Да"}));
  EXPECT_EQ(RowOf(g, 13, 3), (V{"IP:", "127.0.0.2", "SLOT:5"}));
  EXPECT_EQ(RowOf(g, 14, 2), (V{"Запрос:", "запрос..."}));
}

TEST_F(BoardDisplayTest, ColumnZeroColourFollowsTheLastFreshParameterOfItsRow) {
  TSLOTS& s = Board(6, BRD_TB04);  // sensors on rows 1..4
  Put(6, 1, "Авария", MARK_ALARM);
  Put(6, 2, "Норма", MARK_NORMAL);
  s.Params[2].Age = 10;
  s.Params[3].ValKind = 1;  // a second parameter on row 1: the later one decides
  Put(6, 3, "x", MARK_CALL);
  const BoardGrid g = Show(6);
  EXPECT_EQ(g.row_colour[1], MARK_CALL);
  EXPECT_EQ(g.row_colour[2], 0);  // stale: gray whatever its mark
  // Sensor 3 has moved to row 1, so this row has no parameter left and keeps the neutral colour.
  EXPECT_EQ(g.row_colour[3], PARAM_COLOR_FACE);
  EXPECT_EQ(g.row_colour[4], 0);  // never read
}

TEST_F(BoardDisplayTest, ColumnsFitTheirWidestText) {
  Board(6, BRD_TB04);
  const BoardGrid g = Show(6);
  EXPECT_EQ(g.widths[0], 20);                  // empty column: twice the margin
  // The fixed width per character makes these figures independent of the fonts installed: 73 here
  // and 94 in the next column.
  EXPECT_EQ(g.widths[1], 10 + 7 * 9);          // "Датчик[1]"
  EXPECT_EQ(g.widths[2], 10 + 7 * 12);         // "Не обновлено"
}

// ---------------------------------------------------------------------------------
// Slots of the UDP kinds

class UdpSlotTest : public BoardDisplayTest {
 protected:
  // The unit itself is kept in the slot SLOT_MAX with its model as the name; the lower slots hold
  // the boards.
  void Unit(TNodeKind kind, const std::string& model) {
    d.DevType = kind;
    d.Slots[SLOT_MAX].Present = true;
    d.Slots[SLOT_MAX].Name = model;
  }
  // Parameters of a slot as the decoder delivers them: name, value, unit.
  void Params(int slot, const std::string& model, std::vector<std::array<std::string, 3>> ps) {
    TSLOTS& s = d.Slots[slot];
    s.Present = true;
    s.Name = model;
    for (std::size_t i = 0; i < ps.size(); ++i) {
      // Parameters are numbered from 1, so the first triple goes to entry 1.
      TSLOT_PARAMS& p = s.Params[int(i) + 1];
      // SetTexts takes the unit second, while the triples have the value there.
      p.SetTexts(ps[i][0], ps[i][2], "");
      p.Value = ps[i][1];
      p.Age = 0;
    }
    s.ParCount = int(ps.size());
  }
};

TEST_F(UdpSlotTest, UpsBreakersAndBatterySwitch) {
  Unit(NK_UPS, "UPS");
  // The display goes by position: entry 1 is the state, 2 to 9 the batteries, 10 to 16 the
  // breakers, 17 the battery switch, 18 and 19 the contactors. The spaces in the texts must be
  // trimmed away.
  std::vector<std::array<std::string, 3>> ps = {{"Статус", "Норма", ""}};
  for (int i = 2; i <= 9; ++i) ps.push_back({" АБ" + std::to_string(i) + " ", " " + std::to_string(i) + " ", ""});
  for (int k = 1; k <= 7; ++k) ps.push_back({"Автомат", k == 3 ? "Откл" : "Вкл", ""});
  ps.push_back({"Коммутация", "Коммутация АБ: да", ""});
  ps.push_back({"К1", " Вкл ", ""});
  ps.push_back({"К2", "Откл", ""});
  Params(7, "БП", ps);
  BoardGrid g = Show(7);
  EXPECT_EQ(RowOf(g, 0, 2), (V{"", "Норма"}));
  EXPECT_EQ(RowOf(g, 1, 3), (V{"", "АБ2", "2"}));
  EXPECT_EQ(RowOf(g, 10, 10), (V{"", "", "", "1", "2", "3", "4", "5", "6", "7"}));
  EXPECT_EQ(RowOf(g, 11, 6), (V{"", "", "Автоматы:", "Вкл", "Вкл", "Откл"}));
  EXPECT_EQ(RowOf(g, 12, 4), (V{"", "", "Коммутация АБ", "Да"}));
  EXPECT_EQ(RowOf(g, 13, 5), (V{"", "", "Контакторы:", "Вкл", "Откл"}));
  EXPECT_EQ(g.rows, 15);
  EXPECT_EQ(g.alert, "Аварии: нет");

  d.Slots[7].Params[17].Value = "Коммутация АБ: Да";  // only the exact text reads "Да"
  EXPECT_EQ(Show(7).Cell(3, 12), "Нет");
}

TEST_F(UdpSlotTest, UpsBatteryVoltagesAndUnitSlot) {
  Unit(NK_UPS, "UPS");
  // The second entry packs all voltages into one text; it is split at the spaces, its leading
  // letter is dropped, and each voltage gets its own numbered column.
  Params(2, "АБ", {{"Статус", "Норма", ""}, {"U", "U 12.1 12.2 12.3 12.4 12.5", ""}, {"T", " 25 ", "°C"}});
  BoardGrid g = Show(2);
  EXPECT_EQ(RowOf(g, 0, 7), (V{"", "", "1", "2", "3", "4", "5"}));
  EXPECT_EQ(RowOf(g, 1, 7), (V{"", "U акк", "12.1", "12.2", "12.3", "12.4", "12.5"}));
  EXPECT_EQ(g.Cell(1, 3), "25 °C");

  // The empty entries are fillers that keep the charge mode at position 11, where the unit display
  // looks for it.
  Params(SLOT_MAX, "UPS", {{"Режим", "Сеть", ""}, {"", "/Норма", ""}, {"Uвх1", "220", ""}, {"Uвх", " 221 ", "В"},
                           {"", "", ""}, {"", "", ""}, {"", "", ""}, {"", "", ""}, {"", "", ""}, {"", "", ""},
                           {"Выравнивающий заряд:", "нет", ""}});
  g = Show(SLOT_MAX);
  // Entries 1 and 2 are joined into one heading, which is why the second brings its own slash.
  EXPECT_EQ(g.Cell(1, 0), "Режим: Сеть/Норма");
  // Entry 4 comes first with its unit and entry 3 follows it, the reverse of their stored order.
  EXPECT_EQ(RowOf(g, 2, 4), (V{"", "Uвх", "221 В", "220"}));
  // The space at the end is left over from joining the value to an empty unit.
  EXPECT_EQ(RowOf(g, 6, 3), (V{"", "Выр.Заряд:", "нет "}));
}

TEST_F(UdpSlotTest, TpUnitStateColumn) {
  Unit(NK_TP, "TP-N");
  Params(SLOT_MAX, "TP-N", {{"Тип", "TP", ""}, {"", "", ""}, {"Дверь", " Закрыта ", ""}, {"Дым", "Нет", ""},
                            {"Вода", "Нет", ""}});
  const BoardGrid g = Show(SLOT_MAX);
  EXPECT_EQ(g.Cell(2, 2), "Состояние");
  // Entry i is shown on row i, so the sensors start at row 3 below the column title.
  EXPECT_EQ(RowOf(g, 3, 3), (V{"", "Дверь", "Закрыта"}));
  EXPECT_EQ(RowOf(g, 5, 3), (V{"", "Вода", "Нет"}));
}

TEST_F(UdpSlotTest, LineSlotTimesAndExtraInfo) {
  Unit(NK_2U, "KV-2U");
  // The first entry becomes the heading in row 0. AS and UAS are counts of seconds, and a text
  // that is no number is shown as zero time.
  Params(3, "E1", {{"Состояние", " Норма ", ""}, {"AS", "90061", ""}, {"UAS", "x", ""}, {"Доп.инфо", "1F", "h"},
                   {"Уровень", " -3 ", "дБ"}});
  const BoardGrid g = Show(3);
  EXPECT_EQ(g.Cell(1, 0), "Норма");
  EXPECT_EQ(RowOf(g, 1, 3), (V{"", "AS", "1д1ч1м1c"}));
  EXPECT_EQ(g.Cell(2, 2), "0д0ч0м0c");
  EXPECT_EQ(g.Cell(2, 3), "0x1F h");
  EXPECT_EQ(g.Cell(2, 4), "-3 дБ");
}

TEST_F(UdpSlotTest, MuxSubBoards) {
  Unit(NK_2U, "KV-2U");
  // After the state comes one type per sub-board, followed by as many values as that type has: two
  // for RS-232, none for an absent board, six for E1. The place of a sub-board thus depends on
  // those before it.
  std::vector<std::array<std::string, 3>> ps = {{"Состояние", "Норма", ""}, {"Тип", "RS-232", ""},
                                                {"", " 9600 ", ""}, {"", "8N1", ""}, {"Тип", "НЕТ", ""}};
  for (int r = 3; r <= 8; ++r) {
    ps.push_back({"Тип", "E1", ""});
    // The value names its own cell: sub-board 3, channel 1 is 31.
    for (int k = 1; k <= 6; ++k) ps.push_back({"", std::to_string(r * 10 + k), ""});
  }
  Params(5, "MUX", ps);
  BoardGrid g = Show(5);
  EXPECT_EQ(RowOf(g, 0, 8), (V{"", "Тип платы", "Канал 1", "Канал 2", "Канал 3", "Канал 4", "Инв.приема",
                               "Инв.передачи"}));
  EXPECT_EQ(RowOf(g, 1, 8), (V{"", "RS-232", "9600", "8N1", "---", "---", "---", "---"}));
  EXPECT_EQ(RowOf(g, 2, 8), (V{"", "НЕТ", "---", "---", "---", "---", "---", "---"}));
  EXPECT_EQ(RowOf(g, 3, 8), (V{"", "E1", "31", "32", "33", "34", "35", "36"}));

  d.Slots[5].Params[1].Value = "Блокировано";
  g = Show(5);
  EXPECT_EQ(g.Cell(1, 0), "Блокировано");
  // A blocked board shows nothing but the state: column 1 has a single text and the others are
  // empty, though the sub-board entries are still stored.
  for (int c = 0; c < BOARD_GRID_COLS; ++c) EXPECT_EQ(g.ColumnTexts(c), c == 1 ? 1 : 0);
}

TEST_F(UdpSlotTest, BlockedSlotGetsTheLockImage) {
  Unit(NK_1U, "KV-1U");
  Params(2, "E1", {{"Блокировка", "Блокирован", ""}});
  EXPECT_EQ(Show(2).image, 9);
  // Any alarm-free slot without the lock falls back to image 1.
  d.Slots[2].Params[1].Value = "Нет";
  EXPECT_EQ(Show(2).image, 1);
}

TEST_F(UdpSlotTest, LongParameterListsKeepTheirLastRows) {
  Unit(NK_2U, "KV-2U");
  std::vector<std::array<std::string, 3>> ps;
  for (int i = 1; i <= 20; ++i) ps.push_back({"P" + std::to_string(i), "1", ""});
  Params(4, "E1", ps);
  const BoardGrid g = Show(4);
  // Entry 1 stands in row 0, so the twentieth is in row 19, and one empty row makes 21.
  EXPECT_EQ(g.Cell(1, 19), "P20");
  EXPECT_EQ(g.rows, 21);
}

}  // namespace
