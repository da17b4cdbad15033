// Decoders of the chassis interface boards: JL-08 (eight E1 streams), UH-04 (four
// signalling interfaces), HJ-08 / HK-08 (eight voice ports), TB-04 (four sensor inputs)
// and WG-04 (four plug-in serial modules). Most answers are byte arrays "[n,n,...]"
// whose bytes are spread over neighbouring parameters. Each keeps the decoder contract
// of board_catalogue.h.
#pragma once

#include "board_catalogue.h"

uint16_t SLOT_GETINF_JL(uint16_t DevID, T3UDev& dev, int slot, TChangeList& changes, bool FromTrap, int Index,
                        const std::string& Value, const std::string& OID);
uint16_t SLOT_GETINF_UH04(uint16_t DevID, T3UDev& dev, int slot, TChangeList& changes, bool FromTrap, int Index,
                          const std::string& Value, const std::string& OID);
uint16_t SLOT_GETINF_HJ08(uint16_t DevID, T3UDev& dev, int slot, TChangeList& changes, bool FromTrap, int Index,
                          const std::string& Value, const std::string& OID);
uint16_t SLOT_GETINF_TB04(uint16_t DevID, T3UDev& dev, int slot, TChangeList& changes, bool FromTrap, int Index,
                          const std::string& Value, const std::string& OID);
uint16_t SLOT_GETINF_WG04(uint16_t DevID, T3UDev& dev, int slot, TChangeList& changes, bool FromTrap, int Index,
                          const std::string& Value, const std::string& OID);
