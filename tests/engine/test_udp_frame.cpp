#include <gtest/gtest.h>

#include <string>

#include "udp_frame.h"

namespace {

std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(char(uint8_t(b)));
  return s;
}

T3UDev Node(int trakt) {
  T3UDev d;
  d.Thr.Trakt = trakt;
  return d;
}

}  // namespace

TEST(UdpFrame, PlainRequestBytes) {
  // Trakt 3, command 1, no payload: 03 01, check byte 02.
  const std::string msg = CRT_MSG(Node(3), 1);
  EXPECT_EQ(msg, B({0x03, 0x01}));
  EXPECT_EQ(UDP_FRAME(msg), B({0x7E, 0x03, 0x01, 0x02, 0x7E}));
}

TEST(UdpFrame, StuffingOfMarkAndEscapeAndRestore) {
  // Payload holds "~" and "}"; the check byte 0x7E ^ 0x7D ^ 0x05 ^ 0x18 = 0x1E.
  const std::string msg = B({0x05, 0x18, 0x7E, 0x41, 0x7D});
  ASSERT_EQ(CHSbin(msg), 0x05 ^ 0x18 ^ 0x7E ^ 0x41 ^ 0x7D);
  const std::string frame = UDP_FRAME(msg);
  EXPECT_EQ(frame, B({0x7E, 0x05, 0x18, 0x7D, 0x5E, 0x41, 0x7D, 0x5D, CHSbin(msg), 0x7E}));

  std::string buf = frame, out;
  ASSERT_TRUE(ExtractMsg(buf, out));
  EXPECT_EQ(out, "~" + msg + char(CHSbin(msg)) + "~");
  EXPECT_EQ(CHSbin(out), 0);  // the delimiters cancel out
  EXPECT_TRUE(buf.empty());
}

TEST(UdpFrame, CheckByteThatNeedsStuffing) {
  // 0x7E ^ 0x00 = 0x7E: the check byte itself is stuffed.
  const std::string msg = B({0x7E, 0x00});
  EXPECT_EQ(UDP_FRAME(msg), B({0x7E, 0x7D, 0x5E, 0x00, 0x7D, 0x5E, 0x7E}));
}

TEST(UdpFrame, ChannelsOfARequest) {
  const std::string msg = CRT_MSG(Node(5), 2, B({0x10}));
  struct Row {
    const char* pair;
    int a_addr;   // address byte of frame A
    bool has_b;
  };
  for (const Row& r : {Row{"A", 0x05, false}, Row{"B", 0x85, false}, Row{"AB", 0x05, true}, Row{"", 0x05, false},
                       Row{"X", 0x05, false}}) {
    SCOPED_TRACE(r.pair);
    const TUdpFrames f = UDP_FRAMES_FOR_PAIR(msg, r.pair);
    EXPECT_EQ(uint8_t(f.A[1]), r.a_addr);
    EXPECT_EQ(f.B.empty(), !r.has_b);
  }
  // "AB": identical but for bit 7 of the address byte and the check byte.
  const TUdpFrames ab = UDP_FRAMES_FOR_PAIR(msg, "AB");
  EXPECT_EQ(ab.A, B({0x7E, 0x05, 0x02, 0x10, 0x05 ^ 0x02 ^ 0x10, 0x7E}));
  EXPECT_EQ(ab.B, B({0x7E, 0x85, 0x02, 0x10, 0x85 ^ 0x02 ^ 0x10, 0x7E}));
}

TEST(UdpFrame, RequestAddressKeepsOnlyTheLowSevenBits) {
  // Trakt 133 = 0x85: the message carries 0x85, channel A clears bit 7.
  const std::string msg = CRT_MSG(Node(133), 0);
  EXPECT_EQ(uint8_t(msg[0]), 0x85);
  EXPECT_EQ(uint8_t(UDP_FRAMES_FOR_PAIR(msg, "A").A[1]), 0x05);
}

TEST(UdpFrame, AnswerChecks) {
  // Trakt 5 on channel B answers with address byte 0xFA (bit 7 set, 127 - 5 = 122).
  std::string answer = B({0xFA, 0x01, 0x33});
  std::string buf = UDP_FRAME(answer), frame;
  ASSERT_TRUE(ExtractMsg(buf, frame));
  TUdpFrameCheck c = UDP_CHECK_FRAME(frame, 5);
  EXPECT_TRUE(c.ok);
  EXPECT_EQ(c.channel, 1);
  EXPECT_FALSE(UDP_CHECK_FRAME(frame, 6).ok);  // another number in the line

  std::string bad = frame;
  bad[3] = char(bad[3] ^ 0x01);  // damaged payload
  EXPECT_FALSE(UDP_CHECK_FRAME(bad, 5).ok);
  EXPECT_FALSE(UDP_CHECK_FRAME(std::string(1, '~'), 5).ok);

  EXPECT_EQ(fGetBits_2(char(0xFA), 0, 7), 0x7A);
  EXPECT_EQ(fGetBit_2(char(0xFA), 7), 1);
  EXPECT_EQ(fGetBit_2(char(0x7A), 7), 0);
  EXPECT_EQ(fGetBits_2(char(0xFA), 4, 5), 0);  // bits that do not exist
  EXPECT_EQ(fGetBit_2(char(0xFA), 8), 0);
}

TEST(UdpFrame, ExtractStrayBytesAndRunOfMarks) {
  // Two stray bytes, three delimiters, a, b, one delimiter, c, d.
  std::string buf = B({0x11, 0x12, 0x7E, 0x7E, 0x7E, 'a', 'b', 0x7E, 'c', 'd'}), msg;
  ASSERT_TRUE(ExtractMsg(buf, msg));
  EXPECT_EQ(msg, "~ab~");
  EXPECT_EQ(buf, "cd");
  EXPECT_FALSE(ExtractMsg(buf, msg));
  EXPECT_EQ(buf, "cd");  // no delimiter: unchanged
  EXPECT_TRUE(msg.empty());
}

TEST(UdpFrame, ExtractIncompleteFrameWaitsForTheRest) {
  std::string buf = B({0x7E, 1, 2, 3}), msg;
  EXPECT_FALSE(ExtractMsg(buf, msg));
  EXPECT_EQ(buf, B({0x7E, 1, 2, 3}));
  // The rest arrives in the next datagram.
  buf += B({4, 0x7E});
  ASSERT_TRUE(ExtractMsg(buf, msg));
  EXPECT_EQ(msg, B({0x7E, 1, 2, 3, 4, 0x7E}));
  EXPECT_TRUE(buf.empty());
}

TEST(UdpFrame, ExtractKeepsOnlyTheOpeningMarkOfAnIncompleteFrame) {
  std::string buf = B({'x', 'y', 0x7E, 0x7E, 'p'}), msg;
  EXPECT_FALSE(ExtractMsg(buf, msg));
  EXPECT_EQ(buf, B({0x7E, 'p'}));
  // A lone delimiter at the end opens nothing yet.
  buf = B({'x', 0x7E});
  EXPECT_FALSE(ExtractMsg(buf, msg));
  EXPECT_EQ(buf, B({'x', 0x7E}));
  buf = B({0x7E});
  EXPECT_FALSE(ExtractMsg(buf, msg));
  EXPECT_EQ(buf, B({0x7E}));
}

TEST(UdpFrame, SplitAndJoinedDatagrams) {
  // Three answers, stuffed bytes included, delivered as odd-sized pieces.
  const std::string m1 = B({0x7C, 0x00, 0x7E}), m2 = B({0x7C, 0x01, 0x7D, 0x7D}), m3 = B({0x7C, 0x02});
  const std::string stream = UDP_FRAME(m1) + UDP_FRAME(m2) + UDP_FRAME(m3);
  for (std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(7), stream.size()}) {
    SCOPED_TRACE(piece);
    std::string buf, msg;
    std::vector<std::string> got;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      buf += stream.substr(at, piece);
      while (ExtractMsg(buf, msg)) got.push_back(msg);
    }
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "~" + m1 + char(CHSbin(m1)) + "~");
    EXPECT_EQ(got[1], "~" + m2 + char(CHSbin(m2)) + "~");
    EXPECT_EQ(got[2], "~" + m3 + char(CHSbin(m3)) + "~");
    for (const auto& g : got) EXPECT_EQ(CHSbin(g), 0);
  }
}

TEST(UdpFrame, OverLongBufferIsDiscardedWhole) {
  std::string buf(UDP_BUF_MAX, 'z'), msg;
  buf[0] = 0x7E;
  EXPECT_FALSE(ExtractMsg(buf, msg));  // exactly the limit: kept, waiting
  EXPECT_EQ(buf.size(), UDP_BUF_MAX);
  buf += UDP_FRAME(B({0x7C, 0x00}));   // a complete frame behind it does not save it
  EXPECT_FALSE(ExtractMsg(buf, msg));
  EXPECT_TRUE(buf.empty());
}

TEST(UdpFrame, UnstuffingLeavesLoneEscapesAndTheLastByte) {
  std::string s = B({0x7E, 0x7D, 0x41, 0x7D, 0x5E, 0x7D, 0x5D, 0x7D});
  CH7d(s);
  EXPECT_EQ(s, B({0x7E, 0x7D, 0x41, 0x7E, 0x7D, 0x7D}));
  std::string one = B({0x7D});
  CH7d(one);
  EXPECT_EQ(one, B({0x7D}));
}
