/*
 * Builds and takes apart the line frames. For a request, CRT_MSG makes the message and
 * UDP_FRAMES_FOR_PAIR sets the channel bit and has UDP_FRAME wrap it; for an answer, ExtractMsg
 * cuts one frame from the buffer and unstuffs it, after which UDP_CHECK_FRAME can judge it. The
 * check must come after unstuffing, as the check byte covers the plain bytes.
 */
#include "udp_frame.h"

std::string CRT_MSG(const T3UDev& d, uint8_t cmd, std::string_view payload) {
  std::string msg;
  msg.reserve(2 + payload.size());
  msg.push_back(char(uint8_t(d.Thr.Trakt & 0xFF)));
  msg.push_back(char(cmd));
  msg.append(payload);
  return msg;
}

uint8_t CHSbin(std::string_view bytes) {
  uint8_t x = 0;
  for (unsigned char c : bytes) x ^= c;
  return x;
}

std::string UDP_FRAME(std::string_view msg) {
  std::string out;
  out.reserve(msg.size() * 2 + 4);
  out.push_back(UDP_FRAME_MARK);
  auto put = [&out](char c) {
    if (c == UDP_FRAME_MARK) {
      out.push_back(UDP_FRAME_ESC);
      out.push_back(0x5E);
    } else if (c == UDP_FRAME_ESC) {
      out.push_back(UDP_FRAME_ESC);
      out.push_back(0x5D);
    } else {
      out.push_back(c);
    }
  };
  for (char c : msg) put(c);
  // The check byte is taken over the unstuffed message and is stuffed itself: for 7C 01 it is 7D,
  // so the frame is 7E 7C 01 7D 5D 7E.
  put(char(CHSbin(msg)));
  out.push_back(UDP_FRAME_MARK);
  return out;
}

TUdpFrames UDP_FRAMES_FOR_PAIR(std::string_view msg, std::string_view pair) {
  TUdpFrames f;
  if (msg.empty()) return f;
  std::string a(msg);
  // Bit 7 may be set by the low byte of Trakt, so it is cleared first: 200 (C8) becomes 48 for A
  // and C8 for B. Each channel is framed on its own because its check byte differs.
  a[0] = char(uint8_t(a[0]) & 0x7F);
  if (pair == "B") {
    a[0] = char(uint8_t(a[0]) | 0x80);
  } else if (pair == "AB") {
    std::string b = a;
    b[0] = char(uint8_t(b[0]) | 0x80);
    f.B = UDP_FRAME(b);
  }
  f.A = UDP_FRAME(a);
  return f;
}

void CH7d(std::string& bytes) {
  if (bytes.size() < 2) return;
  std::string out;
  out.reserve(bytes.size());
  // The loop stops before the last byte, so reading i + 1 stays inside the text.
  const std::size_t last = bytes.size() - 1;
  std::size_t i = 0;
  while (i < last) {
    if (bytes[i] == UDP_FRAME_ESC && bytes[i + 1] == 0x5E) {
      out.push_back(UDP_FRAME_MARK);
      i += 2;
    } else if (bytes[i] == UDP_FRAME_ESC && bytes[i + 1] == 0x5D) {
      out.push_back(UDP_FRAME_ESC);
      i += 2;
    } else {
      out.push_back(bytes[i]);
      ++i;
    }
  }
  // The last byte is never the first of a pair (a pair may have consumed it).
  if (i == last) out.push_back(bytes[last]);
  bytes.swap(out);
}

bool ExtractMsg(std::string& buf, std::string& msg) {
  msg.clear();
  if (buf.size() > UDP_BUF_MAX) {
    buf.clear();
    return false;
  }
  if (buf.size() < 2) return false;
  const std::size_t open = buf.find(UDP_FRAME_MARK);
  if (open == std::string::npos || open >= buf.size() - 1) return false;
  std::size_t body = open;
  while (body < buf.size() && buf[body] == UDP_FRAME_MARK) ++body;
  // Candidate: one "~" followed by what comes after the run.
  const std::size_t close = buf.find(UDP_FRAME_MARK, body);
  if (close == std::string::npos) {
    // Keeps one "~" in front of the unfinished body, so the next datagram can complete it; a
    // buffer of "~~~" shrinks to "~".
    buf.erase(0, body - 1);
    return false;
  }
  msg.reserve(close - body + 2);
  msg.push_back(UDP_FRAME_MARK);
  msg.append(buf, body, close - body + 1);
  buf.erase(0, close + 1);
  // Unstuffed only after the closing mark is found, since a restored "~" in the body would look
  // like a delimiter.
  CH7d(msg);
  return true;
}

uint8_t fGetBits_2(char c, int start, int count) {
  if (start < 0 || count < 1 || start + count > 8) return 0;
  const unsigned b = uint8_t(c);
  // The left shift pushes out the bits above the field, the right shift those below it: B4 with
  // start 2 and count 3 becomes A0, then 5.
  return uint8_t(((b << (8 - start - count)) & 0xFF) >> (8 - count));
}

uint8_t fGetBit_2(char c, int bit) {
  if (bit < 0 || bit > 7) return 0;
  return uint8_t((uint8_t(c) >> bit) & 1);
}

TUdpFrameCheck UDP_CHECK_FRAME(std::string_view frame, int32_t trakt) {
  TUdpFrameCheck r;
  // The XOR may run over the whole frame because the two "~" cancel each other out.
  if (frame.size() < 2 || CHSbin(frame) != 0) return r;
  const char addr = frame[1];
  // Address byte 7A holds 122 and so matches trakt 5 on channel 0; FA is the same trakt on channel
  // 1.
  if (127 - int(fGetBits_2(addr, 0, 7)) != trakt) return r;
  r.channel = fGetBit_2(addr, 7);
  r.ok = true;
  return r;
}
