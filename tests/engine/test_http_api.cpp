#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "http_api.h"
#include "text/cp1251.h"

TEST(HttpApi, FixedRequestsOnTheWire) {
  struct Row {
    std::string path, url;
  };
  const Row rows[] = {
      {API_CMD_PATH("board"), "http://10.0.0.1/api.php?json={%22cmd%22:%22board%22}"},
      {API_CMD_PATH("ntplist"), "http://10.0.0.1/api.php?json={%22cmd%22:%22ntplist%22}"},
      {API_CMD_PATH("alarms"), "http://10.0.0.1/api.php?json={%22cmd%22:%22alarms%22}"},
      {API_CMD_PATH("portstat"), "http://10.0.0.1/api.php?json={%22cmd%22:%22portstat%22}"},
      {API_SLOT_CMD_PATH("getMIB", 3), "http://10.0.0.1/api.php?json={%22cmd%22:%22getMIB%22,%22slot%22:3}"},
      {API_SLOT_CMD_PATH("getMIBOverride", 22),
       "http://10.0.0.1/api.php?json={%22cmd%22:%22getMIBOverride%22,%22slot%22:22}"},
      {API_LOGIN_PATH("admin", ""),
       "http://10.0.0.1/login.php?json={%22cmd%22:%22login%22,%22login%22:%22admin%22,%22password%22:%22%22}"},
      {API_SNMPGET_PATH({".4.3.6.1.1.0", ".4.3.6.2.1.0"}),
       "http://10.0.0.1/api.php?json={%22cmd%22:%22snmpget%22,%22strings2data%22:true,%22varlist%22:[%22.4.3.6.1.1.0%22,"
       "%22.4.3.6.2.1.0%22]}"},
      {API_SNMPSET_PATH(5, 2), "http://10.0.0.1/api.php?json={%22cmd%22:%22snmpset%22,%22varlist%22:{%22.4.5.6.0%22:2}}"},
  };
  for (const Row& r : rows) EXPECT_EQ(API_URL("10.0.0.1", r.path), r.url);

  EXPECT_EQ(API_CMD_PATH("board"), "/api.php?json={\"cmd\":\"board\"}");
  EXPECT_EQ(API_LOGIN_PATH("admin", ""), "/login.php?json={\"cmd\":\"login\",\"login\":\"admin\",\"password\":\"\"}");
  EXPECT_EQ(API_URL("10.0.0.1", ""), "");
  EXPECT_EQ(API_URL_RAW("10.0.0.1", API_CMD_PATH("board")), "http://10.0.0.1/api.php?json={\"cmd\":\"board\"}");
}

TEST(HttpApi, LoginTextsCannotLeaveTheirJsonStringOrSplitTheQuery) {
  const std::string login = "ad\"min";
  const std::string pass = "a\"b\\c&d+e;f\tg";
  const std::string path = API_LOGIN_PATH(login, pass);
  EXPECT_EQ(path,
            "/login.php?json={\"cmd\":\"login\",\"login\":\"ad\\\"min\",\"password\":"
            "\"a\\\"b\\\\c\\u0026d\\u002Be\\u003Bf\\tg\"}");

  const std::string url = API_URL("10.0.0.1", path);
  const std::string query = url.substr(url.find('?') + 1);
  // One query argument: no "&" or ";" outside it, no "+" that a server would read as a blank.
  EXPECT_EQ(query.find('&'), std::string::npos);
  EXPECT_EQ(query.find(';'), std::string::npos);
  EXPECT_EQ(query.find('+'), std::string::npos);

  // The device reads back exactly the texts that were given.
  const auto j = nlohmann::json::parse(path.substr(path.find('{')));
  EXPECT_EQ(j["login"], login);
  EXPECT_EQ(j["password"], pass);
  EXPECT_EQ(j["cmd"], "login");
}

TEST(HttpApi, PasswordIsMaskedInEveryForm) {
  const std::string pass = "s\"e\\cr&e+t";
  const std::string path = API_LOGIN_PATH("admin", pass);
  const std::string url = API_URL("10.0.0.1", path);
  const std::string masked_path = API_MaskSecrets(path);
  const std::string masked_url = API_MaskSecrets(url);
  EXPECT_EQ(masked_path, "/login.php?json={\"cmd\":\"login\",\"login\":\"admin\",\"password\":\"***\"}");
  EXPECT_EQ(masked_url,
            "http://10.0.0.1/login.php?json={%22cmd%22:%22login%22,%22login%22:%22admin%22,%22password%22:%22***%22}");
  for (const std::string& m : {masked_path, masked_url}) {
    EXPECT_EQ(m.find("cr"), std::string::npos) << m;
    EXPECT_EQ(m.find("%5C"), std::string::npos) << m;
  }
  // A password ending in a backslash: the escaped backslash is not taken for an escaped quote.
  EXPECT_EQ(API_MaskSecrets(API_URL("h", API_LOGIN_PATH("a", "x\\"))),
            "http://h/login.php?json={%22cmd%22:%22login%22,%22login%22:%22a%22,%22password%22:%22***%22}");
  EXPECT_EQ(API_MaskSecrets("{\"password\":\"open-ended"), "{\"password\":\"***");
  EXPECT_EQ(API_MaskSecrets(API_URL("h", API_CMD_PATH("board"))), API_URL("h", API_CMD_PATH("board")));
  // Cyrillic passwords travel as CP1251 bytes and are masked all the same.
  EXPECT_EQ(API_MaskSecrets(API_URL("h", API_LOGIN_PATH("a", "пароль"))),
            "http://h/login.php?json={%22cmd%22:%22login%22,%22login%22:%22a%22,%22password%22:%22***%22}");
}

// A login may hold the text of the key in either form: the mask follows the JSON
// fields, so the password is masked whole and the login stays as it was.
TEST(HttpApi, LoginHoldingThePasswordKeyDoesNotUnmaskThePassword) {
  const std::string secret = "abc%22TAIL-secret";
  for (const std::string login : {"%22password%22:%22", "\"password\":\"", "password", "%22password%22:%22x%22"}) {
    const std::string path = API_LOGIN_PATH(login, secret);
    for (const std::string& text : {path, API_URL("10.0.0.1", path), API_URL_RAW("10.0.0.1", path)}) {
      const std::string m = API_MaskSecrets(text);
      EXPECT_EQ(m.find("TAIL"), std::string::npos) << text << " -> " << m;
      EXPECT_EQ(m.find("secret"), std::string::npos) << text << " -> " << m;
      EXPECT_NE(m.find("***"), std::string::npos) << m;
    }
    EXPECT_EQ(API_MaskSecrets(path), API_LOGIN_PATH(login, "***")) << login;
  }
  // A name written with escapes is still the key; a number value is masked too.
  EXPECT_EQ(API_MaskSecrets("{\"pass\\u0077ord\":\"x\"}"), "{\"pass\\u0077ord\":\"***\"}");
  EXPECT_EQ(API_MaskSecrets("{\"password\": 1234,\"a\":1}"), "{\"password\": ***,\"a\":1}");
  EXPECT_EQ(API_MaskSecrets("{\"login\":\"password\"}"), "{\"login\":\"password\"}");
}

TEST(HttpApi, SnmpgetFitsIntoTheTargetLimit) {
  std::vector<std::string> oids;
  for (int i = 1; i <= 400; ++i) oids.push_back(".4.12.8.1.7." + std::to_string(i) + ".10.0");
  const std::size_t n = API_SNMPGET_FIT(oids);
  ASSERT_GT(n, 10u);
  ASSERT_LT(n, oids.size());
  const std::vector<std::string> first(oids.begin(), oids.begin() + long(n));
  const std::vector<std::string> one_more(oids.begin(), oids.begin() + long(n) + 1);
  EXPECT_LE(plat::Url_Encode(API_SNMPGET_PATH(first)).size(), API_TARGET_MAX);
  EXPECT_GT(plat::Url_Encode(API_SNMPGET_PATH(one_more)).size(), API_TARGET_MAX);

  EXPECT_EQ(API_SNMPGET_FIT({".4.1.1.0"}, 10), 0u);
  EXPECT_EQ(API_SNMPGET_FIT({}), 0u);
}

// The encoding of request paths: ASCII kept or escaped character by character, other
// letters through CP1251; the builder's OID sizes agree with the encoded varlist.
TEST(HttpApi, PathEncodingAndOidSizes) {
  EXPECT_EQ(API_URL("10.0.0.1", "/p?a.Z_9~$&+,/:;=?@!'()*[]{} \"%<>\\^`|#-\x01\x7f\xd0\x96"),
            "http://10.0.0.1/p?a.Z_9~$&+,/:;=?@!'()*[]{}%20%22%25%3C%3E%5C%5E%60%7C%23%2D%01%7F%C6");
  const std::vector<std::string> oids = {".4.3.6.1.1.0", ".4.12.ETH", ".4.1.x-y", ".4.2.a&b", ".4.2.\"q\""};
  for (const std::string& oid : oids) {
    const std::size_t with = plat::Url_Encode(API_SNMPGET_PATH({oid})).size();
    EXPECT_EQ(API_SNMPGET_BASE_SIZE() + API_SNMPGET_OID_SIZE(oid), with) << oid;
  }
  EXPECT_EQ(API_SNMPGET_BASE_SIZE(), plat::Url_Encode(API_SNMPGET_PATH({})).size());
}

// The snmpget URL written straight from the OIDs' two pieces is the URL of the path.
TEST(HttpApi, SnmpgetUrlWrittenStraightEqualsTheEncodedPath) {
  struct Row {
    std::vector<std::pair<std::string, std::string>> pieces;
  };
  const Row rows[] = {
      {{}},
      {{{".4.3", ".6.1.1.0"}}},
      {{{".4.3", ".6.1.1.0"}, {".4.12", ".8.1.7.1.4.0"}, {".4.22", ".ETH"}}},
  };
  for (const Row& r : rows) {
    std::vector<std::string> oids;
    TSnmpGetUrl url("127.0.0.9", 0);
    for (const auto& [head, tail] : r.pieces) {
      ASSERT_TRUE(API_OID_IS_PLAIN(head + tail));
      oids.push_back(head + tail);
      url.Add(head, tail);
    }
    EXPECT_EQ(url.Finish(), API_URL("127.0.0.9", API_SNMPGET_PATH(oids))) << oids.size();
  }
  for (const char* oid : {".4.1.x-y", ".4.2.a&b", ".4.2.\"q\"", ".4.1.\xd0\x96"}) EXPECT_FALSE(API_OID_IS_PLAIN(oid)) << oid;
}
