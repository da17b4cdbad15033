/*
 * Checks the board dictionary, the OID helpers and the append routine behind them against literal
 * tables. MIBs_INIT fills the shared MIB_PARS table, MIB_ADD_TO_SLOT turns one board's dictionary
 * into a slot's parameter list, and OID_FIND_SLOT, OID_MAKE_SHORT and OID_FIND_PARAM_INDEX lead
 * from an answered OID back to an entry in that list. The dictionary therefore has to be filled
 * before a slot is built, and the slot's BrdKind has to be set before its list is requested.
 * MIB_PARS outlives a single test, so the fixture puts its poll defaults back before every run.
 */
#include <gtest/gtest.h>

#include "mib_dict.h"

namespace {

// Holds one node record per test, while the dictionary is filled once for the whole suite because
// these tests change nothing in it except PollDef.
class Dict : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { MIBs_INIT(); }
  void SetUp() override {
    // PollDef lives in the shared table, so a zero written by one test would switch polling off in
    // the next. The loop runs to each kind's own Count, which requires MIBs_INIT to have run
    // first.
    for (int k = 1; k <= BRD_KINDS; ++k)
      for (int i = 1; i <= MIB_PARS[k].Count; ++i) MIB_PARS[k].Names[i].PollDef = 1;
    DEV_CLEAR_FULL(d);
  }
  // Sets the slot's board as a board answer does and rebuilds its list.
  void board(int slot, const char* name, bool poll_all = false) {
    d.Slots[slot].Present = true;
    d.Slots[slot].Name = name;
    // The kind comes from the name, and the list built on the next line depends on it. An
    // unrecognised name gives BRD_UNKNOWN and therefore an empty list.
    d.Slots[slot].BrdKind = SLOT_GET_BRDTYPE(name);
    MIB_ADD_TO_SLOT(d, 1, slot, poll_all);
  }
  T3UDev d;
};

struct Entry {
  int kind, index;
  const char* name;
  const char* units;
  const char* oid;
  // Expected ValKind: 0 for an entry without one, otherwise a number that depends on the board.
  // The same OID can have 0 in one entry and 1 in another.
  int row;
};

}  // namespace

// The kind number is the position in this list plus one, so "NX-01" is 1 and "YM-650" is 23.
// Reordering the names would renumber the boards, and the lookup is checked in both directions to
// catch that.
TEST(BoardKinds, NameTable) {
  const char* names[] = {"NX-01", "VQ-48",   "VQ-220",     "JL-08",  "FW-12",  "UH-04",  "FW-04",  "DK-01",
                         "TB-04", "YM-01",   "HJ-08",      "HK-08",  "WG-04",  "FW-108", "Reg",    "ZC-220",
                         "DK-02", "VQ-220D", "VQ-220-KRT", "VQ-48D", "VQ-24D", "YM-400", "YM-650"};
  for (int k = 1; k <= BRD_KINDS; ++k) {
    EXPECT_EQ(SLOT_GET_BRDNAME(k), names[k - 1]);
    EXPECT_EQ(SLOT_GET_BRDTYPE(names[k - 1]), k);
    EXPECT_TRUE(CHECK_BRDTYPE(k));
  }
  EXPECT_EQ(SLOT_GET_BRDTYPE("nx-01"), BRD_UNKNOWN);  // case-sensitive
  EXPECT_EQ(SLOT_GET_BRDTYPE("NX-01 "), BRD_UNKNOWN);
  EXPECT_EQ(SLOT_GET_BRDTYPE(""), BRD_UNKNOWN);
  // Numbers on either side of 1..23 get the fallback text instead of an exception, so a caller can
  // print whatever kind it holds.
  EXPECT_EQ(SLOT_GET_BRDNAME(0), "Неизвестная");
  EXPECT_EQ(SLOT_GET_BRDNAME(24), "Неизвестная");
  EXPECT_EQ(SLOT_GET_BRDNAME(-1), "Неизвестная");
  EXPECT_FALSE(CHECK_BRDTYPE(0));
  EXPECT_FALSE(CHECK_BRDTYPE(24));
}

TEST_F(Dict, CountsAndOverrideFlags) {
  // Indexed directly by kind, with an unused 0 in front. Kinds 5 (FW-12) and 14 (FW-108) are known
  // boards with empty lists, and index 24 is one past the last named kind yet still has a
  // readable, empty table entry.
  const int counts[25] = {0, 50, 6, 6, 64, 0, 12, 5, 46, 4, 6, 16, 16, 60, 0, 54, 13, 46, 16, 6, 17, 17, 5, 5, 0};
  for (int k = 1; k <= 24; ++k) {
    EXPECT_EQ(MIB_PARS[k].Count, counts[k]) << SLOT_GET_BRDNAME(k);
    EXPECT_EQ(MIB_PARS[k].HasOverride, (k == BRD_TB04 || k == BRD_ZC220) ? 1 : 0) << k;
    EXPECT_EQ(MIB_CFG_PARS[k].Count, 0);
    for (int i = 1; i <= MIB_PARS[k].Count; ++i) {
      const TParNames& e = MIB_PARS[k].Names[i];
      EXPECT_FALSE(e.Name.empty());
      EXPECT_TRUE(e.OID == "ETH" || e.OID.front() == '.') << e.Name;
      // AWRITE_PAR_NAME refuses 256, so the entries it has written have to stay below that.
      EXPECT_LT(e.ValKind, 256);
    }
  }
}

TEST_F(Dict, ExactEntriesOfEveryKind) {
  // The rows sample the first, last and irregular entries, where a wrong step in a repeated group
  // shows up. JL-08 has 64 entries for 8 streams, so the state of stream 8 sits at 7 * 8 + 2 = 58.
  // WG-04 has 60 for 4 modules, so module 4 starts at 46 and its second input is 50. DK-01 and
  // DK-02 share names and OIDs but differ in the last column, for example 5 against 6 at entry 8.
  const Entry rows[] = {
      {BRD_NX01, 1, "Цель порта0", "", "ETH", 0},
      {BRD_NX01, 7, "Link порта1", "", "ETH", 0},
      {BRD_NX01, 50, "Ошибки порта9", "", "ETH", 0},
      {BRD_VQ48, 1, "U Вх.", "В", ".5.0", 0},
      {BRD_VQ48, 3, "I Вых.", "мА", ".7.0", 0},
      {BRD_VQ48, 6, "Напряжение отсутствует", "", ".11.0", 0},
      {BRD_VQ220, 1, "U дп", "В", ".5.0", 0},
      {BRD_VQ220, 2, "U Вых.", "В", ".6.0", 0},
      {BRD_JL08, 1, "Блокировка потока1", "", ".5.1.1.0", 0},
      {BRD_JL08, 2, "Состояние потока1", "", ".6.1.1.0", 1},
      {BRD_JL08, 5, "UAS потока1", "", ".6.1.1.0", 0},
      {BRD_JL08, 8, "Порт 1 AIS", "", ".8.1.3.0", 0},
      {BRD_JL08, 58, "Состояние потока8", "", ".6.8.1.0", 8},
      {BRD_JL08, 62, "Порт 8 LOS", "", ".8.8.1.0", 0},
      {BRD_UH04, 1, "1 СУВ Прием", "", ".6.1.1.0", 0},
      {BRD_UH04, 11, "4 СУВ Передача", "", ".6.4.2.0", 0},
      {BRD_UH04, 12, "Блокировка4", "", ".7.4.3.0", 0},
      {BRD_FW04, 5, "Link5", "", ".8.0", 0},
      {BRD_DK01, 1, "Подверсия", "", ".9.0", 0},
      {BRD_DK01, 2, "Ethernet линк", "", ".10.0", 2},
      {BRD_DK01, 3, "DSL Датчик НРПА", "", ".10.0", 0},
      {BRD_DK01, 8, "Состояние E1", "", ".7.1.4.0", 5},
      {BRD_DK01, 13, "E1 UAS", "", ".7.1.9.0", 0},
      {BRD_DK01, 14, "Наличие DK", "", ".8.1.1.0", 0},
      {BRD_DK01, 18, "Present DSL1", "", ".8.1.7.1.1.0", 0},
      {BRD_DK01, 21, "DSL1 Состояние DSL", "", ".8.1.7.1.4.0", 10},
      {BRD_DK01, 22, "DSL1 полоса пропускания", "*64Kb/s", ".8.1.7.1.5.0", 0},
      {BRD_DK01, 24, "DSL1 LL", "dBm", ".8.1.7.1.7.0", 0},
      {BRD_DK01, 33, "DSL2 Состояние DSL", "", ".8.1.7.2.4.0", 11},
      {BRD_DK01, 41, "DSL2 UAS", "", ".8.1.7.2.12.0", 0},
      {BRD_DK01, 44, "DSLA:RemA (авария удаленной стороны)", "", ".13.0", 0},
      {BRD_DK01, 46, "LOS E1", "", ".15.0", 0},
      {BRD_DK02, 2, "Ethernet линк", "", ".10.0", 3},
      {BRD_DK02, 3, "DSL Датчик НРПА", "", ".10.0", 12},
      {BRD_DK02, 4, "DSL Датчик НРПВ", "", ".10.0", 13},
      {BRD_DK02, 8, "Состояние E1", "", ".7.1.4.0", 6},
      {BRD_DK02, 21, "DSL1 Состояние DSL", "", ".8.1.7.1.4.0", 9},
      {BRD_DK02, 33, "DSL2 Состояние DSL", "", ".8.1.7.2.4.0", 10},
      {BRD_TB04, 1, "Датчик[1]", "", ".6.1.1.0", 1},
      {BRD_TB04, 4, "Датчик[4]", "", ".6.4.1.0", 4},
      {BRD_YM01, 2, "I Вх.", "мА", ".6.0", 0},
      {BRD_YM01, 6, "Длительная перезагрузка", "", ".10.0", 0},
      {BRD_HJ08, 1, "Состояние порта1", "", ".6.1.1.0", 0},
      {BRD_HJ08, 2, "Статус порта1", "", ".6.1.1.0", 1},
      {BRD_HK08, 16, "Статус порта8", "", ".6.8.1.0", 8},
      {BRD_WG04, 1, "Тип модуля 1", "", ".6.1.1.0", 0},
      {BRD_WG04, 3, "Модуль 1: вход  1", "", ".6.1.1.0", 0},
      {BRD_WG04, 7, "Модуль 1: Авария передатчика ", "", ".6.1.1.0", 0},
      {BRD_WG04, 8, "Модуль 1: Авария приёмника   ", "", ".6.1.1.0", 0},
      {BRD_WG04, 9, "Модуль 1: Обнаружена несущая ", "", ".6.1.1.0", 0},
      {BRD_WG04, 10, "SK1_IN модуль 1", "", ".7.1.1.0", 0},
      {BRD_WG04, 15, "Авария приёмника модуль 1", "", ".7.1.13.0", 0},
      {BRD_WG04, 60, "Авария приёмника модуль 4", "", ".7.4.13.0", 0},
      {BRD_WG04, 50, "Модуль 4: вход  2", "", ".6.4.1.0", 0},
      {BRD_REG, 1, "Наличие рег.", "", ".1.0", 0},
      {BRD_REG, 6, "Датчик НРПВ", "", ".6.0", 0},
      {BRD_REG, 7, "DSL1 наличие модуля", "", ".7.1.1.0", 0},
      {BRD_REG, 10, "DSL1 Состояние DSL", "", ".7.1.4.0", 0},
      {BRD_REG, 11, "DSL1 полоса пропускания", "*64Kb/s", ".7.1.5.0", 0},
      {BRD_REG, 54, "DSL4 UAS", "", ".7.4.12.0", 0},
      {BRD_ZC220, 1, "U bat.", "В", ".5.0", 0},
      {BRD_ZC220, 5, "Датчик [1]", "", ".9.1.1.0", 6},
      {BRD_ZC220, 7, "Датчик [3]", "", ".9.3.1.0", 8},
      {BRD_ZC220, 8, "Выход реле", "", ".22.0", 0},
      {BRD_ZC220, 13, "Загрузка 100%", "", ".20.0", 14},
      {BRD_VQ220D, 1, "Исполнение", "Вт", ".6.0", 0},
      {BRD_VQ220D, 4, "I Вых.", "А", ".8.0", 0},
      {BRD_VQ220D, 5, "T", "°", ".24.0", 0},
      {BRD_VQ220D, 11, "Датчик [6]", "", ".9.6.1.0", 11},
      {BRD_VQ220D, 15, "Переход на резер", "", ".18.0", 15},
      {BRD_VQ220KRT, 5, "Отсутствует 12В", "", ".12.0", 5},
      {BRD_VQ220KRT, 6, "Загрузка 100%", "", ".20.0", 6},
      {BRD_VQ48D, 3, "U Вых.", "В", ".6.0", 0},
      {BRD_VQ48D, 6, "T", "°C", ".24.0", 0},
      {BRD_VQ48D, 7, "Датчик [1]", "", ".9.1.1.0", 7},
      {BRD_VQ48D, 15, "Отсутствует входное напряжение", "", ".10.0", 15},
      {BRD_VQ24D, 17, "Загрузка 100%", "", ".20.0", 17},
      {BRD_YM400, 5, "T", "°C", ".15.0", 0},
      {BRD_YM650, 4, "I Вых.", "мА", ".8.0", 0},
  };
  for (const Entry& r : rows) {
    const TParNames& e = MIB_PARS[r.kind].Names[r.index];
    // Board and index go into the failure text, and the checks below don't stop the loop, so one
    // run reports every wrong row.
    const std::string where = SLOT_GET_BRDNAME(r.kind) + " #" + std::to_string(r.index);
    EXPECT_EQ(e.Name, r.name) << where;
    EXPECT_EQ(e.Units, r.units) << where;
    EXPECT_EQ(e.OID, r.oid) << where;
    EXPECT_EQ(e.ValKind, r.row) << where;
  }
  // The degree sign is the one character of code 176.
  EXPECT_EQ(plat::utf8_to_cp1251(MIB_PARS[BRD_YM400].Names[5].Units), "\xB0" "C");
}

// The three swaps share one slot, so each step starts from what the previous board left there. A
// rebuild has to tell an unchanged board, whose readings remain valid, from a different one, whose
// entry 1 means something else.
TEST_F(Dict, BoardSwapRebuildsTheListAndDropsOldValues) {
  board(4, "VQ-48");
  TSLOTS& s = d.Slots[4];
  ASSERT_EQ(s.ParCount, 6);
  EXPECT_FALSE(s.HasOverride);
  EXPECT_TRUE(s.MibAdded);
  s.Params[1].Value = "48.1";
  s.Params[1].Read = true;
  s.Params[1].Age = 0;

  board(4, "VQ-48");  // the same board again: values survive the rebuild
  EXPECT_EQ(s.Params[1].Value, "48.1");
  EXPECT_TRUE(s.Params[1].Read);
  EXPECT_EQ(s.Params[1].Age, 0);

  board(4, "TB-04");
  ASSERT_EQ(s.ParCount, 4);
  EXPECT_TRUE(s.HasOverride);
  for (int n = 1; n <= 4; ++n) {
    // For this board ValKind equals the sensor number, which ties each entry to its own row:
    // Датчик[3] has 3.
    EXPECT_EQ(s.Params[n].Name(), "Датчик[" + std::to_string(n) + "]");
    EXPECT_EQ(s.Params[n].ValKind, n);
  }
  EXPECT_EQ(s.Params[1].Value, "");  // the VQ-48 voltage is not shown as a sensor state
  // 1000 is the age of an entry that has not been read, so the new board's first entry doesn't
  // inherit the age 0 of the old reading.
  EXPECT_EQ(s.Params[1].Age, 1000);
  // VQ-48 had six entries and TB-04 has four, so entry 5 must lose its old text as well as fall
  // outside ParCount.
  EXPECT_EQ(s.Params[5].Name(), "");

  board(4, "XYZ-1");  // unknown board: no list
  EXPECT_EQ(s.BrdKind, BRD_UNKNOWN);
  EXPECT_EQ(s.ParCount, 0);
  EXPECT_FALSE(s.HasOverride);
  // MibAdded says that the rebuild was done, not that it found anything. It stays true here with
  // zero parameters.
  EXPECT_TRUE(s.MibAdded);
}

TEST_F(Dict, PollFlagsFollowTheDictionaryOrPollAll) {
  // Changes the shared dictionary before the slot is built, because Poll is taken from PollDef
  // during the rebuild. With poll_all set, the zero is overruled and entry 2 is polled anyway.
  MIB_PARS[BRD_VQ48].Names[2].PollDef = 0;
  board(1, "VQ-48");
  EXPECT_TRUE(d.Slots[1].Params[1].Poll);
  EXPECT_FALSE(d.Slots[1].Params[2].Poll);
  board(1, "VQ-48", true);
  EXPECT_TRUE(d.Slots[1].Params[2].Poll);
}

TEST_F(Dict, RegeneratorOidsCarryTheLineNumber) {
  // The line number has to be in place before the list is built, since it becomes part of the
  // slot's OIDs: dictionary text ".1.0" with Trakt 12 turns into ".8.12.1.0".
  d.Thr.Trakt = 12;
  board(7, "Reg");
  const TSLOTS& s = d.Slots[7];
  ASSERT_EQ(s.ParCount, 54);
  EXPECT_EQ(s.Params[1].OID(), ".8.12.1.0");
  EXPECT_EQ(s.Params[4].OID(), ".8.12.4.0");
  EXPECT_EQ(s.Params[54].OID(), ".8.12.7.4.12.0");
  EXPECT_EQ(s.Params[54].Name(), "DSL4 UAS");
  EXPECT_EQ(MIB_PARS[BRD_REG].Names[1].OID, ".1.0");  // the dictionary itself is untouched
}

TEST_F(Dict, ValueCycleClearsReadFlagsAndAsksForRegeneratorTables) {
  // The lambda below captures nothing, so the list it writes to has static storage. It is emptied
  // first because it would survive a repeated run in the same process.
  static std::vector<std::pair<int, int>> asked;
  asked.clear();
  MIB_VARS_GETD_CLR_REGS = [](int node, int slot) { asked.emplace_back(node, slot); };
  board(2, "DK-01");
  board(3, "DK-02");
  for (int k : {2, 3})
    for (int i = 1; i <= d.Slots[k].ParCount; ++i) d.Slots[k].Params[i].Read = true;
  MIB_VARS_GETD_CLR(5, d);
  // The hook is global, so it is removed before the checks and later tests don't record into this
  // list.
  MIB_VARS_GETD_CLR_REGS = nullptr;
  for (int k : {2, 3})
    for (int i = 1; i <= d.Slots[k].ParCount; ++i) EXPECT_FALSE(d.Slots[k].Params[i].Read);
  ASSERT_EQ(asked.size(), 1u);  // only a DK-01 slot owns a regenerator table
  EXPECT_EQ(asked[0], std::make_pair(5, 2));
}

TEST(Oid, SlotShortFormAndParameterIndex) {
  int slot = 0;
  // The slot is the number between the second and third dots, and the short form is everything
  // from the third dot on. Text without a leading dot has no slot and comes back from
  // OID_MAKE_SHORT unchanged.
  EXPECT_TRUE(OID_FIND_SLOT(".4.12.7.3.5.0", slot));
  EXPECT_EQ(slot, 12);
  EXPECT_EQ(OID_MAKE_SHORT(".4.12.7.3.5.0"), ".7.3.5.0");
  EXPECT_EQ(OID_MAKE_SHORT(".4.3.6.1.1.0"), ".6.1.1.0");
  EXPECT_EQ(OID_MAKE_SHORT("4.3.6.1.1.0"), "4.3.6.1.1.0");
  EXPECT_EQ(OID_MAKE_SHORT(".4.3"), "");
  struct Bad {
    const char* oid;
  };
  // Covers a missing leading dot, a field that is not a number, an absent field and numbers
  // outside 1..22. The output is set to -1 on failure, so the 12 found earlier cannot linger.
  for (const char* bad : {"4.12.7.0", ".4.x.7.0", ".4.0.7.0", ".4.23.7.0", ".4", ".4.", "", ".4.-1.0", ".4.1234.0"}) {
    EXPECT_FALSE(OID_FIND_SLOT(bad, slot)) << bad;
    EXPECT_EQ(slot, -1);
  }
  EXPECT_TRUE(OID_FIND_SLOT(".4.22", slot));
  EXPECT_EQ(slot, 22);

  // This test runs outside the fixture and fills the dictionary itself, otherwise the slot lists
  // below could be empty.
  MIBs_INIT();
  T3UDev d;
  d.Slots[3].BrdKind = BRD_ZC220;
  MIB_ADD_TO_SLOT(d, 1, 3, false);
  int index = 0;
  EXPECT_TRUE(OID_FIND_PARAM_INDEX(d, 3, ".9.2.1.0", index));
  // The ZC-220 sensors start at entry 5 with ".9.1.1.0", so sensor 2 is entry 6.
  EXPECT_EQ(index, 6);
  EXPECT_FALSE(OID_FIND_PARAM_INDEX(d, 3, ".99.0", index));
  // A miss leaves index at 1, which is also a real entry, so the return value has to be tested
  // before the index is used.
  EXPECT_EQ(index, 1);
  d.Slots[4].BrdKind = BRD_VQ220D;
  MIB_ADD_TO_SLOT(d, 1, 4, false);
  EXPECT_TRUE(OID_FIND_PARAM_INDEX(d, 4, ".6.0", index));
  EXPECT_EQ(index, 1);  // the first of the two entries sharing .6.0
  EXPECT_THROW(OID_FIND_PARAM_INDEX(d, 0, ".6.0", index), std::out_of_range);
}

TEST(Oid, ParseArrayStr) {
  EXPECT_EQ(U_ParseArrayStr("[72,105,x,33]"), "Hi!");
  // Numbers are reduced to their low byte: 256 becomes 0 and -1 becomes 255. The length 4 is given
  // because the text contains zero bytes, where a plain literal would end.
  EXPECT_EQ(U_ParseArrayStr("[0,255,256,-1]"), std::string("\x00\xFF\x00\xFF", 4));
  EXPECT_EQ(U_ParseArrayStr(" [ 1 , 2 ]"), std::string("\x01\x02", 2));
  EXPECT_EQ(U_ParseArrayStr("[]"), "");
  EXPECT_EQ(U_ParseArrayStr("72,105"), "");
  EXPECT_EQ(U_ParseArrayStr("[72,105"), "");
  EXPECT_EQ(U_ParseArrayStr("]72["), "");
  // An element that does not fit is dropped like the "x" above, and its neighbours are kept.
  EXPECT_EQ(U_ParseArrayStr("[1,99999999999,2]"), std::string("\x01\x02", 2));
}

TEST(Dictionaries, AppendingPastTheLimitRaises) {
  TSLOT_MIBPar_AR dict;
  // Each call writes behind the last entry and raises Count by one, so the loop ends with the
  // table exactly full.
  for (int i = 0; i < MIB_NAMES_MAX; ++i) AWRITE_PAR_NAME(dict, dict.Count, ".1.0", "p", 0);
  EXPECT_EQ(dict.Count, MIB_NAMES_MAX);
  EXPECT_THROW(AWRITE_PAR_NAME(dict, dict.Count, ".1.0", "p", 0), std::out_of_range);
  TSLOT_MIBPar_AR other;
  EXPECT_THROW(AWRITE_PAR_NAME(other, other.Count, ".1.0", "p", 256), std::out_of_range);
  // The value is refused before Count moves, so a failed append leaves no half-written entry
  // behind.
  EXPECT_EQ(other.Count, 0);
}

// The slot and the short form of answered OIDs at the edges of their dots.
TEST(Oid, SlotAndShortFormAtTheEdges) {
  struct Row {
    const char* oid;
    int slot;  // -1: none
    const char* short_form;
  };
  // The two functions judge the text separately: ".4..x" has an empty slot field and fails, yet
  // still has the short form ".x". "..3" gives slot 3 because the field before it is not checked,
  // and ".4.3" has no third dot, so nothing is left for the short form.
  const Row rows[] = {
      {".4.3.", 3, "."},        {".4..x", -1, ".x"}, {".4.3", 3, ""},   {"..3", 3, ""},
      {"...", -1, "."},         {".4.22.1", 22, ".1"}, {".4.7..", 7, ".."}, {".", -1, ""},
  };
  for (const Row& r : rows) {
    int slot = 0;
    EXPECT_EQ(OID_FIND_SLOT(r.oid, slot), r.slot > 0) << r.oid;
    EXPECT_EQ(slot, r.slot) << r.oid;
    EXPECT_EQ(OID_MAKE_SHORT(r.oid), r.short_form) << r.oid;
  }
}
