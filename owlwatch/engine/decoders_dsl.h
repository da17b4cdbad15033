// Decoders of the DSL boards DK-01 and DK-02 (two DSL lines with regenerators, one E1,
// an Ethernet uplink) and of the regenerator pseudo-board "Reg". The DK decoders keep
// the raw answers beside the shown texts and, after every DSL line state, hand the
// board's line state to its regenerators (REG_CHECK_DK_DSL_ALR). Values that reach a
// "Reg" slot are only stored raw (SLOT_GETINF_REG) and decoded together on the
// pseudo-OID "REG_UPDATE" (SLOT_GETINF_REG_UPDATE), which also raises and clears the
// alarm "Авария регенератора".
#pragma once

#include "board_catalogue.h"

uint16_t SLOT_GETINF_DK01(uint16_t DevID, T3UDev& dev, int slot, TChangeList& changes, bool FromTrap, int Index,
                          const std::string& Value, const std::string& OID);
uint16_t SLOT_GETINF_DK02(uint16_t DevID, T3UDev& dev, int slot, TChangeList& changes, bool FromTrap, int Index,
                          const std::string& Value, const std::string& OID);
// Stores the raw value in every parameter with this OID; the shown values are not
// touched and no change is reported.
uint16_t SLOT_GETINF_REG(uint16_t DevID, T3UDev& dev, int slot, TChangeList& changes, bool FromTrap, int Index,
                         const std::string& Value, const std::string& OID);
// Decodes the raw values of a "Reg" slot (parameters 1..54); see the definition.
uint16_t SLOT_GETINF_REG_UPDATE(uint16_t DevID, T3UDev& dev, int slot, TChangeList& changes);

// The pseudo-OID that asks a "Reg" slot to decode its stored raw values.
inline constexpr const char* REG_UPDATE_OID = "REG_UPDATE";
// Text of the regenerator alarm.
inline constexpr const char* REG_ALARM_TEXT = "Авария регенератора";
