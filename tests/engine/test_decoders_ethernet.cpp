// Ethernet board decoders: FW-04 and FW-12 / FW-108.
#include "decoders_ethernet.h"
#include "test_decoders_fixture.h"

using namespace dectest;

namespace {

class EthernetDecoders : public DecoderTest {
 protected:
  // FW-12 and FW-108 have no dictionary: a list of 77 parameters at the positions the
  // decoder and the board display use.
  void Fw12Board(int kind, int count = 77) {
    Board(kind);
    for (int i = 1; i <= count; ++i) P(i).SetTexts("P" + std::to_string(i), "", ".x");
    S().ParCount = count;
  }
  uint16_t Fw12(const std::string& oid, const std::string& value) {
    changes.fill(0);
    return BOARD_DECODERS[S().BrdKind](kNode, dev(), kSlot, changes, false, 1, value, oid);
  }
};

// 16 bytes: byte 0 unused, then (link, duplex, speed) for ports 1..5.
std::string Ports(const std::vector<int>& triples) {
  std::vector<int> b(16, 0);
  for (std::size_t i = 0; i < triples.size() && i < 15; ++i) b[i + 1] = triples[i];
  return Bytes(b);
}

}  // namespace

TEST_F(EthernetDecoders, Fw04Ports) {
  RunAll({
      {"1000M full duplex, port 2 down", BRD_FW04, 0, {}, {".8.0", Ports({1, 1, 2})},
       {{1, "1000M/FD"}, {2, "Down"}, {3, "Down"}, {4, "Down"}, {5, "Down"}}, {1, 2, 3, 4, 5}},
      {"every speed", BRD_FW04, 0, {}, {".8.0", Ports({1, 0, 7, 1, 1, 1, 1, 0, 0, 1, 1, 3, 2, 1, 1})},
       {{1, "undef/HD"}, {2, "100M/FD"}, {3, "10M/HD"}, {4, "undef/FD"}, {5, "Down"}}, {1, 2, 3, 4, 5}},
      {"unchanged ports", BRD_FW04, 0, {{".8.0", Ports({1, 1, 2})}}, {".8.0", Ports({1, 1, 2, 1, 0, 1})},
       {{1, "1000M/FD"}, {2, "100M/HD"}, {3, "Down"}, {4, "Down"}, {5, "Down"}}, {2}},
      {"15 bytes", BRD_FW04, 0, {}, {".8.0", BytesAt(15, {{1, 1}})}, {}, {}},
  });
}

TEST_F(EthernetDecoders, Fw12FixedPositions) {
  Fw12Board(BRD_FW12);
  // Stream 16 state: positions 75, 76, 77.
  EXPECT_EQ(Fw12(".11.16.1.0", BytesAt(14, {{5, 2}, {9, 61}, {12, 1}})), 0);  // empty dictionary: no change
  EXPECT_EQ(P(75).Value, "LOF");
  EXPECT_EQ(P(76).Value, "0д0ч1м1c");
  EXPECT_EQ(P(77).Value, "0д0ч4м16c");
  EXPECT_EQ(P(74).Value, "");
  // Unknown state byte leaves the state, counters still written.
  Fw12(".11.16.1.0", BytesAt(14, {{5, 6}}));
  EXPECT_EQ(P(75).Value, "LOF");
  EXPECT_EQ(P(76).Value, "0д0ч0м0c");
  // 13 bytes: nothing.
  Fw12(".11.1.1.0", BytesAt(13, {}));
  EXPECT_EQ(P(15).Value, "");
  // Stream 1 block.
  Fw12(".10.1.1.0", BytesAt(10, {{0, 1}}));
  EXPECT_EQ(P(14).Value, "Блокирован");
  Fw12(".10.1.1.0", BytesAt(10, {{0, 3}}));
  EXPECT_EQ(P(14).Value, "Блокирован");
  Fw12(".10.1.1.0", BytesAt(9, {}));
  EXPECT_EQ(P(14).Value, "Блокирован");
  Fw12(".10.1.1.0", BytesAt(10, {}));
  EXPECT_EQ(P(14).Value, "Разблокирован");
  // Optical port 2 state with no link: 11, 12, 13.
  Fw12(".16.2.1.0", BytesAt(9, {{0, 0}, {4, 10}, {8, 1}}));
  EXPECT_EQ(P(11).Value, "NO LINK");
  EXPECT_EQ(P(12).Value, "0д0ч0м10c");
  EXPECT_EQ(P(13).Value, "0д0ч0м1c");
  Fw12(".16.1.1.0", BytesAt(9, {{0, 1}}));
  EXPECT_EQ(P(7).Value, "OK");
  // Optical port 1 block marks its entry read.
  P(6).Read = false;
  Fw12(".15.1.1.0", Bytes({1, 0}));
  EXPECT_EQ(P(6).Value, "Блокирован");
  EXPECT_TRUE(P(6).Read);
  Fw12(".15.2.1.0", Bytes({1}));
  EXPECT_EQ(P(10).Value, "");
  // Ethernet ports.
  Fw12(".8.0", Ports({1, 1, 1}));
  EXPECT_EQ(P(1).Value, "100M/FD");
  EXPECT_EQ(P(2).Value, "Down");
}

TEST_F(EthernetDecoders, Fw108OutOfRangeNumbersAndShortLists) {
  Fw12Board(BRD_FW108, 20);
  // Stream 16 lies beyond a list of 20: skipped, no exception.
  EXPECT_NO_THROW(Fw12(".11.16.1.0", BytesAt(14, {{5, 1}})));
  // Stream and port numbers outside their ranges are ignored.
  for (const char* oid : {".11.0.1.0", ".11.17.1.0", ".16.3.1.0", ".15.0.1.0", ".10.99999.1.0", ".11.1.2.0"})
    Fw12(oid, BytesAt(16, {{0, 1}, {5, 1}}));
  for (int i = 1; i <= 20; ++i) EXPECT_EQ(P(i).Value, "") << i;
  Fw12(".11.1.1.0", BytesAt(14, {{5, 4}}));
  EXPECT_EQ(P(15).Value, "SLIP");
}
