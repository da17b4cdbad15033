/*
 * Feeds BER messages built by helpers to SNMP_DECODE_TRAP and binding lists to TRAP_FIELDS, the
 * two steps that turn a datagram into alarm fields. The first yields bindings with text values or
 * refuses the message with a reason. The second finds its fields by binding name, cuts the
 * enterprise prefix and sets an error code.
 */
#include <gtest/gtest.h>

#include <random>

#include "snmp_ber.h"
#include "trap_ber_build.h"
#include "trap_fields.h"

using namespace trapber;

// Eight bindings go in and ten come out, because the uptime and the trap type stand first. The tag
// decides the text: four bytes under 0x40 become a dotted address, an empty 0x05 an empty text.
TEST(SnmpBer, V2cTrapBindings) {
  const std::string msg = V2Trap("1.3.6.1.4.1.47318.9999.0.7",
                                 {{"1.3.6.1.4.1.47318.9999.1", Oid("1.3.6.1.4.1.47318.9999.4.3.6.1.1.0")},
                                  {"1.3.6.1.4.1.47318.9999.5", Int(2)},
                                  {"1.3.6.1.2.1.2.2.1.1.5", Str("\xCF\xEE\xF0\xF2")},  // "Порт" in CP1251
                                  {"1.3.6.1.2.1.1.5.0", Tlv(0x40, std::string("\x0A\x00\x00\x05", 4))},
                                  {"1.3.6.1.2.1.1.6.0", Int(-129)},
                                  {"1.3.6.1.2.1.1.7.0", Unsigned(0x41, 4294967295u)},
                                  {"1.3.6.1.2.1.1.8.0", Unsigned(0x46, 18446744073709551615ull)},
                                  {"1.3.6.1.2.1.1.9.0", Tlv(0x05, "")}},
                                 "private", 123456);
  TSnmpTrap t;
  std::string why;
  ASSERT_TRUE(SNMP_DECODE_TRAP(msg, t, &why)) << why;
  EXPECT_EQ(t.Version, 1);
  EXPECT_EQ(t.Community, "private");
  EXPECT_EQ(t.PduType, 0xA7);
  ASSERT_EQ(t.VarBinds.size(), 10u);
  EXPECT_EQ(t.VarBinds[0].Name, "1.3.6.1.2.1.1.3.0");
  EXPECT_EQ(t.VarBinds[0].Value, "123456");
  EXPECT_EQ(t.VarBinds[1].Value, "1.3.6.1.4.1.47318.9999.0.7");
  EXPECT_EQ(t.VarBinds[2].Value, "1.3.6.1.4.1.47318.9999.4.3.6.1.1.0");
  EXPECT_EQ(t.VarBinds[3].Value, "2");
  EXPECT_EQ(t.VarBinds[4].Value, "Порт");
  EXPECT_EQ(t.VarBinds[5].Value, "10.0.0.5");
  EXPECT_EQ(t.VarBinds[6].Value, "-129");
  EXPECT_EQ(t.VarBinds[7].Value, "4294967295");
  EXPECT_EQ(t.VarBinds[8].Value, "18446744073709551615");
  EXPECT_EQ(t.VarBinds[9].Value, "");
}

// A v1 trap has its time and type in the header. The decoder puts them in front as two bindings,
// so one binding becomes three and both versions read alike.
TEST(SnmpBer, V1TrapHeaderBecomesTimeAndType) {
  auto v1 = [](int generic, int specific) {
    const std::string pdu = Tlv(0xA4, Oid("1.3.6.1.4.1.47318.9999") + Tlv(0x40, std::string("\x7F\0\0\1", 4)) +
                                          Int(generic) + Int(specific) + Unsigned(0x43, 99) +
                                          Seq(VarBind("1.3.6.1.4.1.47318.9999.5", Str("1"))));
    return Seq(Int(0) + Str("public") + pdu);
  };
  TSnmpTrap t;
  ASSERT_TRUE(SNMP_DECODE_TRAP(v1(6, 12), t));
  EXPECT_EQ(t.Version, 0);
  ASSERT_EQ(t.VarBinds.size(), 3u);
  EXPECT_EQ(t.VarBinds[0].Name, "1.3.6.1.2.1.1.3.0");
  EXPECT_EQ(t.VarBinds[0].Value, "99");
  EXPECT_EQ(t.VarBinds[1].Name, "1.3.6.1.6.3.1.1.4.1.0");
  // Generic 6 is enterprise-specific: the enterprise, then .0., then the specific number 12.
  EXPECT_EQ(t.VarBinds[1].Value, "1.3.6.1.4.1.47318.9999.0.12");
  EXPECT_EQ(t.VarBinds[2].Value, "1");
  // Generic 2 becomes 2 + 1 = 3 under the standard trap prefix. Reusing t also shows that a new
  // decode replaces the old bindings.
  ASSERT_TRUE(SNMP_DECODE_TRAP(v1(2, 0), t));
  EXPECT_EQ(t.VarBinds[1].Value, "1.3.6.1.6.3.1.1.5.3");  // linkDown
}

TEST(SnmpBer, EveryTruncationIsRefused) {
  const std::string msg = ChassisTrap("1.3.6.1.4.1.47318.9999.4.3.6.1.1.0", "2");
  TSnmpTrap t;
  // Fills t first, so the empty list after n = 0 proves that a refusal clears old bindings.
  ASSERT_TRUE(SNMP_DECODE_TRAP(msg, t));
  // The outer length counts the bytes after it, so a proper prefix ends too early; the full size
  // is left out because it is valid.
  for (std::size_t n = 0; n < msg.size(); ++n) {
    std::string why;
    EXPECT_FALSE(SNMP_DECODE_TRAP(msg.substr(0, n), t, &why)) << n;
    EXPECT_TRUE(t.VarBinds.empty());
  }
}

TEST(SnmpBer, MalformedMessagesAreRefused) {
  const std::string list = Seq(VarBind("1.3.6.1.2.1.1.3.0", Unsigned(0x43, 1)));
  // Request id, error status, error index and a valid binding list, so rows with this body are
  // wrong only in the version or the PDU tag.
  const std::string body = Int(0) + Int(0) + Int(0) + list;
  struct Row {
    const char* what;
    std::string bytes;
  };
  // 84 7F FF FF FF claims 2147483647 content bytes where three follow. BF has its low five tag
  // bits set, which announces further tag bytes. A7 05 claims five bytes where three are left. 86
  // in the OID has its continuation bit set with nothing after it.
  const Row rows[] = {
      {"empty", ""},
      {"not a sequence", Int(1)},
      {"version 3", Seq(Int(3) + Str("c") + Tlv(0xA7, body))},
      {"v2c get request", Seq(Int(1) + Str("c") + Tlv(0xA0, body))},
      {"v1 version with a v2 trap", Seq(Int(0) + Str("c") + Tlv(0xA7, body))},
      {"indefinite length", std::string("\x30\x80\x02\x01\x01\x00\x00", 7)},
      {"length longer than the datagram", std::string("\x30\x84\x7F\xFF\xFF\xFF\x02\x01\x01", 9)},
      {"five length bytes", std::string("\x30\x85\x00\x00\x00\x00\x05", 7)},
      {"multi-byte tag", Seq(Int(1) + Str("c") + std::string("\xBF\x87\x01\x00", 4))},
      {"inner length beyond its container", Seq(Int(1) + Str("c") + std::string("\xA7\x05\x02\x09\x00", 5))},
      {"OID with a cut sub-identifier", Seq(Int(1) + Str("c") + Tlv(0xA7, Int(0) + Int(0) + Int(0) +
                                                                     Seq(Seq(Tlv(0x06, "\x2B\x86") + Int(1)))))},
      {"integer of nine bytes", Seq(Tlv(0x02, std::string(9, '\x01')) + Str("c") + Tlv(0xA7, body))},
      {"binding with three elements",
       Seq(Int(1) + Str("c") + Tlv(0xA7, Int(0) + Int(0) + Int(0) + Seq(Seq(Oid("1.3.6") + Int(1) + Int(2)))))},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TSnmpTrap t;
    std::string why;
    EXPECT_FALSE(SNMP_DECODE_TRAP(r.bytes, t, &why));
    EXPECT_FALSE(why.empty());
  }
  // Too many bindings.
  std::string many;
  // The <= builds SNMP_MAX_VARBINDS + 1 bindings, one more than the decoder accepts.
  for (std::size_t i = 0; i <= SNMP_MAX_VARBINDS; ++i) many += VarBind("1.3.6.1", Int(1));
  TSnmpTrap t;
  EXPECT_FALSE(SNMP_DECODE_TRAP(Seq(Int(1) + Str("c") + Tlv(0xA7, Int(0) + Int(0) + Int(0) + Seq(many))), t));
}

TEST(SnmpBer, RandomBytesNeverCrash) {
  std::mt19937 rng(20261217);
  const std::string good = ChassisTrap("1.3.6.1.4.1.47318.9999.4.3.6.1.1.0", "2");
  for (int i = 0; i < 20000; ++i) {
    std::string m;
    // Odd rounds are noise of 0 to 199 bytes; even rounds damage a valid trap, which can get
    // deeper into the decoder.
    if (i % 2) {
      m.resize(rng() % 200);
      for (char& c : m) c = char(rng());
    } else {
      m = good;  // the good trap with a few bytes changed
      for (int k = 0; k < 3; ++k) m[rng() % m.size()] = char(rng());
    }
    TSnmpTrap t;
    // The result is ignored, because a changed byte can leave the message valid. The bound on the
    // bindings must hold either way.
    SNMP_DECODE_TRAP(m, t);
    EXPECT_LE(t.VarBinds.size(), SNMP_MAX_VARBINDS);
  }
}

TEST(TrapFields, ErrorCodes) {
  const std::string P = "1.3.6.1.4.1.47318.9999";
  auto b = [](const char* n, std::string v) { return TSnmpVarBind{n, std::move(v), 0}; };
  struct Row {
    const char* what;
    std::vector<TSnmpVarBind> binds;
    int err;
  };
  // A missing time or alarm OID gives TRAP_ERR_MISSING, but a missing type counts as a wrong type
  // prefix. The slot is the number after .4. in the alarm OID: 22 passes, 0 and 23 are refused.
  const std::vector<Row> rows = {
      {"no bindings", {}, TRAP_ERR_MISSING},
      {"no time", {b(TRAP_OID_TYPE, P + ".0.1"), b(TRAP_OID_ALARM, P + ".4.3.6.1.1.0")}, TRAP_ERR_MISSING},
      {"no OID", {b(TRAP_OID_TIME, "5"), b(TRAP_OID_TYPE, P + ".0.1")}, TRAP_ERR_MISSING},
      {"foreign OID",
       {b(TRAP_OID_TIME, "5"), b(TRAP_OID_TYPE, P + ".0.1"), b(TRAP_OID_ALARM, "1.3.6.1.4.1.9.4.3.6.1.1.0")},
       TRAP_ERR_OID_PREFIX},
      {"foreign type",
       {b(TRAP_OID_TIME, "5"), b(TRAP_OID_TYPE, "1.3.6.1.6.3.1.1.5.3"), b(TRAP_OID_ALARM, P + ".4.3.6.1.1.0")},
       TRAP_ERR_TYPE_PREFIX},
      {"no type", {b(TRAP_OID_TIME, "5"), b(TRAP_OID_ALARM, P + ".4.3.6.1.1.0")}, TRAP_ERR_TYPE_PREFIX},
      {"slot 0", {b(TRAP_OID_TIME, "5"), b(TRAP_OID_TYPE, P + ".0.1"), b(TRAP_OID_ALARM, P + ".4.0.6.1.1.0")},
       TRAP_ERR_SLOT},
      {"slot 23", {b(TRAP_OID_TIME, "5"), b(TRAP_OID_TYPE, P + ".0.1"), b(TRAP_OID_ALARM, P + ".4.23.6.1.1.0")},
       TRAP_ERR_SLOT},
      {"good", {b(TRAP_OID_TIME, "5"), b(TRAP_OID_TYPE, P + ".0.1"), b(TRAP_OID_ALARM, P + ".4.22.6.1.1.0")},
       TRAP_OK},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(TRAP_FIELDS(r.binds).Err, r.err);
  }
  const TTrapFields f = TRAP_FIELDS({b(TRAP_OID_TIME, "5"), b(TRAP_OID_TYPE, P + ".0.1"), b("1.3.6.1.2.1.1.5.0", "x"),
                                     b(TRAP_OID_ALARM, P + ".4.3.6.1.1.0"), b(TRAP_OID_PRIO, "2")});
  EXPECT_EQ(f.Err, TRAP_OK);
  EXPECT_EQ(f.Oid, ".4.3.6.1.1.0");
  EXPECT_EQ(f.Type, ".0.1");
  EXPECT_EQ(f.Slot, 3);
  EXPECT_EQ(f.Prio, "2");
  EXPECT_EQ(f.Time, "5");
  // Five bindings give six lines: the unknown one takes two, its name with the value at index 2
  // and the remark at index 3.
  ASSERT_EQ(f.Lines.size(), 6u);
  EXPECT_EQ(f.Lines[2], "1.3.6.1.2.1.1.5.0 = x");
  EXPECT_EQ(f.Lines[3], "Unknown OID type");
}

TEST(TrapFields, PriorityText) {
  // A leading blank or sign is accepted, but trailing characters make the result 0, and so does a
  // number out of range. The minimum is written as a subtraction because 2147483648 does not fit a
  // 32-bit int.
  const std::pair<const char*, int> rows[] = {{"2", 2},  {"0", 0},     {"", 0},           {" 1", 1},
                                              {"-3", -3}, {"2x", 0},   {"abc", 0},        {"+4", 4},
                                              {"1 ", 0},  {"99999999999", 0}, {"-2147483648", -2147483647 - 1}};
  for (const auto& [text, v] : rows) EXPECT_EQ(TRAP_PRIO_VALUE(text), v) << text;
}
