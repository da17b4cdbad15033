/*
 * Checks conversion between UTF-8 and the one-byte code page CP1251, along with Base64, cutting by
 * characters, URL encoding and the replacing of unreadable characters. Source literals are UTF-8,
 * while expected CP1251 bytes are written as hex escapes.
 */
#include <gtest/gtest.h>

#include "text/cp1251.h"

using namespace plat;

TEST(Cp1251, RoundTripsEveryByte) {
  std::string all;
  // Includes 0x98, which CP1251 leaves unassigned; it too must survive the trip.
  for (int b = 0; b < 256; ++b) all.push_back(char(b));
  EXPECT_EQ(utf8_to_cp1251(cp1251_to_utf8(all)), all);
}

TEST(Cp1251, KnownLetters) {
  EXPECT_EQ(utf8_to_cp1251("Я"), "\xDF");
  EXPECT_EQ(utf8_to_cp1251("Ёё№°"), "\xA8\xB8\xB9\xB0");
  EXPECT_EQ(cp1251_to_utf8("\xCE\xE1\xEB\xE0\xF1\xF2\xFC 1"), "Область 1");
}

TEST(Cp1251, UnmappableAndBrokenBecomeQuestionMarks) {
  // The literal is split because a hex escape would swallow the b as another digit.
  EXPECT_EQ(utf8_to_cp1251("a€b"), "a\x88" "b");  // euro sign has a code
  EXPECT_EQ(utf8_to_cp1251("a中b"), "a?b");
  // 0xC3 needs a continuation byte and b is none, so only the lead byte is replaced.
  EXPECT_EQ(utf8_to_cp1251(std::string("a\xC3") + "b"), "a?b");  // cut sequence
  EXPECT_EQ(utf8_to_cp1251("\xF0\x9F\x98\x80"), "?");             // emoji
}

TEST(Base64, Rfc4648Vectors) {
  const std::pair<const char*, const char*> rows[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}};
  for (auto [plain, coded] : rows) {
    EXPECT_EQ(base64_encode(plain), coded);
    std::string back;
    ASSERT_TRUE(base64_decode(coded, back));
    EXPECT_EQ(back, plain);
  }
}

TEST(Base64, TextGoesThroughCp1251) {
  // Encodes the single CP1251 byte 0xDF, not the two UTF-8 bytes of the letter.
  EXPECT_EQ(base64_encode_text("Я"), "3w==");
  std::string back;
  ASSERT_TRUE(base64_decode_text("3w==", back));
  EXPECT_EQ(back, "Я");
  EXPECT_FALSE(base64_decode_text("not base64!", back));
  // One Base64 character carries 6 bits, too few for a byte.
  EXPECT_FALSE(base64_decode_text("A", back));
}

TEST(ShortStr, CutsByCharacters) {
  EXPECT_EQ(short_str("Привет", 3), "При");
  EXPECT_EQ(short_str("abc", 10), "abc");
  // Four characters but five bytes, as the Cyrillic letter takes two.
  EXPECT_EQ(short_str("ab Привет", 4), "ab П");
  EXPECT_EQ(utf8_length("Привет"), 6u);
}

TEST(UrlEncode, KeepsTheListedCharacters) {
  EXPECT_EQ(Url_Encode("{\"cmd\":\"board\"}"), "{%22cmd%22:%22board%22}");
  EXPECT_EQ(Url_Encode("a-b"), "a%2Db");
  // Escapes the CP1251 byte; UTF-8 would give %D0%AF.
  EXPECT_EQ(Url_Encode("Я"), "%DF");
  EXPECT_EQ(Url_Encode("$&+,/:;=?@!'()*._~[]{}"), "$&+,/:;=?@!'()*._~[]{}");
  EXPECT_EQ(Url_Encode(" #%<>\\^`|"), "%20%23%25%3C%3E%5C%5E%60%7C");
  EXPECT_EQ(Url_Encode("\x7f"), "%7F");
}

TEST(Readable, ReplacesUnreadable) {
  EXPECT_EQ(make_readable("a'b`c\td", "~"), "a~b~c~d");
  EXPECT_EQ(make_readable("Ёж", "~"), "~ж");  // Ё is 0xA8
  EXPECT_EQ(make_readable("Норма", "~"), "Норма");
  // Runs of ASCII between other characters, ends included.
  EXPECT_EQ(make_readable("ok\x7f{\"a\":1}\x01Жz~", "~"), "ok~{\"a\":1}~Жz~");
  EXPECT_EQ(make_readable("\xff", "?"), "?");
}
