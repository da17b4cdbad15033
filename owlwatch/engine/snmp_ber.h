// Decoding of SNMP trap messages (v1 Trap-PDU, v2c SNMPv2-Trap and InformRequest) from
// BER bytes into their variable bindings, every value as text.
//
// Every length is checked against what is left of the datagram and of the enclosing
// element; anything that does not fit, an indefinite length, a multi-byte tag or a
// number too large for its type makes the whole message undecodable (false and a
// reason); nothing is read past the end of the input.
//
// Value texts: INTEGER signed decimal; Counter32, Gauge32, TimeTicks, Counter64 unsigned
// decimal; OCTET STRING and Opaque the bytes read as Windows-1251 text; OBJECT
// IDENTIFIER dotted decimal without a leading dot; IpAddress dotted quad; NULL and the
// exception values empty.
//
// A v1 trap carries its time stamp and kind in its header; they are put in front of its
// own bindings as the two bindings a v2c trap carries: "1.3.6.1.2.1.1.3.0" (time stamp)
// and "1.3.6.1.6.3.1.1.4.1.0" (enterprise + ".0." + specific code for an
// enterprise-specific trap, "1.3.6.1.6.3.1.1.5." + (generic code + 1) otherwise).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TSnmpVarBind {
  std::string Name;   // dotted OID, no leading dot
  std::string Value;  // value as text (UTF-8)
  uint8_t Type = 0;   // BER tag of the value
};

struct TSnmpTrap {
  int Version = 0;        // 0 = v1, 1 = v2c
  std::string Community;  // as sent (raw bytes)
  uint8_t PduType = 0;    // 0xA4 v1 trap, 0xA6 inform, 0xA7 v2 trap
  std::vector<TSnmpVarBind> VarBinds;
};

// Largest number of bindings taken from one message; a message with more is refused.
constexpr std::size_t SNMP_MAX_VARBINDS = 512;

bool SNMP_DECODE_TRAP(std::string_view bytes, TSnmpTrap& trap, std::string* why = nullptr);
