// Scenario reading, the default board values and the simulator's HTTP text helpers.
#include <gtest/gtest.h>

#include "chassis_sim/scenario.h"
#include "http.h"

using namespace chassis_sim;

// Three listed chassis and four clones are read from one document to show the layering: model
// defaults lie at the bottom, the template's values go over them, and each chassis entry goes over
// the template.
TEST(ChassisScenario, TemplateChassisAndClones) {
  const json doc = json::parse(R"({
    "server": {"port": 8080, "threads": 3, "max_target": 4096},
    "template": {"login": "root", "password": "t", "boards": [
        {"slot": 2, "name": "VQ-48", "variant": 1, "values": {".5.0": "590"}},
        {"slot": 9, "name": "TB-04"}]},
    "chassis": [
      {"address": "127.0.0.2"},
      {"address": "127.0.0.3", "password": "own", "boards": [{"slot": 2, "values": {".6.0": "470"}}, {"slot": 9, "present": false}]},
      {"address": "127.0.0.4", "boards": [{"slot": 2, "name": "ZC-220"}], "clock_skew_s": -20,
       "alarms": [{"slot": 2, "name": "A"}], "faults": {"delay_ms": 50, "only": "board"}}],
    "clone": {"base": "127.0.1.253", "count": 4},
    "timeline": {"period_s": 30, "events": [{"at": 5, "op": "expire_sessions", "chassis": "*"}]}
  })");
  const Scenario s = Scenario::from_json(doc);
  EXPECT_EQ(s.server.port, 8080);
  EXPECT_EQ(s.server.threads, 3);
  EXPECT_EQ(s.server.max_target, 4096);
  // Three listed entries plus four clones make seven. The check is fatal because the lines below
  // index up to s.chassis[6].
  ASSERT_EQ(s.chassis.size(), 7u);
  EXPECT_EQ(s.cloned, 4);

  const ChassisState& a = s.chassis[0];
  EXPECT_EQ(a.login, "root");
  EXPECT_EQ(a.password, "t");
  // Boards are indexed by slot minus one, so slot 2 is boards[1] and slot 9 is boards[8].
  EXPECT_TRUE(a.boards[1].present);
  EXPECT_EQ(a.boards[1].values.at(".5.0"), "590") << "scenario values over the model's defaults";
  EXPECT_EQ(a.boards[1].values.at(".6.0"), "480");
  EXPECT_EQ(a.boards[8].override_names.at(".6.1"), "Дверь");
  // The template lists only slots 2 and 9, and a slot it doesn't mention stays empty.
  EXPECT_FALSE(a.boards[0].present);
  EXPECT_EQ(a.ports.size(), 10u);

  const ChassisState& b = s.chassis[1];
  EXPECT_EQ(b.password, "own");
  // The entry gives slot 2 just .6.0 and no name, so the merge goes by slot and then by OID: 590
  // stays from the template while 470 replaces the default 480.
  EXPECT_EQ(b.boards[1].values.at(".5.0"), "590") << "a chassis entry refines the template's board";
  EXPECT_EQ(b.boards[1].values.at(".6.0"), "470");
  EXPECT_FALSE(b.boards[8].present);

  const ChassisState& c = s.chassis[2];
  EXPECT_EQ(c.boards[1].name, "ZC-220");
  // The count() test comes first because at() throws on a missing key; a missing .9.0 passes, and
  // so does one with a value other than "0".
  EXPECT_FALSE(c.boards[1].values.count(".9.0") && c.boards[1].values.at(".9.0") == "0") << "a new model drops the old values";
  EXPECT_EQ(c.boards[1].values.at(".5.0"), "5400");
  EXPECT_EQ(c.clock_skew_s, -20);
  ASSERT_EQ(c.alarms.size(), 1u);
  // The scenario gives this alarm no OID, so one is derived with the slot as its second number:
  // slot 2 gives .4.2.1.0.
  EXPECT_EQ(c.alarms[0].oid, ".4.2.1.0");
  EXPECT_EQ(c.faults.delay_ms, 50);
  EXPECT_EQ(c.faults.only, "board");

  std::vector<std::string> clones;
  for (int i = 3; i < 7; ++i) clones.push_back(s.chassis[i].address);
  EXPECT_EQ(clones, (std::vector<std::string>{"127.0.1.253", "127.0.1.254", "127.0.2.1", "127.0.2.2"}))
      << "host octets 0 and 255 are skipped";
  ASSERT_EQ(s.timeline.events.size(), 1u);
  EXPECT_EQ(s.timeline.events[0].op["op"], "expire_sessions");
  // The time is taken out of the event, so op keeps only the operation and its arguments.
  EXPECT_FALSE(s.timeline.events[0].op.contains("at"));
}

TEST(ChassisScenario, MistakesAreReportedNotCrashed) {
  // Each text is well-formed JSON whose content is wrong, such as an address outside 127.x, an
  // octet of 300, a repeated address, slot 23 of 22, a byte of 300 or an OID without its leading
  // dot.
  const char* bad[] = {
      R"([])",
      R"({"chassis": [{"address": "10.0.0.1"}]})",
      R"({"chassis": [{"address": "127.0.0.300"}]})",
      R"({"chassis": [{"address": "127.0.0.2"}, {"address": "127.0.0.2"}]})",
      R"({"chassis": [{"address": "127.0.0.2", "boards": [{"slot": 23, "name": "VQ-48"}]}]})",
      R"({"chassis": [{"address": "127.0.0.2", "boards": [{"name": "VQ-48"}]}]})",
      R"({"chassis": [{"address": "127.0.0.2", "boards": "most"}]})",
      R"({"chassis": [{"address": "127.0.0.2", "boards": [{"slot": 1, "values": {".5.0": [1, 300]}}]}]})",
      R"({"chassis": [{"address": "127.0.0.2", "boards": [{"slot": 1, "values": {"5.0": "1"}}]}]})",
      R"({"chassis": [{"address": "127.0.0.2", "faults": {"bad_answer": "xml"}}]})",
      R"({"chassis": [{"address": "127.0.0.2", "faults": {"every": 0}}]})",
      R"({"chassis": [{"address": "127.0.0.2", "login": 5}]})",
      R"({"chassis": [{"address": "127.0.0.2", "config_xml": {"file": "/nonexistent/config.xml"}}]})",
      R"({"server": {"threads": 0}})",
      R"({"clone": {"base": "localhost", "count": 3}})",
      R"({"timeline": {"events": [{"at": 3}]}})",
  };
  for (const char* text : bad) {
    // The JSON library's own exceptions derive from std::exception, not std::runtime_error, so a
    // type error that escapes from_json unconverted fails here too.
    EXPECT_THROW(Scenario::from_json(json::parse(text)), std::runtime_error) << text;
  }
  EXPECT_THROW(Scenario::load_file("/nonexistent/scenario.json"), std::runtime_error);
}

TEST(ChassisScenario, ShippedScenariosLoad) {
  for (const char* name : {"demo.json", "bench.json", "collector.json"}) {
    // CHASSIS_SIM_SCENARIOS must be defined by the build as the scenario directory, without
    // needing a trailing slash.
    const Scenario s = Scenario::load_file(std::string(CHASSIS_SIM_SCENARIOS) + "/" + name);
    EXPECT_FALSE(s.chassis.empty()) << name;
  }
  // The size is pinned, so a change to the bench scenario's chassis count has to be made here as
  // well.
  EXPECT_EQ(Scenario::load_file(std::string(CHASSIS_SIM_SCENARIOS) + "/bench.json").chassis.size(), 2000u);
}

TEST(ChassisDefaults, ByteArraysAreLongEnoughForTheDecoders) {
  // The shortest answer each board's decoder accepts, by OID pattern prefix.
  struct Need {
    const char* model;
    // Compared with the start of the OID; the closing dot in ".5." keeps it from matching
    // something like ".50.0".
    const char* prefix;
    std::size_t bytes;
  } needs[] = {{"JL-08", ".5.", 10}, {"JL-08", ".6.", 18}, {"HJ-08", ".6.", 10}, {"HK-08", ".6.", 10},
               {"WG-04", ".6.", 8},  {"FW-04", ".8.0", 16}, {"FW-12", ".8.0", 16}, {"FW-12", ".15.", 2},
               {"FW-12", ".16.", 9}, {"FW-12", ".10.", 10}, {"FW-12", ".11.", 14}};
  for (const Need& n : needs) {
    // Counts the arrays compared. Without it, a prefix that matches nothing would pass with no
    // check made.
    int seen = 0;
    for (const auto& [oid, v] : default_board_values(n.model)) {
      // rfind with position 0 can match only at the start, which makes it a starts-with test.
      // Values that aren't arrays carry no byte count and are skipped.
      if (oid.rfind(n.prefix, 0) != 0 || !v.is_array()) continue;
      ++seen;
      EXPECT_GE(v.size(), n.bytes) << n.model << " " << oid;
    }
    EXPECT_GT(seen, 0) << n.model << " " << n.prefix;
  }
  // Every model of the full set has values, except the switch (its values come from portstat).
  for (const Board& b : full_board_set()) {
    EXPECT_TRUE(b.present);
    if (b.name != "NX-01") {
      EXPECT_FALSE(b.values.empty()) << b.name;
    }
  }
  EXPECT_EQ(full_board_set().size(), 22u);
  // Three entries under one key collapse into one, so two are lost: 46 - 2 = 44.
  EXPECT_EQ(default_board_values("DK-01").size(), 46u - 2u) << "46 entries, three of them share .10.0";
}

TEST(ChassisHttp, ParseHead) {
  http::Request req;
  // The last two arguments are the limits used throughout this test: 100 characters of target and
  // 1000 bytes of body.
  auto r = http::parse_head("GET /a?b HTTP/1.1\r\nHost: x\r\nCookie: sid=1\r\n\r\nrest", req, 100, 1000);
  ASSERT_EQ(r.state, http::ParseState::Ready);
  EXPECT_EQ(req.method, "GET");
  EXPECT_EQ(req.target, "/a?b");
  // Sent as "Cookie" and looked up as "cookie", so header names match regardless of case.
  EXPECT_EQ(*req.header("cookie"), "sid=1");
  EXPECT_TRUE(req.keep_alive);
  // The length includes the blank line but not "rest", so it is also the offset where the body
  // starts.
  EXPECT_EQ(r.head_len, std::string("GET /a?b HTTP/1.1\r\nHost: x\r\nCookie: sid=1\r\n\r\n").size());

  struct Row {
    std::string text;
    http::ParseState state;
    // Stays 0 unless the state is Error.
    int status;
  } rows[] = {
      {"GET /a HTTP/1.1\r\nHost: x\r\n", http::ParseState::NeedMore, 0},
      {"GET /a HTT", http::ParseState::NeedMore, 0},
      {"GET /" + std::string(200, 'a'), http::ParseState::Error, 414},
      {"GET /" + std::string(100, 'a') + " HTTP/1.1\r\n", http::ParseState::Error, 414},
      {"GET /" + std::string(99, 'a') + " HTTP/1.1\r\n\r\n", http::ParseState::Ready, 0},
      {"GET /a HTTP/2.0\r\n\r\n", http::ParseState::Error, 400},
      {"GET\r\n\r\n", http::ParseState::Error, 400},
      {"POST /a HTTP/1.1\r\nContent-Length: 5000\r\n\r\n", http::ParseState::Error, 413},
      {"POST /a HTTP/1.1\r\nContent-Length: -1\r\n\r\n", http::ParseState::Error, 400},
      {"POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", http::ParseState::Error, 501},
      {"GET /a HTTP/1.1\r\nno colon here\r\n\r\n", http::ParseState::Error, 400},
      {"GET /{\"a\": 1} HTTP/1.1\r\n\r\n", http::ParseState::Ready, 0},
  };
  // The target limit is exact: a slash and 99 letters make 100 and pass, one letter more gives
  // 414. It applies even before the line end has arrived, as the 200-letter row shows. The last
  // row has a blank inside its target and must still parse.
  for (const Row& row : rows) {
    http::Request q;
    auto res = http::parse_head(row.text, q, 100, 1000);
    EXPECT_EQ(res.state, row.state) << row.text.substr(0, 40);
    EXPECT_EQ(res.error_status, row.status) << row.text.substr(0, 40);
  }
  http::Request q;
  http::parse_head("GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", q, 100, 1000);
  EXPECT_TRUE(q.keep_alive);
  // The same request object is parsed into again, so the true left by the previous call must be
  // overwritten.
  http::parse_head("GET / HTTP/1.1\r\nConnection: close\r\n\r\n", q, 100, 1000);
  EXPECT_FALSE(q.keep_alive);
}

TEST(ChassisHttp, QueryFieldsAndMasking) {
  std::string v;
  ASSERT_TRUE(http::form_field("a=1&json=%7B%22x%22%3A1%7D&b", "json", v));
  EXPECT_EQ(v, R"({"x":1})");
  // A semicolon ends a field just as & does, and + decodes to a blank.
  ASSERT_TRUE(http::form_field("json=a+b;c=d", "json", v));
  EXPECT_EQ(v, "a b");
  // A percent sign without two hex digits after it is kept as it stands.
  ASSERT_TRUE(http::form_field("json=100%", "json", v));
  EXPECT_EQ(v, "100%");
  EXPECT_FALSE(http::form_field("jsonx=1", "json", v));

  EXPECT_TRUE(http::valid_utf8("пароль"));
  EXPECT_FALSE(http::valid_utf8("\xEF\xE0\xF0"));  // "пар" in CP1251
  // 0xD0 opens a two-byte sequence, so a text that ends there is incomplete.
  EXPECT_FALSE(http::valid_utf8("\xD0"));

  // An escaped quote doesn't end the value, a number is replaced by a quoted mask, and a value
  // without its closing quote is masked to the end of the text. Only the exact key "password"
  // counts, so "pass" stays readable.
  const std::pair<const char*, const char*> masks[] = {
      {R"({"cmd":"login","password":"a\"b","x":1})", R"({"cmd":"login","password":"***","x":1})"},
      {R"({"password" : "p", "password":"q"})", R"({"password" : "***", "password":"***"})"},
      {R"({"password":12345})", R"({"password":"***"})"},
      {R"({"password":"cut)", R"({"password":"***")"},
      {R"(json={"login":"a","password":"x&y=1)", R"(json={"login":"a","password":"***")"},
      {R"({"pass":"visible"})", R"({"pass":"visible"})"},
  };
  for (auto [in, out] : masks) EXPECT_EQ(http::mask_password(in), out) << in;
}
