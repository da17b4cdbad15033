// Decoders of the Ethernet boards FW-04 (five Ethernet ports) and FW-12 / FW-108 (five
// Ethernet ports, two optical ports, sixteen E1 streams). The FW-12 decoder writes fixed
// positions of the slot (the ones its board display reads), not the parameter its OID
// designates. Each keeps the decoder contract of board_catalogue.h.
#pragma once

#include "board_catalogue.h"

uint16_t SLOT_GETINF_FW04(uint16_t DevID, T3UDev& dev, int slot, TChangeList& changes, bool FromTrap, int Index,
                          const std::string& Value, const std::string& OID);
uint16_t SLOT_GETINF_FW12(uint16_t DevID, T3UDev& dev, int slot, TChangeList& changes, bool FromTrap, int Index,
                          const std::string& Value, const std::string& OID);

// Text of Ethernet port j (1..5) of an ".8.0" answer of at least 16 bytes: "1000M/FD",
// "100M/HD", "undef/FD", ..., or "Down".
std::string EthPortText(const std::string& bytes, int j);
