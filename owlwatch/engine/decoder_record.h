// The decoder exchange record: what the station and the outside decoder program send each
// other, in both directions, as exactly DEC_REC_SIZE bytes.
//
// Wire rules: integers little-endian; a text field string[k] is one length byte (0..k)
// followed by k bytes of Windows-1251 text (bytes after the text zero); a date-time is a
// little-endian double counting days since 1899-12-30; every reserved byte is zero in the
// records the station sends. The layout is fixed below as byte-array structs whose
// offsets are checked at compile time.
//
// In memory (TDecoderRec) texts are UTF-8, except Text, which carries raw bytes (a line
// message with its frame marks, or the settings request).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "time/tdatetime.h"

constexpr std::size_t DEC_REC_SIZE = 218168;
constexpr int DEC_SLOTS = 22;    // slots 1..22
constexpr int DEC_PARAMS = 90;   // parameters 1..90 per slot
constexpr int DEC_ALARMS = 10;   // alarm entries 1..10
constexpr std::size_t DEC_TEXT_MAX = 90;

// Commands (the Cmd byte).
enum : uint8_t {
  DEC_CMD_DATA = 0,      // a line message of a node with the node's state
  DEC_CMD_SETTINGS = 1,  // show the decoder's settings for a node
  DEC_CMD_QUIT = 2,      // the decoder ends
};

// ---------------------------------------------------------------------------------
// Wire layout
// ---------------------------------------------------------------------------------

struct TDecoderParamWire {
  uint8_t Name[31];   // string[30]
  uint8_t Value[65];  // string[64]
  uint8_t Units[11];  // string[10]
};

struct TDecoderSlotWire {
  uint8_t Present;
  uint8_t Res1;
  uint8_t Code[2];        // unsigned 16-bit
  uint8_t Name[65];       // string[64]
  uint8_t Res2;
  uint8_t AlrLevel[2];    // 16-bit
  uint8_t LastAlarm[101]; // string[100]
  TDecoderParamWire Params[DEC_PARAMS];
  uint8_t Res3;
  uint8_t ParCount[4];    // signed 32-bit
};

struct TDecoderAlarmWire {
  uint8_t Start[8];   // double, days since 1899-12-30
  uint8_t Slot[4];    // signed 32-bit
  uint8_t Name[101];  // string[100]
  uint8_t Res1[3];
  uint8_t Prio[4];    // signed 32-bit
  uint8_t OID[101];   // string[100]
  uint8_t Res2[3];
};

struct TDecoderRecWire {
  uint8_t HasAlarms;
  uint8_t Res1[3];
  uint8_t IP[21];        // string[20]
  uint8_t Res2[3];
  uint8_t Trakt[4];      // signed 32-bit
  uint8_t Pair[3];       // string[2]
  uint8_t Res3;
  uint8_t Tick[4];       // signed 32-bit
  uint8_t AnsCount[4];   // signed 32-bit
  TDecoderSlotWire Slots[DEC_SLOTS];
  uint8_t NoAns[4];      // signed 32-bit
  uint8_t AlrCount[4];   // signed 32-bit, 0..10
  uint8_t Res4[4];
  TDecoderAlarmWire Alarms[DEC_ALARMS];
  uint8_t Text[91];      // string[90], raw bytes
  uint8_t Res5;
  uint8_t DevNum[2];     // unsigned 16-bit
  uint8_t Cmd;
  uint8_t Res6;
};

static_assert(sizeof(TDecoderParamWire) == 107);
static_assert(offsetof(TDecoderParamWire, Value) == 31);
static_assert(offsetof(TDecoderParamWire, Units) == 96);

static_assert(sizeof(TDecoderSlotWire) == 9808);
static_assert(offsetof(TDecoderSlotWire, Code) == 2);
static_assert(offsetof(TDecoderSlotWire, Name) == 4);
static_assert(offsetof(TDecoderSlotWire, AlrLevel) == 70);
static_assert(offsetof(TDecoderSlotWire, LastAlarm) == 72);
static_assert(offsetof(TDecoderSlotWire, Params) == 173);
static_assert(offsetof(TDecoderSlotWire, Res3) == 9803);
static_assert(offsetof(TDecoderSlotWire, ParCount) == 9804);

static_assert(sizeof(TDecoderAlarmWire) == 224);
static_assert(offsetof(TDecoderAlarmWire, Slot) == 8);
static_assert(offsetof(TDecoderAlarmWire, Name) == 12);
static_assert(offsetof(TDecoderAlarmWire, Prio) == 116);
static_assert(offsetof(TDecoderAlarmWire, OID) == 120);

static_assert(sizeof(TDecoderRecWire) == DEC_REC_SIZE);
static_assert(offsetof(TDecoderRecWire, IP) == 4);
static_assert(offsetof(TDecoderRecWire, Trakt) == 28);
static_assert(offsetof(TDecoderRecWire, Pair) == 32);
static_assert(offsetof(TDecoderRecWire, Tick) == 36);
static_assert(offsetof(TDecoderRecWire, AnsCount) == 40);
static_assert(offsetof(TDecoderRecWire, Slots) == 44);
static_assert(offsetof(TDecoderRecWire, NoAns) == 215820);
static_assert(offsetof(TDecoderRecWire, AlrCount) == 215824);
static_assert(offsetof(TDecoderRecWire, Alarms) == 215832);
static_assert(offsetof(TDecoderRecWire, Text) == 218072);
static_assert(offsetof(TDecoderRecWire, Res5) == 218163);
static_assert(offsetof(TDecoderRecWire, DevNum) == 218164);
static_assert(offsetof(TDecoderRecWire, Cmd) == 218166);

// ---------------------------------------------------------------------------------
// In memory
// ---------------------------------------------------------------------------------

struct TDecoderParam {
  std::string Name;   // up to 30 characters on the wire
  std::string Value;  // up to 64
  std::string Units;  // up to 10
};

struct TDecoderSlot {
  uint8_t Present = 0;
  uint16_t Code = 0;
  std::string Name;       // up to 64
  uint16_t AlrLevel = 0;
  std::string LastAlarm;  // up to 100
  int32_t ParCount = 0;   // the count field as it travels
  // The parameter entries 1..n at [0..n-1]. Encoding writes at most DEC_PARAMS of them;
  // decoding fills ParCount of them (when ParCount is in 0..90).
  std::vector<TDecoderParam> Params;
};

struct TDecoderAlarm {
  plat::TDateTime Start = 0;
  int32_t Slot = 0;
  std::string Name;  // up to 100
  int32_t Prio = 0;
  std::string OID;   // up to 100
};

struct TDecoderRec {
  uint8_t HasAlarms = 0;
  std::string IP;      // up to 20
  int32_t Trakt = 0;
  std::string Pair;    // up to 2
  int32_t Tick = 0;
  int32_t AnsCount = 0;
  std::array<TDecoderSlot, DEC_SLOTS> Slots;  // slot k at [k - 1]
  int32_t NoAns = 0;
  int32_t AlrCount = 0;                        // the count field as it travels
  std::array<TDecoderAlarm, DEC_ALARMS> Alarms;  // entry j at [j - 1]
  std::string Text;    // raw bytes, up to 90
  uint16_t DevNum = 0;
  uint8_t Cmd = DEC_CMD_DATA;

  TDecoderSlot& Slot(int k) { return Slots.at(std::size_t(k - 1)); }
  const TDecoderSlot& Slot(int k) const { return Slots.at(std::size_t(k - 1)); }
};

// Writes the record into out (resized to DEC_REC_SIZE, every byte not written by a
// field zero). Texts are converted to Windows-1251 and cut to their field's size
// (characters without a code become "?"); Text is cut to 90 bytes; AlrCount entries
// (at most 10) and, per slot, at most 90 parameter entries are written.
void DecoderRecEncode(const TDecoderRec& rec, std::string& out);
std::string DecoderRecEncode(const TDecoderRec& rec);

// Reads a record. False (why filled, rec unspecified) for a record that is not exactly
// DEC_REC_SIZE bytes, a text whose length byte exceeds its field, a ParCount outside
// 0..90, an AlrCount outside 0..10, a negative Tick or AnsCount, or an alarm start that
// is not a finite date-time. Reserved bytes are not looked at.
bool DecoderRecDecode(std::string_view bytes, TDecoderRec& rec, std::string* why = nullptr);

// The identity fields of a record as text (for debug lines): "IP/Trakt-Pair #DevNum".
std::string DecoderRecIdentity(const TDecoderRec& rec);
