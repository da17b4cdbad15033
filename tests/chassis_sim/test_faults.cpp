// Scripted faults and run-time changes.
#include <gtest/gtest.h>

#include <thread>

#include "clock.h"
#include "helpers.h"

using namespace simtest;
using namespace std::chrono_literals;
using chassis_sim::Faults;

namespace {

// Each test starts its own simulator in the test process, on loopback addresses no other test here
// uses, changes its behaviour and watches the effect through a real HTTP client. The scenario
// comes from chassis_list, which gives each address a full set of boards and merges the test's
// extra settings into it. A client has to go through login first, since the board command is
// answered only within a session, and board is then the usual probe. Changes come from the
// scenario, from direct calls on the simulator, or as JSON operations through apply; their effect
// is read from the answers, counters, snapshots and request log.
json chassis_list(std::initializer_list<const char*> addrs, json extra = json::object()) {
  json list = json::array();
  for (const char* a : addrs) {
    json c = {{"address", a}, {"boards", "full"}};
    // A JSON merge patch: nested objects are merged and a null removes its key. A patch that is
    // not an object would replace the whole chassis, hence the empty object as the default for
    // extra.
    c.merge_patch(extra);
    list.push_back(c);
  }
  return json{{"template", {{"login", "admin"}, {"password", ""}}}, {"chassis", list}};
}

Answer login(Client& c, const std::string& base) { return c.get(station_login(base, "admin", "")); }
// Tests that expect no answer pass a short timeout, so that they need not sit out the full three
// seconds.
Answer board(Client& c, const std::string& base, long timeout_ms = 3000) {
  return c.get(station_cmd(base, R"({"cmd":"board"})"), timeout_ms);
}

}  // namespace

TEST(ChassisFaults, SilenceResetAndNoAccept) {
  auto sim = start_sim(chassis_list({"127.0.60.1"}));
  ASSERT_TRUE(sim);
  const std::string base = sim->url(0);
  Client c;
  // The session is opened before any fault is set; the last check of this test uses the same
  // cookie again.
  ASSERT_EQ(login(c, base).code, CURLE_OK);

  Faults f;
  f.silent = true;
  sim->set_faults(0, f);
  Answer a = board(c, base, 400);
  EXPECT_EQ(a.code, CURLE_OPERATION_TIMEDOUT);
  // The log is written on the simulator's side, so the entry is waited for rather than read at
  // once. Status 0 marks a request that got no answer.
  EXPECT_TRUE(sim->wait_for_log([](auto& e) { return e.note == "silent" && e.status == 0; }, 1s));

  f = {};
  f.reset = true;
  sim->set_faults(0, f);
  a = board(c, base);
  // A dropped connection reaches curl either as a receive error or as a close without a single
  // byte, depending on timing, so both codes pass.
  EXPECT_TRUE(a.code == CURLE_RECV_ERROR || a.code == CURLE_GOT_NOTHING) << curl_easy_strerror(a.code);

  // Not accepting: the connection is made by the kernel but nobody answers.
  f = {};
  f.no_accept = true;
  sim->set_faults(0, f);
  // A new handle has no open connection to reuse, so its request depends on a new one being
  // accepted.
  Client fresh;
  a = fresh.get(base + "/", 500);
  EXPECT_EQ(a.code, CURLE_OPERATION_TIMEDOUT);
  // A default Faults clears the earlier setting.
  sim->set_faults(0, {});
  a = fresh.get(base + "/", 2000);
  EXPECT_EQ(a.code, CURLE_OK) << "accepting again once the fault is off";
  EXPECT_EQ(board(c, base).parsed()["cmd"], "board") << "the session survived the faults";
}

TEST(ChassisFaults, BadAnswers) {
  auto sim = start_sim(chassis_list({"127.0.60.2"}));
  ASSERT_TRUE(sim);
  const std::string base = sim->url(0);
  Client c;
  login(c, base);
  struct Row {
    const char* kind;
    long status;
    const char* starts;
  } rows[] = {{"html", 200, "<html>"}, {"text", 200, "Service"}, {"truncated", 200, "{\"cmd\":\"board\""},
              {"empty", 200, ""},      {"http500", 500, "<html>"}};
  for (const Row& r : rows) {
    Faults f;
    f.bad_answer = r.kind;
    sim->set_faults(0, f);
    Answer a = board(c, base);
    ASSERT_EQ(a.code, CURLE_OK) << r.kind;
    EXPECT_EQ(a.status, r.status) << r.kind;
    // With position 0, rfind can match only at the very start, so this is a prefix test. The
    // truncated answer begins like a genuine board answer, and only the parse check below shows
    // that it was cut.
    EXPECT_EQ(a.body.rfind(r.starts, 0), 0u) << r.kind << ": " << a.body.substr(0, 80);
    EXPECT_TRUE(a.parsed().is_discarded()) << r.kind << " must not parse as JSON";
  }
}

TEST(ChassisFaults, OnlyAndEverySelectRequests) {
  auto sim = start_sim(chassis_list({"127.0.60.3"}));
  ASSERT_TRUE(sim);
  const std::string base = sim->url(0);
  Client c;
  login(c, base);
  Faults f;
  f.bad_answer = "html";
  f.only = "snmpget";
  // Together these two mean every second snmpget request; requests with other commands are neither
  // spoiled nor counted.
  f.every = 2;
  sim->set_faults(0, f);
  const std::string get = R"({"cmd":"snmpget","strings2data":true,"varlist":[".4.2.5.0"]})";
  std::string pattern;
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(board(c, base).parsed()["cmd"], "board");
    pattern += c.get(station_cmd(base, get)).parsed().is_discarded() ? 'X' : '.';
  }
  // Requests alternate board, snmpget, board, snmpget. If board requests were counted as well, the
  // snmpget ones would be numbers 2, 4, 6 and 8 and the pattern would read XXXX. The dot in first
  // place shows that only the selected command advances the count.
  EXPECT_EQ(pattern, ".X.X");
  EXPECT_EQ(sim->stats(0).faults, 2u);
}

TEST(ChassisFaults, LongTargetsGet414) {
  json doc = chassis_list({"127.0.60.4"});
  // start_sim overwrites only the port within the server object, so this limit stays in force.
  doc["server"]["max_target"] = 4096;
  auto sim = start_sim(doc);
  ASSERT_TRUE(sim);
  const std::string base = sim->url(0);
  Client c;
  login(c, base);
  // A target of exactly n bytes: a valid command with a padding member.
  auto target_of_length = [](std::size_t n) {
    const std::string head = "/api.php?json=" + plat::Url_Encode(R"({"cmd":"snmpget","strings2data":true,"varlist":[".4.2.5.0"],"pad":")");
    const std::string tail = plat::Url_Encode(R"("})");
    // The limit applies to the encoded target, so head and tail are measured after
    // percent-encoding and the letter a, which needs none, fills the rest one byte at a time. The
    // subtraction is unsigned: n must not be less than head and tail together.
    return head + std::string(n - head.size() - tail.size(), 'a') + tail;
  };
  const std::string at = target_of_length(4096), over = target_of_length(4097);
  ASSERT_EQ(at.size(), 4096u);
  Answer a = c.get(base + at);
  EXPECT_EQ(a.status, 200) << "exactly at the limit is served";
  EXPECT_EQ(a.parsed()["cmd"], "snmpget");
  a = c.get(base + over);
  EXPECT_EQ(a.status, 414);
  EXPECT_TRUE(a.has_header("Connection: close"));
  // One, not two: the request of exactly 4096 bytes was not counted.
  EXPECT_EQ(sim->stats(0).too_long, 1u);
  EXPECT_TRUE(sim->wait_for_log([](auto& e) { return e.status == 414 && e.note.find("4097") != std::string::npos; }, 1s));

  // A request line far beyond the limit is refused before it is all read, and the answer
  // still reaches a client that keeps sending.
  const int fd = raw_connect("127.0.60.4", sim->port(0));
  // 300000 bytes against a limit of 4096. A raw socket is used because the bytes are pushed out
  // without looking for an answer in between; raw_send simply returns if the peer stops taking
  // them.
  raw_send(fd, "GET /api.php?json=" + std::string(300000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n");
  // Reading stops after one whole answer, so the test does not wait for the peer to close.
  RawResult r = raw_read(fd, 3000, 1);
  ::close(fd);
  EXPECT_EQ(r.data.rfind("HTTP/1.1 414 Request-URI Too Long\r\n", 0), 0u) << r.data.substr(0, 60);
}

TEST(ChassisFaults, SessionsExpire) {
  auto sim = start_sim(chassis_list({"127.0.60.5"}, {{"session", {{"max_requests", 3}}}}));
  ASSERT_TRUE(sim);
  const std::string base = sim->url(0);
  Client c;
  login(c, base);
  std::string seen;
  // The limit is three requests and the login is not one of them: boards 1 to 3 are served, 4 and
  // 5 are refused, which gives bbbEE.
  for (int k = 0; k < 5; ++k) seen += board(c, base).parsed().contains("error") ? 'E' : 'b';
  EXPECT_EQ(seen, "bbbEE");
  login(c, base);
  EXPECT_EQ(board(c, base).parsed()["cmd"], "board");

  // On command.
  sim->set_session_rules(0, {});
  // The rules were reset just before, so the request limit plays no part from here on and the
  // refusal below comes from this call.
  sim->expire_sessions(0);
  EXPECT_EQ(board(c, base).parsed()["error"], "not logged in");
  login(c, base);
  EXPECT_EQ(board(c, base).parsed()["cmd"], "board");

  // After a pause.
  ASSERT_EQ(sim->apply({{"op", "session"}, {"session", {{"idle_s", 1}}}})["ok"], true);
  EXPECT_EQ(board(c, base).parsed()["cmd"], "board");
  // 1.3 s is past the idle limit of 1 s with some margin. The request just before shows that the
  // new rule did not itself end the session.
  std::this_thread::sleep_for(1300ms);
  EXPECT_EQ(board(c, base).parsed()["error"], "not logged in");
}

TEST(ChassisFaults, SlowChassisDoesNotHoldUpOthers) {
  auto sim = start_sim(chassis_list({"127.0.60.6", "127.0.60.7"}));
  ASSERT_TRUE(sim);
  Faults f;
  f.delay_ms = 600;
  sim->set_faults(0, f);
  Answer slow, quick;
  std::thread t([&] {
    // The thread has its own client, as a curl handle must not be used from two threads at once.
    Client c;
    slow = c.get(sim->url(0) + "/");
  });
  // Gives the slow request time to be under way before the quick one is sent.
  std::this_thread::sleep_for(100ms);
  Client c2;
  quick = c2.get(sim->url(1) + "/");
  // The thread writes slow, so it must be joined before the values are read.
  t.join();
  EXPECT_EQ(slow.code, CURLE_OK);
  EXPECT_GE(slow.seconds, 0.55);
  // Had the quick request been queued behind the slow one, it would have waited for the rest of
  // the delay, about 600 - 100 = 500 ms, well above this bound.
  EXPECT_LT(quick.seconds, 0.3);
  EXPECT_TRUE(sim->wait_for_log([](auto& e) { return e.note.find("delay 600") != std::string::npos; }, 1s));
}

TEST(ChassisFaults, ClockSkewAndInjectedClock) {
  // Time moves only when the test advances it, so the checks below can be exact to the second. The
  // clock is declared before the simulator, which holds a pointer to it, and therefore outlives
  // it.
  plat::ManualClock clock(std::chrono::system_clock::time_point{} + std::chrono::seconds(1'800'000'000));
  chassis_sim::Options opt;
  opt.clock = &clock;
  auto sim = start_sim(chassis_list({"127.0.60.8"}, {{"clock_skew_s", 5}, {"alarms", {{{"slot", 3}, {"name", "A"}}}}}), opt);
  ASSERT_TRUE(sim);
  // A scenario alarm without a start began when the chassis came up, on its own clock.
  EXPECT_EQ(sim->snapshot(0).alarms.at(0).start, 1'800'000'005);
  // The boards are indexed from 0, so index 2 is slot 3, where the scenario put the alarm.
  EXPECT_EQ(sim->snapshot(0).boards[2].last_alarm_time, 1'800'000'005);
  // Empties the list so that the alarm raised at the end is the one at index 0.
  sim->clear_alarms(0);
  Client c;
  login(c, sim->url(0));
  auto systime = [&] { return c.get(station_cmd(sim->url(0), R"({"cmd":"ntplist"})")).parsed()["systime"].get<int64_t>(); };
  EXPECT_EQ(systime(), 1'800'000'005);
  clock.advance(std::chrono::seconds(10));
  sim->set_clock_skew(0, 151);
  // 1800000000 + 10 advanced + 151 skew. The new skew replaces the old 5 s; if they added up, the
  // result would end in 166.
  EXPECT_EQ(systime(), 1'800'000'161);
  ASSERT_EQ(sim->apply({{"op", "clock_skew"}, {"seconds", -300}})["ok"], true);
  EXPECT_EQ(systime(), 1'800'000'010 - 300);
  // Alarms raised without a start time carry the device's clock.
  sim->raise_alarm(0, {".4.2.11.0", 2, "Напряжение отсутствует", 0, 1});
  EXPECT_EQ(sim->snapshot(0).alarms.at(0).start, 1'800'000'010 - 300);
}

TEST(ChassisFaults, StopAndStartAChassis) {
  auto sim = start_sim(chassis_list({"127.0.60.9", "127.0.60.10"}));
  ASSERT_TRUE(sim);
  Client c;
  login(c, sim->url(0));
  ASSERT_EQ(board(c, sim->url(0)).parsed()["cmd"], "board");
  // Login and board shared one kept connection.
  EXPECT_EQ(sim->open_connections(0), 1);
  // The port was picked freely at the first start. A restart has to take the same one, or URLs
  // handed out earlier would lead nowhere.
  const int port = sim->port(0);

  ASSERT_TRUE(sim->stop_chassis(0));
  EXPECT_FALSE(sim->chassis_running(0));
  EXPECT_EQ(sim->open_connections(0), 0) << "its connections are closed too";
  Answer a = board(c, sim->url(0));
  // A refused connection, unlike the no_accept fault, where the connection is made and the request
  // then times out.
  EXPECT_EQ(a.code, CURLE_COULDNT_CONNECT);
  EXPECT_LT(a.seconds, 0.5) << "refused at once";
  Client other;
  EXPECT_EQ(other.get(sim->url(1) + "/").code, CURLE_OK) << "the neighbour is untouched";

  ASSERT_TRUE(sim->start_chassis(0));
  EXPECT_EQ(sim->port(0), port);
  EXPECT_EQ(board(c, sim->url(0)).parsed()["cmd"], "board") << "sessions survive a restart of the socket";
  // And through the operation interface.
  EXPECT_EQ(sim->apply({{"op", "stop"}, {"chassis", "127.0.60.9"}})["ok"], true);
  EXPECT_EQ(board(c, sim->url(0)).code, CURLE_COULDNT_CONNECT);
  EXPECT_EQ(sim->apply({{"op", "start"}, {"chassis", 0}})["ok"], true);
  EXPECT_EQ(board(c, sim->url(0)).code, CURLE_OK);
}

TEST(ChassisFaults, KeepAliveOff) {
  auto sim = start_sim(chassis_list({"127.0.60.11"}, {{"faults", {{"keep_alive", false}}}}));
  ASSERT_TRUE(sim);
  Client c;
  Answer a = login(c, sim->url(0));
  EXPECT_TRUE(a.has_header("Connection: close"));
  EXPECT_EQ(board(c, sim->url(0)).parsed()["cmd"], "board") << "the cookie still holds on a new connection";
  EXPECT_EQ(board(c, sim->url(0)).parsed()["cmd"], "board");
  // The login and two board requests, each on a connection of its own; with keep-alive they would
  // have shared one.
  EXPECT_EQ(sim->stats(0).connections, 3u);
}

TEST(ChassisFaults, BoardsAndAlarmsChangeAtRunTime) {
  auto sim = start_sim(chassis_list({"127.0.60.12"}));
  ASSERT_TRUE(sim);
  const std::string base = sim->url(0);
  Client c;
  login(c, base);
  // Both helpers ask the chassis afresh at each call, so they show its state after the latest
  // operation.
  auto boards = [&] { return board(c, base).parsed()["boards"]; };
  auto alarms = [&] { return c.get(station_cmd(base, R"({"cmd":"alarms"})")).parsed()["alarms"]; };

  json op = {{"op", "alarm_raise"}, {"chassis", "127.0.60.12"},
             {"alarm", {{"slot", 2}, {"oid", ".4.2.11.0"}, {"name", "Напряжение отсутствует"}, {"start", 1700000100}}}};
  ASSERT_EQ(sim->apply(op)["ok"], true);
  json al = alarms();
  ASSERT_EQ(al.size(), 1u);
  EXPECT_EQ(al[0]["name"], "Напряжение отсутствует");
  // The operation gave no priority, so this is the default.
  EXPECT_EQ(al[0]["prio"], 1);
  json b = boards()[1];
  EXPECT_EQ(b["alarm"], 1);
  EXPECT_EQ(b["last_alarm"], "Напряжение отсутствует");
  EXPECT_EQ(b["last_alarm_time"], 1700000100);

  json cleared = sim->apply({{"op", "alarm_clear"}, {"slot", 2}});
  EXPECT_EQ(cleared["cleared"], 1);
  EXPECT_TRUE(alarms().empty());
  EXPECT_EQ(boards()[1]["alarm"], 0);
  EXPECT_EQ(boards()[1]["last_alarm"], "Напряжение отсутствует") << "the last alarm stays on record";

  // A board swap brings the new model's values; a removal leaves an empty slot.
  ASSERT_EQ(sim->apply({{"op", "board_set"}, {"board", {{"slot", 2}, {"name", "TB-04"}, {"variant", 3}}}})["ok"], true);
  b = boards()[1];
  EXPECT_EQ(b["name"], "TB-04");
  EXPECT_EQ(b["variant"], 3);
  // One OID belongs to the new model and one to the board it replaced. A missing value is reported
  // in its own entry and does not spoil the rest of the answer.
  json j = c.get(station_cmd(base, R"({"cmd":"snmpget","strings2data":true,"varlist":[".4.2.6.1.1.0",".4.2.5.0"]})")).parsed();
  EXPECT_EQ(j["result"][".4.2.6.1.1.0"]["status"], "OK");
  EXPECT_EQ(j["result"][".4.2.5.0"]["status"], "noSuchInstance") << "the old board's values are gone";
  ASSERT_EQ(sim->apply({{"op", "board_remove"}, {"slot", 2}})["ok"], true);
  EXPECT_EQ(boards()[1]["present"], false);
  // The operation takes the OID relative to the board; a client reads it with .4 and the slot in
  // front, so .5.0 in slot 3 becomes .4.3.5.0.
  ASSERT_EQ(sim->apply({{"op", "value_set"}, {"slot", 3}, {"oid", ".5.0"}, {"value", "1234"}})["ok"], true);
  j = c.get(station_cmd(base, R"({"cmd":"snmpget","strings2data":true,"varlist":[".4.3.5.0"]})")).parsed();
  EXPECT_EQ(j["result"][".4.3.5.0"]["value"], "1234");
}

TEST(ChassisFaults, TimelineRepeats) {
  json doc = chassis_list({"127.0.60.13"});
  // The alarm is up from 0.1 to 0.35 s, and again from 0.7 to 0.95 s in the second period. The
  // third rise would come at 1.3 s, after sampling has ended at 1.25 s.
  doc["timeline"] = {{"period_s", 0.6},
                     {"events",
                      {{{"at", 0.1}, {"op", "alarm_raise"}, {"alarm", {{"slot", 4}, {"name", "LOS"}}}},
                       {{"at", 0.35}, {"op", "alarm_clear"}, {"slot", 4}}}}};
  auto sim = start_sim(doc);
  ASSERT_TRUE(sim);
  // Sample the alarm count every 50 ms for two periods: it must rise and fall twice.
  std::string trace;
  const auto t0 = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - t0 < 1250ms) {
    const char now = sim->snapshot(0).alarms.empty() ? '0' : '1';
    // Only changes are recorded, so the trace does not depend on how many samples fall into each
    // state. The shortest state lasts 250 ms, far longer than the pause between samples.
    if (trace.empty() || trace.back() != now) trace += now;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(trace.substr(0, 5), "01010") << trace;
}

TEST(ChassisFaults, StopIsBoundedWithHeldConnections) {
  auto sim = start_sim(chassis_list({"127.0.60.14", "127.0.60.15"}));
  ASSERT_TRUE(sim);
  Faults silent;
  silent.silent = true;
  Faults slow;
  slow.delay_ms = 60000;
  sim->set_faults(0, silent);
  sim->set_faults(1, slow);
  std::vector<std::thread> clients;
  for (int i = 0; i < 4; ++i)
    clients.emplace_back([&, i] {
      // Two clients are held on each chassis. Their 5 s timeout is longer than the bound below, so
      // a stop that waited for them to give up, or for the 60 s delay to run out, would fail the
      // test.
      Client c;
      c.get(sim->url(i % 2) + "/", 5000);
    });
  // Lets the four requests arrive, so that stop finds them pending.
  std::this_thread::sleep_for(200ms);
  const auto t0 = std::chrono::steady_clock::now();
  sim->stop();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1500ms);
  EXPECT_FALSE(sim->running());
  // The threads refer to sim and must end before it goes out of scope; destroying a thread that is
  // not joined would also terminate the program.
  for (auto& t : clients) t.join();
}
