// The payload of the simulated devices' answers: our own small text format, which the
// fake decoder program reads back. Texts are Windows-1251 on the wire; fields are
// separated by '|', a parameter is name '=' value '=' unit.
//
//   command 0 (the device itself):  "U|" model "|" present slots "|" param "|" param ...
//                                   (present slots: numbers 1..21 joined with ',')
//   a slot's request:               "S|" slot "|" board name "|" level "|" alarm text
//                                   "|" param "|" param ...
//   command 24 (UPS sub-code):      "X|" sub-code
//
// A TP unit sends its eight sensors as one parameter named kSensors whose value holds
// one character per sensor, '0' normal and '1' alarm. Answers stay short enough for
// the decoder record, which carries at most 90 bytes of a frame.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace udpdev {

inline constexpr const char* kSensors = "*";

struct Param {
  std::string name, value, unit;  // UTF-8
};

struct Answer {
  char kind = 0;  // 'U', 'S', 'X'; 0 when the payload is not ours
  std::string model;          // U
  std::vector<int> slots;     // U: present slots
  int slot = 0;               // S; X: the sub-code
  std::string name;           // S: board name
  int level = 0;              // S
  std::string alarm;          // S
  std::vector<Param> params;  // U: the device's own parameters (slot 22); S: the slot's
};

std::string EncodePayload(const Answer& a);
// Reads a payload; kind 0 when it is not one of ours.
Answer DecodePayload(std::string_view payload);

// Slot of a request (command, payload) of a device: the UPS table (command 1 with the slot
// number minus 1 in BCD) when ups, else the plain command table; 0 when it names no slot.
int SlotOfRequest(uint8_t cmd, std::string_view payload, bool ups);

// The line frame: "~" stuffed(message + XOR check byte) "~", and back. Written apart
// from the station's code on purpose.
std::string Frame(std::string_view msg);
// Splits a byte stream into the unstuffed messages of its complete frames (check byte
// removed); frames with a bad check byte are skipped. Leaves an incomplete tail in buf.
std::vector<std::string> Unframe(std::string& buf);

}  // namespace udpdev
