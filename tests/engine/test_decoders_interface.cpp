// E1, voice, signalling, sensor and serial board decoders: JL-08, UH-04, HJ-08/HK-08,
// TB-04, WG-04.
#include "decoders_interface.h"
#include "str_utils.h"
#include "test_decoders_fixture.h"

using namespace dectest;

namespace {
using InterfaceDecoders = DecoderTest;

// Stream n of a JL-08: block, state, CODE, AS, UAS, LOS, LOF, AIS.
int Jl(int n, int k) { return 8 * (n - 1) + k; }
// An 18-byte stream state answer.
std::string JlState(int state, std::vector<int> code = {0, 0, 0, 0}, std::vector<int> as = {0, 0, 0, 0},
                    std::vector<int> uas = {0, 0, 0, 0}) {
  // Five filler bytes, the state at index 5, then three counters of four bytes each: 6 + 3 * 4 =
  // 18.
  std::vector<int> b = {9, 9, 9, 9, 9, state};
  // CODE takes indexes 6 to 9, AS 10 to 13 and UAS 14 to 17, high byte first: {0, 0, 1, 2} reads
  // as 1 * 256 + 2 = 258.
  b.insert(b.end(), code.begin(), code.end());
  b.insert(b.end(), as.begin(), as.end());
  b.insert(b.end(), uas.begin(), uas.end());
  return Bytes(b);
}
// Module n of a WG-04: type, block, four contacts, three module alarms, six SK entries.
int Wg(int n, int k) { return 15 * (n - 1) + k; }
}  // namespace

// A row feeds its earlier answers, then the one under test, and lists the entries expected and
// those reported as changed. The number after .5, .6 or .8 is the stream, so .5.3.1.0 is entry 17,
// and in .8.5.3.0 the 3 picks the last flag, entry 8 * 4 + 8 = 40. AS and UAS come in seconds:
// 65536 is 18 h 12 min 16 s. A block seen earlier overrides an OK state.
TEST_F(InterfaceDecoders, Jl08Streams) {
  const std::string lock = BytesAt(10, {{0, 1}});
  RunAll({
      {"block", BRD_JL08, 0, {}, {".5.3.1.0", lock}, {{Jl(3, 1), "Блокирован"}}, {Jl(3, 1)}},
      {"unblock", BRD_JL08, 0, {{".5.3.1.0", lock}}, {".5.3.1.0", BytesAt(10, {})},
       {{Jl(3, 1), "Разблокирован"}}, {Jl(3, 1)}},
      {"other block byte leaves it", BRD_JL08, 0, {{".5.3.1.0", lock}}, {".5.3.1.0", BytesAt(10, {{0, 2}})},
       {}, {}},
      {"block answer of 9 bytes", BRD_JL08, 0, {}, {".5.3.1.0", BytesAt(9, {{0, 1}})}, {}, {}},
      {"state OK with counters", BRD_JL08, 0, {}, {".6.3.1.0", JlState(0, {0, 0, 1, 2}, {0, 0, 0, 61}, {0, 1, 0, 0})},
       {{Jl(3, 2), "OK", MARK_NORMAL}, {Jl(3, 3), "258"}, {Jl(3, 4), "0д0ч1м1c"}, {Jl(3, 5), "0д18ч12м16c"}},
       {Jl(3, 2), Jl(3, 3), Jl(3, 4), Jl(3, 5)}},
      {"counters are unsigned", BRD_JL08, 0, {},
       {".6.8.1.0", JlState(1, {255, 255, 255, 255}, {0, 0, 0, 0}, {0, 0, 0, 0})},
       {{Jl(8, 2), "LOS", MARK_ALARM}, {Jl(8, 3), "4294967295"}, {Jl(8, 4), "0д0ч0м0c"}, {Jl(8, 5), "0д0ч0м0c"}},
       {Jl(8, 2), Jl(8, 3), Jl(8, 4), Jl(8, 5)}},
      {"blocked stream reads LOCK", BRD_JL08, 0, {{".5.3.1.0", lock}}, {".6.3.1.0", JlState(0)},
       {{Jl(3, 2), "LOCK", MARK_BLOCKED}, {Jl(3, 3), "0"}, {Jl(3, 4), "0д0ч0м0c"}, {Jl(3, 5), "0д0ч0м0c"}},
       {Jl(3, 2), Jl(3, 3), Jl(3, 4), Jl(3, 5)}},
      {"unknown state", BRD_JL08, 0, {{".6.1.1.0", JlState(0)}}, {".6.1.1.0", JlState(7)},
       {{Jl(1, 2), "Unknown", MARK_ALARM}, {Jl(1, 3), "0"}, {Jl(1, 4), "0д0ч0м0c"}, {Jl(1, 5), "0д0ч0м0c"}},
       {Jl(1, 2)}},
      {"RAI", BRD_JL08, 0, {}, {".6.2.1.0", JlState(5)}, {{Jl(2, 2), "RAI", MARK_ALARM}, {Jl(2, 3), "0"},
       {Jl(2, 4), "0д0ч0м0c"}, {Jl(2, 5), "0д0ч0м0c"}}, {Jl(2, 2), Jl(2, 3), Jl(2, 4), Jl(2, 5)}},
      {"state answer of 17 bytes", BRD_JL08, 0, {}, {".6.3.1.0", BytesAt(17, {})}, {}, {}},
      {"state answer that is no array", BRD_JL08, 0, {}, {".6.3.1.0", "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"}, {}, {}},
      {"port LOS as received", BRD_JL08, 0, {}, {".8.2.1.0", "1"}, {{Jl(2, 6), "1"}}, {Jl(2, 6)}},
      {"port AIS", BRD_JL08, 0, {}, {".8.5.3.0", "0"}, {{Jl(5, 8), "0"}}, {Jl(5, 8)}},
  });
}

TEST_F(InterfaceDecoders, Jl08PortFlagFromTrap) {
  Board(BRD_JL08);
  // A flag fed as a trap is stored like any other answer; the one change reported is entry 8 * 3 +
  // 7 = 31.
  EXPECT_EQ(Feed(".8.4.2.0", "2", true), 1);
  EXPECT_EQ(changes[0], Jl(4, 7));
  EXPECT_EQ(P(Jl(4, 7)).Value, "2");
}

// A channel has three entries in a row: .6.4.2.0 lands on 3 * 3 + 2 = 11 and .7.2.3.0 on 3 + 3 =
// 6. The text is not parsed, so xyz is kept as it is.
TEST_F(InterfaceDecoders, Uh04ValueAsReceived) {
  RunAll({
      {"receive", BRD_UH04, 0, {}, {".6.1.1.0", "5"}, {{1, "5"}}, {1}},
      {"transmit", BRD_UH04, 0, {}, {".6.4.2.0", "[1,2]"}, {{11, "[1,2]"}}, {11}},
      {"block", BRD_UH04, 0, {}, {".7.2.3.0", "xyz"}, {{6, "xyz"}}, {6}},
  });
}

// Port n owns entries 2n - 1 (state) and 2n (contact). The state decides the contact's mark first:
// blocked and alarm force their own, initialising and unknown give the quiet one, and only a
// working port is marked by its status. An entry that was empty and stays empty is not reported,
// so status 7 lists just entry 5.
TEST_F(InterfaceDecoders, Hj08AndHk08Ports) {
  // b0 is the state (0 blocked, 1 initialising, 2 working, 3 alarm), b1 the contact (0 open, 1
  // call, 2 closed).
  auto port = [](int b0, int b1) { return BytesAt(10, {{0, b0}, {1, b1}}); };
  RunAll({
      {"working, call", BRD_HJ08, 0, {}, {".6.1.1.0", port(2, 1)},
       {{1, "Работа"}, {2, "Вызов", MARK_CALL}}, {1, 2}},
      {"initialising, closed: quiet", BRD_HJ08, 0, {}, {".6.1.1.0", port(1, 2)},
       {{1, "Инициализация"}, {2, "Замкнуто", MARK_QUIET}}, {1, 2}},
      {"working, closed", BRD_HK08, 0, {}, {".6.2.1.0", port(2, 2)},
       {{3, "Работа"}, {4, "Замкнуто", MARK_CLOSED}}, {3, 4}},
      {"working, open", BRD_HK08, 0, {}, {".6.2.1.0", port(2, 0)},
       {{3, "Работа"}, {4, "Разомкнуто", MARK_NORMAL}}, {3, 4}},
      {"working, unknown status", BRD_HJ08, 0, {}, {".6.3.1.0", port(2, 7)},
       {{5, "Работа"}, {6, "", MARK_NORMAL}}, {5}},
      {"blocked", BRD_HJ08, 0, {}, {".6.8.1.0", port(0, 0)},
       {{15, "Блокирован"}, {16, "Разомкнуто", MARK_BLOCKED}}, {15, 16}},
      {"alarm", BRD_HJ08, 0, {}, {".6.8.1.0", port(3, 1)},
       {{15, "Авария"}, {16, "Вызов", MARK_ALARM}}, {15, 16}},
      {"unknown state", BRD_HJ08, 0, {{".6.4.1.0", port(2, 1)}}, {".6.4.1.0", port(9, 9)},
       {{7, ""}, {8, "", MARK_QUIET}}, {7, 8}},
      {"9 bytes", BRD_HJ08, 0, {}, {".6.1.1.0", BytesAt(9, {{0, 2}})}, {}, {}},
  });
}

// The value is compared as text, not as a number, so 01 counts as inactive.
TEST_F(InterfaceDecoders, Tb04Sensors) {
  RunAll({
      {"active", BRD_TB04, 0, {}, {".6.2.1.0", "1"}, {{2, "Активен", MARK_ALARM}}, {2}},
      {"only the text 1 is active", BRD_TB04, 0, {}, {".6.2.1.0", "01"}, {{2, "Не Активен", MARK_NORMAL}}, {2}},
      {"inactive", BRD_TB04, 0, {{".6.4.1.0", "1"}}, {".6.4.1.0", "0"}, {{4, "Не Активен", MARK_NORMAL}}, {4}},
  });
}

// Byte 0 is the block flag, byte 1 the module type and byte 3 a set of bits whose meaning depends
// on the type. For a TB-02 the value 5 (0101) closes contacts 1 and 3; for an XM01 the value 6
// (0110) raises the second and third alarm. An RS-232 has neither, so 255 there reports no
// contact.
TEST_F(InterfaceDecoders, Wg04Modules) {
  RunAll({
      {"no module", BRD_WG04, 0, {}, {".6.1.1.0", BytesAt(8, {})}, {{Wg(1, 1), "нет"}, {Wg(1, 2), "-"}},
       {Wg(1, 1), Wg(1, 2)}},
      {"TB-02 contacts", BRD_WG04, 0, {}, {".6.2.1.0", BytesAt(8, {{0, 1}, {1, 1}, {3, 5}})},
       {{Wg(2, 1), "TB-02"}, {Wg(2, 2), "Нет"}, {Wg(2, 3), "Замкнут"}, {Wg(2, 4), "Разомкнут"},
        {Wg(2, 5), "Замкнут"}, {Wg(2, 6), "Разомкнут"}},
       {Wg(2, 1), Wg(2, 2), Wg(2, 3), Wg(2, 4), Wg(2, 5), Wg(2, 6)}},
      {"XM01 alarms, blocked", BRD_WG04, 0, {}, {".6.4.1.0", BytesAt(8, {{1, 6}, {3, 6}})},
       {{Wg(4, 1), "XM01"}, {Wg(4, 2), "Блокирован"}, {Wg(4, 7), "Нет"}, {Wg(4, 8), "Да"}, {Wg(4, 9), "Да"}},
       {Wg(4, 1), Wg(4, 2), Wg(4, 7), Wg(4, 8), Wg(4, 9)}},
      {"RS-232, odd block byte", BRD_WG04, 0, {}, {".6.3.1.0", BytesAt(8, {{0, 5}, {1, 8}, {3, 255}})},
       {{Wg(3, 1), "RS-232"}, {Wg(3, 2), ""}}, {Wg(3, 1)}},
      {"unknown type", BRD_WG04, 0, {}, {".6.1.1.0", BytesAt(8, {{0, 1}, {1, 3}})},
       {{Wg(1, 1), "Неизвестен"}, {Wg(1, 2), "Нет"}}, {Wg(1, 1), Wg(1, 2)}},
      {"RS-485, RS-422, TB-24", BRD_WG04, 0, {{".6.1.1.0", BytesAt(8, {{1, 4}})}, {".6.2.1.0", BytesAt(8, {{1, 12}})}},
       {".6.3.1.0", BytesAt(8, {{0, 1}, {1, 2}})}, {{Wg(3, 1), "TB-24"}, {Wg(3, 2), "Нет"}}, {Wg(3, 1), Wg(3, 2)}},
      {"7 bytes", BRD_WG04, 0, {}, {".6.1.1.0", BytesAt(7, {{1, 1}})}, {}, {}},
      {"SK entries change nothing", BRD_WG04, 0, {}, {".7.1.1.0", BytesAt(8, {{1, 1}})}, {}, {}},
  });
  // The row with three modules lists only the last one's entries, so the names for types 4 and 12
  // are read here.
  Board(BRD_WG04);
  Feed(".6.1.1.0", BytesAt(8, {{1, 4}}));
  Feed(".6.2.1.0", BytesAt(8, {{1, 12}}));
  EXPECT_EQ(P(Wg(1, 1)).Value, "RS-485");
  EXPECT_EQ(P(Wg(2, 1)).Value, "RS-422");
}

// Neighbouring entries are written by their offset from Index; a list cut short (or a
// stream whose entries are missing) is written only as far as it reaches.
TEST_F(InterfaceDecoders, OffsetsStayInsideTheList) {
  Board(BRD_JL08);
  S().ParCount = Jl(8, 2);  // stream 8 keeps only its block and state entries
  // The state is entry 58, the last one left; CODE would be 59, so its value 9 is dropped and one
  // change counted.
  EXPECT_EQ(Feed(".6.8.1.0", JlState(0, {0, 0, 0, 9})), 1);
  EXPECT_EQ(P(Jl(8, 2)).Value, "OK");
  EXPECT_EQ(P(Jl(8, 3)).Value, "");

  Board(BRD_WG04);
  S().ParCount = Wg(4, 3);
  // The value 15 closes all four contacts, but only the first, entry 48, is still in the list.
  Feed(".6.4.1.0", BytesAt(8, {{1, 1}, {3, 15}}));
  EXPECT_EQ(P(Wg(4, 3)).Value, "Замкнут");
  EXPECT_EQ(P(Wg(4, 4)).Value, "");

  // Index at the end of the list, and Index from outside it.
  Board(BRD_HJ08);
  TChangeList ch{};
  // Called directly to pass an Index that does not match the OID: port 8 starts at 15, yet 16 is
  // given. The state goes to 16, and the contact, due at 17, has no place.
  EXPECT_EQ(SLOT_GETINF_HJ08(kNode, dev(), kSlot, ch, false, 16, BytesAt(10, {{0, 2}}), ".6.8.1.0"), 1);
  EXPECT_EQ(P(16).Value, "Работа");
  EXPECT_EQ(P(17).Value, "");
  // Entries count from 1. Index 0 is refused as a whole, so entry 1, where the contact would fall,
  // stays empty too.
  EXPECT_EQ(SLOT_GETINF_HJ08(kNode, dev(), kSlot, ch, false, 0, BytesAt(10, {{0, 2}}), ".6.8.1.0"), 0);
  EXPECT_EQ(P(1).Value, "");
  EXPECT_EQ(SLOT_GETINF_TB04(kNode, dev(), kSlot, ch, false, 91, "1", ".6.1.1.0"), 0);
}
