// Real decoders behind the dispatch: a failed read shows its status text without colour
// and decodes nothing.
#include "cfg_globals.h"
#include "test_decoders_fixture.h"

using namespace dectest;

namespace {
using DispatchedDecoders = DecoderTest;
// Byte 5 carries the state and the other 17 bytes stay zero, so Jl18(0) and Jl18(1) differ in that
// byte alone.
std::string Jl18(int state) { return BytesAt(18, {{5, state}}); }
}  // namespace

// The status is set after each aggregate because it is the last member of Case. The change lists
// stay empty although the shown texts change: a failure text is not reported as a change.
TEST_F(DispatchedDecoders, FailedReadShowsStatusWithoutColour) {
  Case c1{"TB-04 sensor", BRD_TB04, 0, {{".6.2.1.0", "1"}}, {".6.2.1.0", "1"},
          {{2, "noSuchInstance", MARK_NONE}}, {}};
  c1.status = "noSuchInstance";
  // 65793 is 0x010101, so decoding it would show link up and both sensors in alarm. One failed
  // answer must put the status into all three parameters it feeds.
  Case c2{"DK-02 link and both sensors", BRD_DK02, 0, {{".10.0", "256"}}, {".10.0", "65793"},
          {{2, "genErr", MARK_NONE}, {3, "genErr", MARK_NONE}, {4, "genErr", MARK_NONE}}, {}};
  c2.status = "genErr";
  Case c3{"JL-08 stream state group", BRD_JL08, 0, {{".6.1.1.0", Jl18(0)}}, {".6.1.1.0", Jl18(1)},
          {{2, "timeout", MARK_NONE}, {3, "timeout"}, {4, "timeout"}, {5, "timeout"}}, {}};
  c3.status = "timeout";
  // The raw value must stay "2" from the good read, although the failed answer carries "0".
  Case c4{"DK-01 line state keeps its raw value", BRD_DK01, 0, {{".8.1.7.1.4.0", "2"}}, {".8.1.7.1.4.0", "0"},
          {{21, "noSuchName", MARK_NONE, "2"}}, {}};
  c4.status = "noSuchName";
  Case c5{"VQ-220D rating and voltage", BRD_VQ220D, 0, {{".6.0", "2410"}}, {".6.0", "2410"},
          {{1, "genErr"}, {2, "genErr"}}, {}};
  c5.status = "genErr";
  // An empty status still counts as a failure: both texts become empty instead of being decoded
  // from the zero bytes.
  Case c6{"HJ-08 port, status empty text", BRD_HJ08, 0, {{".6.1.1.0", BytesAt(10, {{0, 2}, {1, 1}})}},
          {".6.1.1.0", BytesAt(10, {})}, {{1, "", MARK_NONE}, {2, "", MARK_NONE}}, {}};
  c6.status = "";
  RunAll({c1, c2, c3, c4, c5, c6});
}

TEST_F(DispatchedDecoders, ValueAfterAFailedReadIsAChange) {
  RunAll({
      {"TB-04 sensor back", BRD_TB04, 0, {{".6.1.1.0", "1"}}, {".6.1.1.0", "1"},
       {{1, "Активен", MARK_ALARM}}, {}},
  });
  Board(BRD_TB04);
  Feed(".6.1.1.0", "1");
  // The failed read replaces the shown text with "genErr", so the same "1" afterwards counts as
  // one change. Without this step the repeat would report none, as in the case above.
  Feed(".6.1.1.0", "1", false, "genErr");
  EXPECT_EQ(Feed(".6.1.1.0", "1"), 1);
  EXPECT_EQ(P(1).Value, "Активен");
  EXPECT_EQ(P(1).Mark, MARK_ALARM);
}

TEST_F(DispatchedDecoders, SwitchAndUnknownOids) {
  RunAll({
      {"NX-01 values come from the port counters", BRD_NX01, 0, {}, {"ETH", "5"}, {}, {}},
      {"OID of no parameter", BRD_VQ48, 0, {}, {".8.0", "5"}, {}, {}},
      {"REG_UPDATE on a DK board", BRD_DK01, 0, {}, {"REG_UPDATE", "0000"}, {}, {}},
  });
}

// The trap path hands the priority text to the decoder; each changed parameter becomes
// one alarm, so the change list must name exactly the parameters whose text changed.
TEST_F(DispatchedDecoders, TrapPriorityTexts) {
  // The change list follows the decoded text, not the received value: "1" and then "2" on .10.0
  // both show "Авария", so the second reports nothing.
  RunAll({
      {"VQ-48 restart raised", BRD_VQ48, 0, {}, {".10.0", "2"}, {{5, "Авария"}}, {5}},
      {"VQ-48 restart raised again", BRD_VQ48, 0, {{".10.0", "1"}}, {".10.0", "2"}, {{5, "Авария"}}, {}},
      {"ZC-220 12 V flag", BRD_ZC220, 0, {}, {".12.0", "1"}, {{10, "ДА", MARK_ALARM}}, {10}},
      {"JL-08 port LOF", BRD_JL08, 0, {}, {".8.6.2.0", "2"}, {{47, "2"}}, {47}},
      {"JL-08 state from a trap is no byte array", BRD_JL08, 0, {}, {".6.6.1.0", "2"}, {}, {}},
  });
}
