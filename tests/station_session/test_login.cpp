// The login rules: who is let in, what a success changes and writes, what a refusal
// leaves behind.
#include "fixture.h"
#include "login.h"

using namespace sesstest;

namespace {

class LoginTest : public StationFixture {
 protected:
  void SetUp() override {
    StationFixture::SetUp();
    set_admin_password("Сова-1");
    USERS.clear();
    USERS.push_back({"oper", ""});
    set_password(USERS.back(), "дежурный");
    USERS.push_back({"admin", ""});
    set_password(USERS.back(), "other");
  }
  void TearDown() override {
    USERS.clear();
    CFG_ADMIN_PASS.clear();
    StationFixture::TearDown();
  }
};

TEST_F(LoginTest, NamesAndPasswordsCompareExactly) {
  struct Case {
    const char* login;
    const char* password;
    bool ok;
    bool admin;
  };
  const Case cases[] = {
      {"admin", "Сова-1", true, true},
      {"admin", "other", false, false},   // an account named "admin" does not count
      {"Admin", "Сова-1", false, false},  // names are case-sensitive
      {"admin", "сова-1", false, false},
      {"oper", "дежурный", true, false},
      {"Oper", "дежурный", false, false},
      {"oper", "", false, false},
      {"", "", false, false},
      {"nobody", "дежурный", false, false},
  };
  for (const Case& c : cases) {
    SessionReset();
    const TLoginOutcome r = LoginTry(c.login, c.password);
    EXPECT_EQ(r.ok, c.ok) << c.login << " / " << c.password;
    EXPECT_EQ(r.admin, c.admin) << c.login;
    EXPECT_EQ(LOGGED_IN, c.ok) << c.login;
    EXPECT_EQ(IS_ADMIN, c.admin) << c.login;
    EXPECT_EQ(CUR_USER, c.ok && !c.admin ? std::string(c.login) : std::string("---")) << c.login;
  }
}

TEST_F(LoginTest, WithoutAccountsOnlyTheAdministratorGetsIn) {
  USERS.clear();
  EXPECT_FALSE(LoginTry("oper", "дежурный").ok);
  EXPECT_FALSE(LoginTry("", "").ok);
  EXPECT_TRUE(LoginTry("admin", "Сова-1").ok);
}

TEST_F(LoginTest, ARefusalWritesNoActionAndLogsTheNameOnly) {
  DEBUG_MODE = true;
  (void)mlog_take_pending();
  EXPECT_FALSE(LoginTry("oper", "секрет-123").ok);
  const std::string debug = mlog_take_pending();
  EXPECT_NE(debug.find("oper"), std::string::npos);
  EXPECT_EQ(debug.find("секрет-123"), std::string::npos);
  EXPECT_EQ(action_log(), "");
  EXPECT_FALSE(LOGGED_IN);
}

TEST_F(LoginTest, FirstLoginStartsTheStationALaterOneOnlySwitchesTheUser) {
  TLoginOutcome r = LoginTry("admin", "Сова-1");
  EXPECT_TRUE(r.first);
  EXPECT_EQ(action_log(), "");  // "Авторизация" is the start's to write
  r = LoginTry("oper", "дежурный");
  EXPECT_TRUE(r.ok);
  EXPECT_FALSE(r.first);
  EXPECT_FALSE(IS_ADMIN);
  EXPECT_EQ(CUR_USER, "oper");
  // A wrong password for another user keeps the one logged in.
  EXPECT_FALSE(LoginTry("admin", "no").ok);
  EXPECT_EQ(CUR_USER, "oper");
  EXPECT_FALSE(IS_ADMIN);
  const std::string log = action_log();
  EXPECT_NE(log.find("oper\t"), std::string::npos);
  EXPECT_NE(log.find("\tСмена пользователя\r\n"), std::string::npos);
  // Back to the administrator: his line carries "Администратор".
  EXPECT_TRUE(LoginTry("admin", "Сова-1").ok);
  EXPECT_NE(action_log().find("Администратор\t"), std::string::npos);
}

TEST_F(LoginTest, AnOldBase64PasswordStillLetsTheUserIn) {
  USERS.clear();
  USERS.push_back({"old", "MTIz"});  // base64 of "123", as an older settings file keeps it
  EXPECT_TRUE(LoginTry("old", "123").ok);
}

}  // namespace
