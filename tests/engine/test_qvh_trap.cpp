// The byte-coded QVH trap decoder: the frame checks in their order, every item kind,
// slot clamping, cut-short and unknown items, and what a frame does to a node.
#include <gtest/gtest.h>

#include <string>

#include "qvh_trap.h"
#include "session_test_support.h"

namespace {

// A frame with the given items; the length bytes follow the body's size.
std::string Frame(const std::string& items, int seq = 7, int type = 3) {
  std::string f(13, '\0');
  f[0] = 1;
  f[1] = char(seq);
  f[9] = char(type);
  const std::size_t body = items.size();
  f[10] = char(((body / 250) & 0x3F) << 1);
  f[11] = char(body % 250);
  return f + items;
}
std::string H(int type, int slot) { return std::string(1, char((type << 5) | slot)); }
std::string B(int v) { return std::string(1, char(v)); }

TEST(QvhDecode, FrameChecksInOrder) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* err;
  };
  std::string bad_type = Frame(H(0, 3) + B(1));
  bad_type[0] = 2;
  bad_type[3] = 5;  // also a bad zero byte: the kind is checked first
  std::string bad_zero = Frame(H(0, 3) + B(1));
  bad_zero[5] = 1;
  std::string bad_13 = Frame(H(0, 3) + B(1));
  bad_13[12] = 1;
  const Case cases[] = {
      {"empty", "", "Type msg<>1"},
      {"kind", bad_type, "Type msg<>1"},
      {"zeros", bad_zero, "No 3Null "},
      {"byte 13", bad_13, "byte13<>0"},
      {"too short", Frame(H(0, 3) + B(1)).substr(0, 14), "ErrorLen"},
      {"too long", Frame(H(0, 3) + B(1)) + "x", "ErrorLen"},
      {"header only", std::string("\x01\x00\x00\x00\x00\x00", 6), "byte13<>0"},
  };
  for (const Case& c : cases) {
    const TQvhFrame f = QVH_DECODE(c.bytes);
    EXPECT_FALSE(f.Ok) << c.what;
    EXPECT_EQ(f.Err, c.err) << c.what;
    ASSERT_FALSE(f.Lines.empty()) << c.what;
    EXPECT_EQ(f.Lines.back(), std::string("ERR = ") + c.err) << c.what;
  }
  // The length counts 250 bytes per unit of bits 1..6 of byte 11.
  std::string long_items;
  for (int i = 0; i < 130; ++i) long_items += H(0, 1 + i % 22) + B(i);
  const TQvhFrame f = QVH_DECODE(Frame(long_items));
  EXPECT_TRUE(f.Ok);
  EXPECT_EQ(f.Items.size(), 130u);
}

TEST(QvhDecode, ItemKinds) {
  const std::string items = H(0, 3) + B(9) +                    // board alarm
                            H(1, 4) + B(2) + B(17) +            // port alarm
                            H(2, 5) + B(6) +                    // board state
                            H(4, 6) + B(1) + B(8) +             // port state
                            H(5, 7) + B(0) + "LOS>" +           // board alarm with text
                            H(6, 8) + B(0) + "\xcd\xee\xf0\xec\xe0>";  // "Норма" in CP1251
  const TQvhFrame f = QVH_DECODE(Frame(items, 42, 9));
  ASSERT_TRUE(f.Ok);
  EXPECT_EQ(f.Seq, 42);
  EXPECT_EQ(f.MsgType, 9);
  struct Want {
    int type, slot, level;
    const char* text;
    bool alarm;
  };
  const Want want[] = {
      {0, 3, 1, "", true},
      {1, 4, 1, "авария на порту 2", true},
      {2, 5, 0, "Состояние платы: 6", false},
      {4, 6, 0, "Состояние порта: 8", false},
      {5, 7, 1, "Авария платы: LOS", true},
      {6, 8, 2, "Состояние платы: Норма", true},
  };
  ASSERT_EQ(f.Items.size(), std::size(want));
  for (std::size_t i = 0; i < f.Items.size(); ++i) {
    EXPECT_EQ(f.Items[i].Type, want[i].type) << i;
    EXPECT_EQ(f.Items[i].Slot, want[i].slot) << i;
    EXPECT_EQ(f.Items[i].Level, want[i].level) << i;
    EXPECT_EQ(f.Items[i].Text, want[i].text) << i;
    EXPECT_EQ(f.Items[i].Alarm, want[i].alarm) << i;
  }
  EXPECT_EQ(QVH_EVENT_TEXT(f.Items[0]), "Трап ЩВХ: общая авария платы");
  EXPECT_EQ(QVH_EVENT_TEXT(f.Items[1]), "Трап ЩВХ: авария на порту 2");
}

TEST(QvhDecode, SlotsAreClampedAndBadItemsEndTheFrame) {
  // Slot 0 becomes 1, slot 30 becomes 22.
  TQvhFrame f = QVH_DECODE(Frame(H(0, 0) + B(1) + H(0, 30) + B(1)));
  ASSERT_EQ(f.Items.size(), 2u);
  EXPECT_EQ(f.Items[0].Slot, 1);
  EXPECT_EQ(f.Items[1].Slot, 22);
  EXPECT_NE(std::find(f.Lines.begin(), f.Lines.end(), "Slot 30 вышел за пределы. Приведен."), f.Lines.end());
  // An unknown type skips the rest of the frame.
  f = QVH_DECODE(Frame(H(0, 2) + B(1) + H(3, 2) + B(1) + H(0, 4) + B(1)));
  EXPECT_EQ(f.Items.size(), 1u);
  EXPECT_EQ(f.Lines.back(), "Unknown type");
  // A text without its ">" runs to the end; a port item without its second byte is dropped.
  f = QVH_DECODE(Frame(H(5, 2) + B(0) + "AIS"));
  ASSERT_EQ(f.Items.size(), 1u);
  EXPECT_EQ(f.Items[0].Text, "Авария платы: AIS");
  f = QVH_DECODE(Frame(H(0, 2) + B(1) + H(1, 3) + B(4)));
  EXPECT_EQ(f.Items.size(), 1u);
  // A lone trailing byte is no item.
  f = QVH_DECODE(Frame(H(0, 2) + B(1) + H(0, 3)));
  EXPECT_EQ(f.Items.size(), 1u);
}

class QvhApply : public sesstest::EngineFixture {};

TEST_F(QvhApply, LevelsEventsStateAndPopUp) {
  T3UDev& d = chassis(1, "127.0.0.3", "Узел");
  for (int s : {3, 4, 5}) d.Slots[s].Present = true;
  d.Slots[5].AlrLevel = 1;  // alarmed before; no item marks it now
  d.AlrState = ALRS_NONE;
  QVHTRAP_UDP_RECVD("127.0.0.3", Frame(H(5, 3) + B(0) + "LOS>" + H(0, 9) + B(1)));
  EXPECT_EQ(d.Slots[3].AlrLevel, 1);
  EXPECT_EQ(d.Slots[5].AlrLevel, 0);
  EXPECT_EQ(d.Slots[9].AlrLevel, 0);  // not present: untouched
  EXPECT_EQ(d.AlrState, ALRS_PRESENT);
  ASSERT_EQ(notify.events.size(), 3u);
  EXPECT_EQ(notify.events[0].slot, 3);
  EXPECT_EQ(notify.events[0].text, "Трап ЩВХ: Авария платы: LOS");
  EXPECT_EQ(notify.events[1].slot, 5);
  EXPECT_EQ(notify.events[1].level, 0);
  EXPECT_EQ(notify.events[2].slot, 0);
  EXPECT_EQ(notify.events[2].level, 1);
  EXPECT_EQ(notify.events[2].text, "Трап ЩВХ: Общая авария блока");
  ASSERT_EQ(notify.alerts.size(), 1u);
  EXPECT_EQ(notify.alerts[0].second, "Общая авария блока(по трапу ЩВХ)");
  // The same frame again changes nothing.
  QVHTRAP_UDP_RECVD("127.0.0.3", Frame(H(5, 3) + B(0) + "LOS>"));
  EXPECT_EQ(notify.events.size(), 3u);
  // A state item alone clears: slot to 0, node to 0, no pop-up.
  QVHTRAP_UDP_RECVD("127.0.0.3", Frame(H(2, 3) + B(1)));
  EXPECT_EQ(d.Slots[3].AlrLevel, 0);
  EXPECT_EQ(d.AlrState, ALRS_NONE);
  EXPECT_EQ(notify.events.back().level, 0);
  EXPECT_EQ(notify.alerts.size(), 1u);
}

TEST_F(QvhApply, StrangersStoppedNodesAndBadFramesChangeNothing) {
  T3UDev& d = chassis(1, "127.0.0.3", "Узел");
  d.Slots[3].Present = true;
  d.AlrState = ALRS_NONE;
  const std::string frame = Frame(H(0, 3) + B(1));
  QVHTRAP_UDP_RECVD("127.0.0.99", frame);
  d.Poll = false;
  QVHTRAP_UDP_RECVD("127.0.0.3", frame);
  d.Poll = true;
  QVHTRAP_UDP_RECVD("127.0.0.3", frame.substr(0, frame.size() - 1));
  EXPECT_EQ(d.Slots[3].AlrLevel, 0);
  EXPECT_EQ(d.AlrState, ALRS_NONE);
  EXPECT_TRUE(notify.events.empty());
}

}  // namespace
