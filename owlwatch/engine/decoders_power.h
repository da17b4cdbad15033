// Decoders of the chassis power boards (VQ-48, VQ-220, ZC-220, VQ-220D, VQ-220-KRT,
// VQ-48D, VQ-24D) and of the remote-feed boards (YM-01, YM-400, YM-650). Each keeps the
// decoder contract of board_catalogue.h.
#pragma once

#include "board_catalogue.h"

uint16_t SLOT_GETINF_VQ(uint16_t DevID, T3UDev& dev, int slot, TChangeList& changes, bool FromTrap, int Index,
                        const std::string& Value, const std::string& OID);
uint16_t SLOT_GETINF_ZC(uint16_t DevID, T3UDev& dev, int slot, TChangeList& changes, bool FromTrap, int Index,
                        const std::string& Value, const std::string& OID);
uint16_t SLOT_GETINF_VQ220D(uint16_t DevID, T3UDev& dev, int slot, TChangeList& changes, bool FromTrap, int Index,
                            const std::string& Value, const std::string& OID);
uint16_t SLOT_GETINF_VQ220KRT(uint16_t DevID, T3UDev& dev, int slot, TChangeList& changes, bool FromTrap,
                              int Index, const std::string& Value, const std::string& OID);
uint16_t SLOT_GETINF_VQ48D(uint16_t DevID, T3UDev& dev, int slot, TChangeList& changes, bool FromTrap, int Index,
                           const std::string& Value, const std::string& OID);
uint16_t SLOT_GETINF_YM01(uint16_t DevID, T3UDev& dev, int slot, TChangeList& changes, bool FromTrap, int Index,
                          const std::string& Value, const std::string& OID);
uint16_t SLOT_GETINF_YM400(uint16_t DevID, T3UDev& dev, int slot, TChangeList& changes, bool FromTrap, int Index,
                           const std::string& Value, const std::string& OID);

// The power rating ("Исполнение", Вт) of a VQ-220D, VQ-220-KRT, VQ-48D or VQ-24D board
// of this variant; the board does not report it.
std::string PowerRating(int kind, int variant);
