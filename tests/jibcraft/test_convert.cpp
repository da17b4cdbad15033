/*
 * Checks the conversions between text and bytes for IPv4 addresses, MACs, hex and integers, and
 * the bit helpers. Malformed addresses and MACs come back as zeros and bad hex numbers as -1,
 * while the integer functions can throw ConvertError.
 */
#include <gtest/gtest.h>

#include "convert.h"
#include "fakes.h"

using namespace jib;
using jibtest::hex;

TEST(Convert, IPv4Texts) {
  struct Case {
    const char* text;
    bool valid;
    const char* bytes;  // hex when valid
  } cases[] = {
      {"192.168.1.200", true, "c0 a8 01 c8"},
      {"010.1.1.1", true, "0a 01 01 01"},     // leading zeros allowed
      {"0.0.0.0", true, "00 00 00 00"},
      {"255.255.255.255", true, "ff ff ff ff"},
      {"1.2.3.4.5", false, ""},              // a fifth part
      {"1.2.3", false, ""},
      {"1.2.3.", false, ""},                 // empty part
      {"1..2.3", false, ""},
      {"256.1.1.1", false, ""},
      {"1.2.3.4 ", false, ""},               // blank
      {"1.2.3.-4", false, ""},
      {"1.2.3.4", true, "01 02 03 04"},      // exactly 7 characters
      {"1.2.34", false, ""},                 // 6 characters
      {"", false, ""},
      {"a.b.c.d", false, ""},
      {"99999999999999999999.1.1.1", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsIPv4(c.text), c.valid);
    EXPECT_EQ(IPToBytes(c.text), c.valid ? hex(c.bytes) : std::string(4, '\0'));
  }
  EXPECT_EQ(BytesToIP(hex("c0 a8 01 c8")), "192.168.1.200");
  // Anything but exactly four bytes gives the zero address, whether too short or too long.
  EXPECT_EQ(BytesToIP(hex("00 00 00")), "0.0.0.0");
  EXPECT_EQ(BytesToIP(hex("01 02 03 04 05")), "0.0.0.0");
}

TEST(Convert, MacTexts) {
  EXPECT_EQ(MACToBytes("02-4E-B7-00-00-01"), hex("02 4e b7 00 00 01"));
  // The dashes may be missing and the digits may be in either case, as long as there are twelve.
  EXPECT_EQ(MACToBytes("024eb7a1b2c3"), hex("02 4e b7 a1 b2 c3"));
  EXPECT_EQ(MACToBytes("02-4E-B7-00-00"), std::string(6, '\0'));      // 10 digits
  EXPECT_EQ(MACToBytes("02-4E-B7-00-00-0G"), std::string(6, '\0'));   // not hex
  EXPECT_EQ(MACToBytes("02:4E:B7:00:00:01"), std::string(6, '\0'));   // other separator
  EXPECT_EQ(MACToBytes("02-4E-B7-00-00-011"), std::string(6, '\0'));  // 13 digits
  EXPECT_EQ(BytesToMAC(hex("02 4e b7 a1 b2 0c")), "02-4E-B7-A1-B2-0C");
  EXPECT_EQ(BytesToMAC(hex("02 4e")), "00-00-00-00-00-00");
}

TEST(Convert, HexAndIntegers) {
  EXPECT_EQ(HexToInt("ff"), 255);
  EXPECT_EQ(HexToInt("1A2b"), 0x1A2B);
  EXPECT_EQ(HexToInt("1g"), -1);
  EXPECT_EQ(HexToInt(""), 0);
  // Nine hex digits need 36 bits, which do not fit an int.
  EXPECT_EQ(HexToInt("FFFFFFFFF"), -1);
  // A last digit without a partner is dropped.
  EXPECT_EQ(HexPairsToBytes("0aff1"), hex("0a ff"));

  struct Case {
    const char* text;
    int value;
  } safe[] = {{"", 0}, {"12", 12}, {"-5", -5}, {"+7", 7}, {"12a", 0}, {" 1", 0}, {"1.5", 0}, {"65536", 65536}};
  // A character that is neither digit nor sign makes the result 0 without an error, so 12a gives 0
  // and not 12.
  for (const auto& c : safe) EXPECT_EQ(StrToIntSafe(c.text), c.value) << c.text;
  // digits and signs that make no number are a conversion error
  for (const char* bad : {"1-2", "+", "-", "--1", "99999999999"}) {
    EXPECT_THROW(StrToIntSafe(bad), ConvertError) << bad;
    int v = 0;
    // The Try form reports the same failures as false instead of throwing.
    EXPECT_FALSE(TryStrToIntSafe(bad, v)) << bad;
  }
  EXPECT_EQ(StrToInt("-2147483648"), -2147483648LL);
  EXPECT_THROW(StrToInt("abc"), ConvertError);
  EXPECT_THROW(StrToInt(""), ConvertError);
}

TEST(Convert, Bits) {
  // Bits count from 0 at the low end, so bit 3 is 0x08.
  EXPECT_EQ(SetBit(0x00, 3), 0x08);
  EXPECT_EQ(ClearBit(0xFF, 0), 0xFE);
  EXPECT_TRUE(BitIsSet(0x80, 7));
  EXPECT_FALSE(BitIsSet(0x7F, 7));
  EXPECT_EQ(SetBit(0x00, 8), 0x00);  // no such bit
}
