// A small BER writer for building SNMP traps in tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace trapber {

// Builds the bytes of SNMP traps as strings, from the inside out, since a length field needs the
// size of a finished body. Values go through Tlv, which asks Len for the length; VarBind, V2Trap
// and ChassisTrap nest the results in sequences. Len writes sizes under 128 as one byte, and 200
// as 81 C8. Dotted OIDs must be decimal with at least two numbers.
inline std::string Len(std::size_t n) {
  if (n < 0x80) return std::string(1, char(n));
  std::string b;
  while (n) {
    b.insert(b.begin(), char(n & 0xFF));
    n >>= 8;
  }
  return std::string(1, char(0x80 | b.size())) + b;
}
inline std::string Tlv(uint8_t tag, const std::string& body) { return std::string(1, char(tag)) + Len(body.size()) + body; }
// Stops once the rest is only the sign of the top byte written: 128 becomes 00 80, because 80
// alone would read as -128, while -1 is just FF.
inline std::string Int(int64_t v) {
  std::string b;
  do {
    b.insert(b.begin(), char(v & 0xFF));
    v >>= 8;
  } while (!((v == 0 && !(uint8_t(b[0]) & 0x80)) || (v == -1 && (uint8_t(b[0]) & 0x80))));
  return Tlv(0x02, b);
}
inline std::string Unsigned(uint8_t tag, uint64_t v) {
  std::string b;
  do {
    b.insert(b.begin(), char(v & 0xFF));
    v >>= 8;
  } while (v);
  // A set top bit would read as a minus sign, so 200 is written as 00 C8.
  if (uint8_t(b[0]) & 0x80) b.insert(b.begin(), '\0');
  return Tlv(tag, b);
}
inline std::string Str(const std::string& s) { return Tlv(0x04, s); }
inline std::string Oid(const std::string& dotted) {
  std::vector<uint64_t> parts;
  uint64_t cur = 0;
  for (char c : dotted) {
    if (c == '.') {
      parts.push_back(cur);
      cur = 0;
    } else {
      cur = cur * 10 + uint64_t(c - '0');
    }
  }
  parts.push_back(cur);
  std::string b;
  // Base 128, high bit set on all bytes but the last: 47318 becomes 82 F1 56.
  auto put = [&b](uint64_t v) {
    std::string t(1, char(v & 0x7F));
    v >>= 7;
    while (v) {
      t.insert(t.begin(), char(0x80 | (v & 0x7F)));
      v >>= 7;
    }
    b += t;
  };
  // The first two numbers share one: 1.3 gives 43.
  put(parts[0] * 40 + parts[1]);
  for (std::size_t i = 2; i < parts.size(); ++i) put(parts[i]);
  return Tlv(0x06, b);
}
inline std::string Seq(const std::string& body) { return Tlv(0x30, body); }
inline std::string VarBind(const std::string& name, const std::string& value) { return Seq(Oid(name) + value); }

// A v2c trap with sysUpTime.0 and snmpTrapOID.0 first, then the given bindings.
inline std::string V2Trap(const std::string& trap_oid, const std::vector<std::pair<std::string, std::string>>& binds,
                          const std::string& community = "public", uint64_t uptime = 4242) {
  std::string list = VarBind("1.3.6.1.2.1.1.3.0", Unsigned(0x43, uptime)) +
                     VarBind("1.3.6.1.6.3.1.1.4.1.0", Oid(trap_oid));
  // Names are dotted text here, but values must already be encoded.
  for (const auto& [n, v] : binds) list += VarBind(n, v);
  const std::string pdu = Tlv(0xA7, Int(17) + Int(0) + Int(0) + Seq(list));
  return Seq(Int(1) + Str(community) + pdu);
}

// The usual chassis trap: alarm OID (full, as an OID value) and priority (as text).
inline std::string ChassisTrap(const std::string& alarm_oid, const std::string& prio) {
  return V2Trap("1.3.6.1.4.1.47318.9999.0.1",
                {{"1.3.6.1.4.1.47318.9999.1", Oid(alarm_oid)}, {"1.3.6.1.4.1.47318.9999.5", Str(prio)}});
}

}  // namespace trapber
