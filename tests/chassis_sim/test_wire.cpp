// The device HTTP API as the station and the collector speak it.
#include <gtest/gtest.h>

#include <fstream>

#include "helpers.h"

using namespace simtest;
using chassis_sim::Simulator;

namespace {

// Builds a scenario with a single chassis, reached as index 0. The merge patch replaces whole
// members, so extra can swap the password or turn "boards" from "full" to "none"; an array
// replaces the old one entirely, and a null removes the member. Each test uses loopback addresses
// of its own.
json one_chassis(const std::string& addr, json extra = json::object()) {
  json c = {{"address", addr}, {"login", "admin"}, {"password", "pw"}, {"boards", "full"}};
  c.merge_patch(extra);
  return json{{"chassis", json::array({c})}};
}

}  // namespace

// Walks through the station's commands in one session and checks the form of each answer, then
// uses the counters to prove that one login and one connection carried them all.
TEST(ChassisWire, StationSessionAnswersEveryCommandOnOneConnection) {
  auto sim = start_sim(one_chassis("127.0.50.1", {{"alarms", {{{"slot", 3}, {"oid", ".4.3.10.0"}, {"name", "Перезагрузка"}, {"start", 1700000000}, {"prio", 2}}}}}));
  ASSERT_TRUE(sim);
  const std::string base = sim->url(0);
  // One client serves the whole test, because the session cookie and the open connection both
  // belong to it.
  Client c;

  Answer a = c.get(station_login(base, "admin", "pw"));
  ASSERT_EQ(a.code, CURLE_OK);
  EXPECT_EQ(a.status, 200);
  EXPECT_TRUE(a.has_header("Set-Cookie: sid="));
  json j = a.parsed();
  ASSERT_TRUE(j.is_object());
  EXPECT_FALSE(j.contains("error"));
  // A refused login is reported in error2 and a refused command in error, so both have to be
  // missing.
  EXPECT_FALSE(j.contains("error2"));

  j = c.get(station_cmd(base, R"({"cmd":"ntplist"})")).parsed();
  EXPECT_EQ(j["cmd"], "ntplist");
  ASSERT_TRUE(j["systime"].is_number_integer());
  // The three seconds allow for the time between the simulator's clock reading and this one.
  EXPECT_NEAR(double(j["systime"].get<int64_t>()), double(time(nullptr)), 3);

  j = c.get(station_cmd(base, R"({"cmd":"board"})")).parsed();
  EXPECT_EQ(j["cmd"], "board");
  ASSERT_EQ(j["boards"].size(), 22u);
  // The answer lists the boards in slot order, so index i holds slot i + 1.
  for (int i = 0; i < 22; ++i) {
    const json& b = j["boards"][i];
    EXPECT_EQ(b["slot"], i + 1);
    EXPECT_EQ(b["present"], true);
    for (const char* k : {"variant", "alarm", "last_alarm_time"}) EXPECT_TRUE(b[k].is_number_integer()) << k;
    for (const char* k : {"name", "comment", "last_alarm"}) EXPECT_TRUE(b[k].is_string()) << k;
  }
  EXPECT_EQ(j["boards"][0]["name"], "NX-01");
  EXPECT_EQ(j["boards"][21]["name"], "YM-650");
  // Index 2 is slot 3, where the scenario put its alarm, and the expected level equals that
  // alarm's prio of 2.
  EXPECT_EQ(j["boards"][2]["alarm"], 2) << "a slot's level follows its active alarm";

  j = c.get(station_cmd(base, R"({"cmd":"alarms"})")).parsed();
  ASSERT_EQ(j["alarms"].size(), 1u);
  EXPECT_EQ(j["alarms"][0], json({{"oid", ".4.3.10.0"}, {"slot", 3}, {"name", "Перезагрузка"}, {"start", 1700000000}, {"prio", 2}}));

  j = c.get(station_cmd(base, R"({"cmd":"getMIB","slot":2})")).parsed();
  EXPECT_EQ(j["cmd"], "getMIB");
  EXPECT_EQ(j["slot"], 2);

  j = c.get(station_cmd(base, R"({"cmd":"getMIBOverride","slot":9})")).parsed();
  EXPECT_EQ(j["cmd"], "getMIBOverride");
  EXPECT_EQ(j["MIBOverride"][".6.1"], "Дверь");
  EXPECT_EQ(j["MIBOverride"].size(), 4u);

  // Full OIDs put .4 and the slot before the board's own OID: .4.2.5.0 is .5.0 on the board in
  // slot 2.
  j = c.get(station_cmd(base, R"({"cmd":"snmpget","strings2data":true,"varlist":[".4.2.5.0",".4.7.8.0"]})")).parsed();
  EXPECT_EQ(j["cmd"], "snmpget");
  ASSERT_TRUE(j["result"].is_object());
  // Entries are recognised by their oid member, so this loop doesn't depend on the keys of the
  // result object.
  for (auto& [k, r] : j["result"].items()) {
    EXPECT_EQ(r["status"], "OK");
    if (r["oid"] == ".4.2.5.0") {
      EXPECT_EQ(r["value"], "600");
    }
    if (r["oid"] == ".4.7.8.0") {
      // With strings2data on, a byte string comes back as an array of numbers, while the plain
      // value above stays a string.
      EXPECT_EQ(r["value"].dump(), "[0,1,1,2,1,1,1,0,0,0,0,0,0,0,0,0]");
    }
  }

  j = c.get(station_cmd(base, R"({"cmd":"portstat"})")).parsed();
  ASSERT_EQ(j["ports"].size(), 10u);
  for (const char* k : {"status", "BcRx", "McRx", "UcRx", "BcTx", "McTx", "UcTx", "BadCRC", "collisions", "fragments",
                        "jabber", "RxError", "overrun", "oversize"})
    EXPECT_TRUE(j["ports"][0][k].is_number_integer()) << k;
  EXPECT_EQ(j["ports"][0]["status"], 0x0B);
  // Kept from the first answer, since j is overwritten by the next one. The counter has to rise
  // between two requests sent back to back.
  const auto rx1 = j["ports"][0]["UcRx"].get<uint64_t>();
  j = c.get(station_cmd(base, R"({"cmd":"portstat"})")).parsed();
  EXPECT_GT(j["ports"][0]["UcRx"].get<uint64_t>(), rx1) << "counters of a linked port grow";

  // The value is set as a number and read back as the string "2".
  j = c.get(station_cmd(base, R"({"cmd":"snmpset","varlist":{".4.8.6.0":2}})")).parsed();
  EXPECT_EQ(j["cmd"], "snmpset");
  j = c.get(station_cmd(base, R"({"cmd":"snmpget","strings2data":true,"varlist":[".4.8.6.0"]})")).parsed();
  EXPECT_EQ(j["result"][".4.8.6.0"]["value"], "2");

  j = c.get(station_cmd(base, R"({"cmd":"frobnicate"})")).parsed();
  EXPECT_EQ(j["cmd"], "frobnicate");
  EXPECT_EQ(j["error"], "unknown command");

  const auto st = sim->stats(0);
  // This also fails if any answer above closed the connection and made the client open another.
  EXPECT_EQ(st.connections, 1u) << "the whole session travels over one keep-alive connection";
  EXPECT_EQ(st.logins, 1u);
  EXPECT_EQ(st.not_logged_in, 0u);
}

// Refusals arrive as ordinary answers that still name the command, and each one is counted.
TEST(ChassisWire, CommandsWithoutSessionAreRefused) {
  auto sim = start_sim(one_chassis("127.0.50.2"));
  ASSERT_TRUE(sim);
  Client c;
  for (const char* cmd : {R"({"cmd":"board"})", R"({"cmd":"alarms"})", R"({"cmd":"saveall"})"}) {
    json j = c.get(station_cmd(sim->url(0), cmd)).parsed();
    EXPECT_EQ(j["error"], "not logged in") << cmd;
    EXPECT_EQ(j["cmd"], json::parse(cmd)["cmd"]);
  }
  // A made-up cookie is no session either.
  c.extra_header("Cookie: sid=0123456789abcdef");
  EXPECT_EQ(c.get(station_cmd(sim->url(0), R"({"cmd":"board"})")).parsed()["error"], "not logged in");
  // The configuration download answers a short page.
  Answer a = c.get(sim->url(0) + "/config.xml");
  // The status is 200 even without a session, so a client has to look at the body to tell this
  // page from a configuration.
  EXPECT_EQ(a.status, 200);
  EXPECT_LT(a.body.size(), 500u);
  EXPECT_EQ(a.body.rfind("<html>", 0), 0u);
  // Three commands, one made-up cookie and one download make five.
  EXPECT_EQ(sim->stats(0).not_logged_in, 5u);
}

TEST(ChassisWire, WrongCredentialsAnswerError2AndNoCookie) {
  auto sim = start_sim(one_chassis("127.0.50.3"));
  ASSERT_TRUE(sim);
  // Each row is a near miss: wrong letter case, an empty field or a trailing blank. Login and
  // password must therefore match exactly.
  struct Row {
    const char* login;
    const char* password;
  } rows[] = {{"admin", "PW"}, {"admin", ""}, {"Admin", "pw"}, {"", "pw"}, {"admin", "pw "}};
  for (const Row& r : rows) {
    // A new client for each row keeps cookies from one attempt out of the next.
    Client c;
    Answer a = c.get(station_login(sim->url(0), r.login, r.password));
    EXPECT_EQ(a.body, "{\"cmd\":\"login\",\"error2\":\"неверное имя или пароль\"}") << r.login << "/" << r.password;
    EXPECT_FALSE(a.has_header("Set-Cookie"));
    EXPECT_EQ(c.get(station_cmd(sim->url(0), R"({"cmd":"board"})")).parsed()["error"], "not logged in");
  }
  EXPECT_EQ(sim->stats(0).login_failures, std::size(rows));
}

TEST(ChassisWire, AwkwardPasswordsTravelBothWays) {
  // Quotes, backslashes, the query separators and Cyrillic, sent as the station sends
  // them (escaped JSON in a percent-encoded CP1251 URL) and as the collector posts them.
  const std::string passwords[] = {"a\"b\\c", "x&json={}", "1+1=2", "a;b", "пароль", "Ёж №5 °C"};
  for (const std::string& pw : passwords) {
    // The simulator is started anew for each password, so its login counter begins at zero and the
    // total of 2 below covers just the station and the collector.
    auto sim = start_sim(one_chassis("127.0.50.4", {{"login", "оператор"}, {"password", pw}}));
    ASSERT_TRUE(sim);
    Client station;
    Answer a = station.get(station_login(sim->url(0), "оператор", pw));
    // value() falls back to an empty string when "result" is missing, so a refused login shows up
    // as a failed comparison with the body printed.
    EXPECT_EQ(a.parsed().value("result", ""), "OK") << pw << ": " << a.body;
    EXPECT_EQ(station.get(station_cmd(sim->url(0), R"({"cmd":"board"})")).parsed()["cmd"], "board") << pw;

    Client collector;
    a = collector.post(sim->url(0) + "/api.php", collector_login_body("оператор", pw));
    EXPECT_EQ(a.parsed().value("result", ""), "OK") << pw << ": " << a.body;
    EXPECT_EQ(collector.get(sim->url(0) + "/config.xml").status, 200);
    EXPECT_EQ(sim->stats(0).logins, 2u) << pw;
  }
}

TEST(ChassisWire, UnescapedSeparatorsInAPasswordSplitTheQuery) {
  // What a real device does with a password whose & or + was not escaped: the query is
  // cut at & and + reads as a blank, so the login fails.
  for (const std::string pw : {"a&b", "1+1"}) {
    auto sim = start_sim(one_chassis("127.0.50.5", {{"password", pw}}));
    ASSERT_TRUE(sim);
    Client c;
    const std::string url = station_url(sim->url(0), "/login.php?json={\"cmd\":\"login\",\"login\":\"admin\",\"password\":\"" + pw + "\"}");
    Answer a = c.get(url);
    // Only the absence of OK is checked, because the two cases needn't give the same error.
    EXPECT_FALSE(a.parsed().value("result", "") == "OK") << pw << ": " << a.body;
  }
}

TEST(ChassisWire, UnencodedJsonInTheTargetIsAccepted) {
  // The scan and the regenerator request send the JSON as it is, in UTF-8.
  auto sim = start_sim(one_chassis("127.0.50.6", {{"password", "пароль"}}));
  ASSERT_TRUE(sim);
  // The request is written by hand and sent over a raw socket, so no client library can encode the
  // braces, quotes or Cyrillic on the way.
  const std::string req = "GET /login.php?json={\"cmd\":\"login\",\"login\":\"admin\",\"password\":\"пароль\"} HTTP/1.1\r\n"
                          "Host: 127.0.50.6\r\n\r\n";
  RawResult r = raw_exchange("127.0.50.6", sim->port(0), req, 2000, 1);
  // Fatal because npos + 4 would wrap round to 3, and substr would then return a meaningless piece
  // of the answer.
  ASSERT_NE(r.data.find("\r\n\r\n"), std::string::npos);
  const std::string body = r.data.substr(r.data.find("\r\n\r\n") + 4);
  EXPECT_EQ(body, "{\"cmd\":\"login\",\"result\":\"OK\"}");
}

TEST(ChassisWire, CollectorDownloadsConfigurationAndSavesAll) {
  // Login, password and boards come from the template, so the four chassis differ only in address
  // and in the configuration they serve.
  json doc = {{"template", {{"login", "admin"}, {"password", "admin"}, {"boards", "full"}}},
              {"chassis",
               {{{"address", "127.0.50.11"}},
                {{"address", "127.0.50.12"}, {"config_xml", {{"size", 499}}}},
                {{"address", "127.0.50.13"}, {"config_xml", {{"size", 500}}}},
                {{"address", "127.0.50.14"}, {"config_xml", "<config>line 1\nline 2\r\n</config>\n"}}}}};
  auto sim = start_sim(doc);
  ASSERT_TRUE(sim);
  Client c;  // one handle for the whole run, as the collector does
  // Expected body sizes by chassis index. Zero means the length isn't fixed, as the first
  // configuration is generated; 33 is the byte count of the literal text in the last entry, line
  // ends included.
  const std::size_t sizes[] = {0, 499, 500, 33};
  for (int i = 0; i < 4; ++i) {
    // Each chassis needs its own login, although the same handle moves from one to the next.
    Answer a = c.post(sim->url(i) + "/api.php", collector_login_body("admin", "admin"));
    ASSERT_EQ(a.code, CURLE_OK);
    a = c.get(sim->url(i) + "/config.xml");
    EXPECT_EQ(a.status, 200);
    if (sizes[i]) {
      EXPECT_EQ(a.body.size(), sizes[i]) << i;
    }
    if (i == 0) {
      EXPECT_GT(a.body.size(), 2000u);
      EXPECT_NE(a.body.find("address=\"127.0.50.11\""), std::string::npos);
      EXPECT_NE(a.body.find("name=\"VQ-220-KRT\""), std::string::npos);
    }
    if (i == 3) {
      // The text mixes a bare LF with a CRLF, so any conversion of line ends would show.
      EXPECT_EQ(a.body, "<config>line 1\nline 2\r\n</config>\n") << "sent byte for byte";
    }
    a = c.post(sim->url(i) + "/api.php", form_encode("json={\"cmd\":\"saveall\"}"));
    EXPECT_EQ(a.parsed()["cmd"], "saveall");
    // The counters are kept per chassis, so a value of 1 on each shows that no request went to a
    // neighbour.
    EXPECT_EQ(sim->stats(i).saveall, 1u);
    EXPECT_EQ(sim->stats(i).config_downloads, 1u);
  }
}

TEST(ChassisWire, SnmpgetValueForms) {
  // With defaults off the board holds only these five OIDs, one for each form a value can take:
  // byte array, text, number, null, and an object with its own status.
  json board = {{"slot", 4},
                {"name", "JL-08"},
                {"defaults", false},
                {"values",
                 {{".5.1.1.0", {0, 1, 2}},
                  {".5.2.1.0", "текст"},
                  {".5.3.1.0", 42},
                  {".5.4.1.0", nullptr},
                  {".5.5.1.0", {{"value", "x"}, {"status", "genErr"}}}}}};
  // The chassis starts without boards, and the one under test is put into slot 4 at run time
  // through apply().
  auto sim = start_sim(one_chassis("127.0.50.7", {{"boards", "none"}}));
  ASSERT_TRUE(sim);
  ASSERT_EQ(sim->apply({{"op", "board_set"}, {"board", board}})["ok"], true);
  Client c;
  c.get(station_login(sim->url(0), "admin", "pw"));
  // Nine OIDs are asked for. One is a repeat and one has a null value, which leaves seven in the
  // answer. OIDs that don't exist are still answered, with noSuchInstance.
  const std::string list = R"([".4.4.5.1.1.0",".4.4.5.2.1.0",".4.4.5.3.1.0",".4.4.5.4.1.0",".4.4.5.5.1.0",".4.4.5.1.1.0",".4.4.9.9.0",".4.5.5.1.1.0","bad"])";
  for (bool s2d : {true, false}) {
    const std::string cmd = std::string(R"({"cmd":"snmpget","strings2data":)") + (s2d ? "true" : "false") + R"(,"varlist":)" + list + "}";
    json j = c.get(station_cmd(sim->url(0), cmd)).parsed();
    ASSERT_TRUE(j["result"].is_object()) << j.dump();
    std::map<std::string, json> by_oid;
    for (auto& [k, r] : j["result"].items()) by_oid[r["oid"].get<std::string>()] = r;
    // The size is checked before the lookups below, because operator[] on the map adds an empty
    // entry for a missing key.
    EXPECT_EQ(by_oid.size(), 7u) << "duplicates once, the null OID left out";
    EXPECT_FALSE(by_oid.count(".4.4.5.4.1.0"));
    // Without strings2data the bytes come back as a string. The explicit length 3 is needed
    // because the literal starts with a null byte and would otherwise be taken as empty.
    const json bytes = s2d ? json({0, 1, 2}) : json(std::string("\0\1\2", 3));
    EXPECT_EQ(by_oid[".4.4.5.1.1.0"]["value"], bytes);
    EXPECT_EQ(by_oid[".4.4.5.2.1.0"]["value"], "текст");
    EXPECT_EQ(by_oid[".4.4.5.3.1.0"]["value"], "42");
    EXPECT_EQ(by_oid[".4.4.5.5.1.0"]["status"], "genErr");
    EXPECT_EQ(by_oid[".4.4.9.9.0"]["status"], "noSuchInstance");
    EXPECT_EQ(by_oid[".4.5.5.1.1.0"]["status"], "noSuchInstance") << "slot 5 holds no board";
    EXPECT_EQ(by_oid["bad"]["status"], "noSuchInstance");
  }
}

TEST(ChassisWire, RequestLogMasksPasswordsEverywhere) {
  const std::string log_path = testing::TempDir() + "chassis_wire_log.txt";
  // Lines left over from an earlier run could upset the count of five below.
  std::remove(log_path.c_str());
  chassis_sim::Options opt;
  opt.log_file = log_path;
  // The & in the password checks that masking covers the whole value and doesn't stop at a query
  // separator.
  auto sim = start_sim(one_chassis("127.0.50.8", {{"password", "Sekret&77"}}), opt);
  ASSERT_TRUE(sim);
  Client c;
  c.get(station_login(sim->url(0), "admin", "Sekret&77"));
  c.post(sim->url(0) + "/api.php", collector_login_body("admin", "Sekret&77"));
  // The wrong password contains "Sekret" too, so the search below also proves that rejected
  // passwords are masked.
  c.get(station_login(sim->url(0), "admin", "wrongSekret"));
  // A broken command still hides its password.
  c.get(sim->url(0) + "/login.php?json=%7B%22cmd%22:%22login%22,%22password%22:%22Sekret%2677");
  c.get(station_cmd(sim->url(0), R"({"cmd":"board"})"));
  // The simulator is stopped first, so no request is being served while the entries and the file
  // are compared.
  sim->stop();

  const auto entries = sim->log();
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].cmd, "login");
  EXPECT_EQ(entries[0].note, "ok");
  EXPECT_EQ(entries[0].json, R"({"cmd":"login","login":"admin","password":"***"})");
  EXPECT_EQ(entries[1].method, "POST");
  EXPECT_EQ(entries[2].note, "wrong password");
  EXPECT_EQ(entries[4].cmd, "board");
  // The target is logged in decoded form, so the mask has to work on readable JSON.
  EXPECT_EQ(entries[4].target, R"(/api.php?json={"cmd":"board"})");
  EXPECT_EQ(entries[4].address, "127.0.50.8");
  // Covers the broken command in entries[3] as well, which has no check of its own above.
  for (const auto& e : entries) {
    const std::string all = e.target + e.json + e.note;
    EXPECT_EQ(all.find("Sekret"), std::string::npos) << all;
  }
  std::ifstream in(log_path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // One line for each request, so no logged text may bring in a line break.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
  EXPECT_EQ(text.find("Sekret"), std::string::npos);
  // Fields are separated by tabs, here method, target, status, command and note.
  EXPECT_NE(text.find("\tGET\t/api.php?json={\"cmd\":\"board\"}\t200\tboard\tok\t"), std::string::npos) << text;
}

TEST(ChassisWire, HttpDetails) {
  auto sim = start_sim(one_chassis("127.0.50.9"));
  ASSERT_TRUE(sim);
  const int port = sim->port(0);
  // Two pipelined requests on one connection, then "Connection: close" ends it.
  RawResult r = raw_exchange("127.0.50.9", port,
                             "GET /api.php?json={%22cmd%22:%22board%22} HTTP/1.1\r\nHost: x\r\n\r\n"
                             "GET /nothing HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
                             2000);
  EXPECT_TRUE(r.closed);
  EXPECT_NE(r.data.find("HTTP/1.1 200 OK\r\n"), std::string::npos);
  EXPECT_NE(r.data.find("not logged in"), std::string::npos);
  EXPECT_NE(r.data.find("HTTP/1.1 404 Not Found\r\n"), std::string::npos);
  EXPECT_NE(r.data.find("Connection: close\r\n"), std::string::npos);
  // HTTP/1.0 without keep-alive is closed after the answer; bare LF line ends are read.
  r = raw_exchange("127.0.50.9", port, "GET / HTTP/1.0\n\n", 2000);
  EXPECT_TRUE(r.closed);
  // The status line says HTTP/1.1 even though the request was 1.0.
  EXPECT_EQ(r.data.rfind("HTTP/1.1 200 OK", 0), 0u);
  // A POST announced with Expect: 100-continue gets its go-ahead.
  const int fd = raw_connect("127.0.50.9", port);
  // Only the value is encoded; the = after json has to stay literal to separate name and value.
  const std::string body = "json=" + form_encode(R"({"cmd":"login","login":"admin","password":"pw"})");
  // Only the head goes out here. Content-Length counts the encoded body, which is held back until
  // the go-ahead arrives.
  raw_send(fd, "POST /login.php? HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
               "Expect: 100-continue\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n");
  pollfd p{fd, POLLIN, 0};
  // Waiting at most a second keeps recv() from blocking for good if no interim answer comes.
  ASSERT_EQ(::poll(&p, 1, 1000), 1);
  char buf[256];
  const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
  ASSERT_GT(n, 0);
  // The whole text is compared, so nothing of the final answer may come before the body has been
  // sent.
  EXPECT_EQ(std::string(buf, std::size_t(n)), "HTTP/1.1 100 Continue\r\n\r\n");
  raw_send(fd, body);
  r = raw_read(fd, 2000, 1);
  ::close(fd);
  EXPECT_NE(r.data.find("Set-Cookie: sid="), std::string::npos);
  // Garbage is answered 400 and the connection closed.
  r = raw_exchange("127.0.50.9", port, "HELLO\r\n\r\n", 2000);
  EXPECT_EQ(r.data.rfind("HTTP/1.1 400 Bad Request", 0), 0u);
  EXPECT_TRUE(r.closed);
  // Bad JSON and a missing command are answered in JSON.
  Client c;
  // This client never logged in, yet it gets "bad json" and "no command" instead of "not logged
  // in": the command is read before the session is checked.
  EXPECT_EQ(c.get(sim->url(0) + "/api.php?json=%7Bnot%20json").parsed()["error"], "bad json");
  EXPECT_EQ(c.get(sim->url(0) + "/api.php").parsed()["error"], "no command");
}
