// The UDP line frame of KV-2U, KV-1U, UPS and TP nodes.
//
// A line message is: address byte, command byte, payload. In requests the address byte
// is the low 7 bits of the node's number in its line (Trakt) with bit 7 = channel (0 for
// "A", 1 for "B"); in answers bits 0-6 hold 127 - Trakt and bit 7 the channel.
//
// On the wire a message travels as
//   "~"  stuffed(message + check byte)  "~"
// where the check byte is the XOR of all bytes of the message (so the XOR over message
// and check byte is 0) and stuffing turns "~" (0x7E) into "}^" (0x7D 0x5E) and "}" (0x7D)
// into "}]" (0x7D 0x5D). One request is one datagram; answers may arrive split or joined
// across datagrams and are reassembled in the node's receive buffer with ExtractMsg.
//
// Everything here is a pure function of its arguments. Byte strings are std::string used
// as byte containers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "node_model.h"

constexpr char UDP_FRAME_MARK = 0x7E;   // "~"
constexpr char UDP_FRAME_ESC = 0x7D;    // "}"
// A receive buffer longer than this without a complete frame is discarded whole.
constexpr std::size_t UDP_BUF_MAX = 1600;

// The line message of a node: low byte of Trakt, the command, the payload.
std::string CRT_MSG(const T3UDev& d, uint8_t cmd, std::string_view payload = {});

// XOR of all bytes.
uint8_t CHSbin(std::string_view bytes);

// One frame: the message, its check byte appended, stuffed and enclosed in "~" ... "~".
std::string UDP_FRAME(std::string_view msg);

// The frames of one request on a line channel: A (channel A, or the only frame) and B
// (channel B of an "AB" node, else empty). The address byte gets bit 7 cleared for A and
// set for B; channel "B" sends its only frame with bit 7 set; any other channel text
// counts as "A".
struct TUdpFrames {
  std::string A;
  std::string B;
};
TUdpFrames UDP_FRAMES_FOR_PAIR(std::string_view msg, std::string_view pair);

// Takes the next complete frame out of a receive buffer:
// - a buffer longer than UDP_BUF_MAX is emptied (false);
// - the first "~" among all bytes but the last opens a frame (none: buffer unchanged,
//   false); a run of "~" counts as one;
// - the next "~" closes it: msg = the frame with both delimiters, unstuffed (CH7d), the
//   buffer keeps what follows, true;
// - no closing "~" yet: the buffer keeps the incomplete frame from its opening "~", false.
bool ExtractMsg(std::string& buf, std::string& msg);

// Removes the stuffing in place: from the first byte to the one before the last, "}^"
// becomes "~" and "}]" becomes "}".
void CH7d(std::string& bytes);

// The bit field / single bit of one byte, as fGetBits and fGetBit do for texts.
uint8_t fGetBits_2(char c, int start, int count);
uint8_t fGetBit_2(char c, int bit);

// Checks of one extracted frame of a node (receive loop): XOR over all bytes 0, the
// number in the line (127 - low 7 bits of the address byte) equal to trakt. The channel
// of the frame is bit 7 of the address byte.
struct TUdpFrameCheck {
  bool ok = false;
  int channel = 0;
};
TUdpFrameCheck UDP_CHECK_FRAME(std::string_view frame, int32_t trakt);
