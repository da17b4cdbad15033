// Byte-coded QVH traps: a frame of alarm and state items per board of a node. The
// receiver for them (QVH_SERV) exists in name only and is never opened, so nothing
// reaches QVHTRAP_UDP_RECVD in a run; the decoder is kept complete and tested.
//
// Frame (byte positions from 1): byte 1 = 1 (message kind), byte 2 a sequence number,
// bytes 3..6 zero, byte 10 a message type, byte 11 bits 1..6 and byte 12 give the
// length (13 + byte 12 + 250 x ((byte 11 >> 1) & 0x3F)), byte 13 zero; items from byte
// 14 on. An item is a header byte (bits 5..7 type, bits 0..4 slot) and its data:
//   0  alarm number           board alarm, level 1, no text
//   1  port, alarm code       "авария на порту " + port, level 1
//   2  state                  "Состояние платы: " + state, level 0
//   4  port, state            "Состояние порта: " + state, level 0
//   5  state, text up to ">"  "Авария платы: " + text, level 1
//   6  state, text up to ">"  "Состояние платы: " + text, level 2
// Types 0, 1, 5 and 6 mark their slot as alarmed; any other type ends the frame.
// QVH_DECODE is a pure function of the bytes; QVH_APPLY and QVHTRAP_UDP_RECVD run on the
// main thread and report through the station's notifications.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "node_model.h"

struct TQvhItem {
  int Type = 0;
  int Slot = 1;          // clamped into 1..22
  int Level = 0;
  std::string Text;      // empty: a board alarm without text
  bool Alarm = false;    // marks the slot as alarmed
};

struct TQvhFrame {
  bool Ok = false;
  std::string Err;       // "Type msg<>1", "No 3Null ", "byte13<>0", "ErrorLen"
  int Seq = 0;
  int MsgType = 0;
  std::vector<TQvhItem> Items;
  std::vector<std::string> Lines;  // debug lines of the decoding
};

TQvhFrame QVH_DECODE(std::string_view bytes);

// The event text of an item: "Трап ЩВХ: " + text, or "Трап ЩВХ: общая авария платы".
std::string QVH_EVENT_TEXT(const TQvhItem& item);

// Applies a decoded frame to a node: each item's level to its present slot
// (TRAP_QVH_SET_NEW_ALR_SLOT), every present slot no alarm item marked to 0, then the
// node's AlrState (TRAP_QVH_SET_NEW_ALR_DEV) with its event and pop-up.
void QVH_APPLY(int node, T3UDev& d, const TQvhFrame& frame);

// One datagram from sender: the polled node of that address, the frame decoded and
// applied; anything else ends with a debug line.
void QVHTRAP_UDP_RECVD(const std::string& sender, std::string_view datagram);
