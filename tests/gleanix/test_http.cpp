/*
 * Fixes the exact bytes of the login and save request bodies, and the rules for accepting an
 * address and judging a login answer. LoginFormText is checked as readable CP1251 text with JSON
 * escapes, LoginBody as the same text in percent form, so a mismatch shows which of the two stages
 * changed. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "core/http.h"
#include "text/cp1251.h"

using namespace gleanix;

TEST(FormBody, LoginBodyBytesExact) {
  // The single space after "login": is part of the expected bytes, while the other keys have none,
  // so output from a general JSON writer would not match.
  EXPECT_EQ(LoginFormText("admin", ""), R"(json={"cmd":"login","login": "admin","password":""})");
  EXPECT_EQ(LoginBody("admin", ""),
            "json=%7B%22cmd%22%3A%22login%22%2C%22login%22%3A%20%22admin%22%2C%22password%22%3A%22%22%7D");
  EXPECT_EQ(SaveAllBody(), "json=%7B%22cmd%22%3A%22saveall%22%7D");
}

TEST(FormBody, QuotesBackslashesControlsAndCyrillic) {
  struct Case {
    const char* login;
    const char* password;
    std::string text;  // form text before encoding
  } cases[] = {
      {"ad\"min", "p\\w", R"(json={"cmd":"login","login": "ad\"min","password":"p\\w"})"},
      {"a\tb", "x\ny\x01", R"(json={"cmd":"login","login": "a\tb","password":"x\ny\u0001"})"},
      {"Админ", "пароль", "json={\"cmd\":\"login\",\"login\": \"" + plat::utf8_to_cp1251("Админ") +
                              "\",\"password\":\"" + plat::utf8_to_cp1251("пароль") + "\"}"},
      {"a&b", "c+d;e", R"(json={"cmd":"login","login": "a&b","password":"c+d;e"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(LoginFormText(c.login, c.password), c.text) << c.login;

  // Cyrillic capital A is CP1251 0xC0 and travels as %C0; quote and backslash as their
  // escapes in percent form.
  const std::string body = LoginBody("А", "\"\\");
  EXPECT_NE(body.find("%22login%22%3A%20%22%C0%22"), std::string::npos) << body;
  // The two password characters become four after JSON escaping, \" and \\, hence %5C%22%5C%5C;
  // the last %22%7D is the closing quote and brace.
  EXPECT_NE(body.find("%22password%22%3A%22%5C%22%5C%5C%22%7D"), std::string::npos) << body;
}

TEST(FormBody, FormEncodeAlphabet) {
  EXPECT_EQ(FormEncode("azAZ09!'()*-.=_~"), "azAZ09!'()*-.=_~");
  EXPECT_EQ(FormEncode(" \"{}:,&+;/?%"), "%20%22%7B%7D%3A%2C%26%2B%3B%2F%3F%25");
  // The length is given because the leading zero byte would otherwise end the string. 0x80 and
  // 0xFF check that high bytes are not sign-extended.
  EXPECT_EQ(FormEncode(std::string("\x00\x0f\x7f\x80\xff", 5)), "%00%0F%7F%80%FF");
}

TEST(Address, OnlyIpv4WithOptionalPortReachesAUrl) {
  for (const char* ok : {"127.0.0.1", "10.0.0.5", "255.255.255.255", "0.0.0.0", "127.0.3.4:80", "1.2.3.4:65535"})
    EXPECT_TRUE(IsValidAddress(ok)) << ok;
  for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "01.2.3.4", "1.2.3.4:", "1.2.3.4:0",
                          "1.2.3.4:65536", "1.2.3.4:08", "host.example", "1.2.3.4/x", "1.2.3.4@5.6.7.8",
                          "1.2.3.4:80/x", " 1.2.3.4", "1.2.3.4 ", "1..3.4", "[::1]", "1.2.3.4:80:90"})
    EXPECT_FALSE(IsValidAddress(bad)) << bad;
}

TEST(LoginAnswer, JudgedByTheAnswer) {
  struct Case {
    long status;
    const char* body;
    bool ok;
  } cases[] = {
      {200, R"({"cmd":"login"})", true},
      {200, R"({"error":"","error2":""})", true},
      {200, R"({"error2":"неверное имя или пароль"})", false},
      {200, R"({"error":"not logged in"})", false},
      {200, R"({"error":null})", true},
      {200, "<html>login</html>", false},
      {200, "", false},
      {200, "[1,2]", false},
      {403, R"({"cmd":"login"})", false},
      {302, R"({"cmd":"login"})", false},
  };
  // Success needs status 200, a JSON object, and error fields that are absent, null or empty.
  for (const auto& c : cases) EXPECT_EQ(LoginAnswerOk(c.status, c.body), c.ok) << c.status << " " << c.body;
}
