// Many chassis in one process, the control port and the chassis-sim program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <thread>

#include "helpers.h"

// Exercises the simulator at three levels: as an object holding hundreds of chassis, through its
// HTTP control port, and as a separate program started with posix_spawn. The load test runs in one
// thread on a curl multi handle, where each Transfer takes its chassis through login,
// configuration and boards, and a finished step issues the next one. The control tests change a
// chassis through one client and check the effect through another or on the simulator itself. The
// last tests cover which addresses and ports can be served.
extern char** environ;

using namespace simtest;
using namespace std::chrono_literals;

namespace {

// One per chassis. curl keeps pointers to the struct and to its body, so the vector holding them
// is given its full size at the start and must not be resized while transfers run. A step of 3
// means finished.
struct Transfer {
  CURL* h = nullptr;
  int chassis = 0;
  int step = 0;  // 0 login, 1 config.xml, 2 board
  std::string body;
};

// curl may deliver a body in several pieces, hence the append. Returning anything other than the
// size received would make curl abort the transfer.
size_t collect(char* p, size_t n, size_t m, void* ud) {
  static_cast<std::string*>(ud)->append(p, n * m);
  return n * m;
}

}  // namespace

TEST(ChassisScale, ManyChassisOnManyAddresses) {
  constexpr int kCount = 300;
  json doc = {{"template", {{"login", "admin"}, {"password", ""}, {"boards", "full"}}},
              {"clone", {{"base", "127.0.80.250"}, {"count", kCount}}},
              {"server", {{"threads", 2}}}};
  auto sim = start_sim(doc);
  ASSERT_TRUE(sim);
  ASSERT_EQ(sim->size(), kCount);

  // Each chassis: log in, download its configuration, read its boards, on one handle.
  CURLM* multi = curl_multi_init();
  // Between steps a connection rests in the multi handle's cache. If it were evicted there, the
  // next step would have to reconnect and the check for one connection per chassis would fail.
  curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, long(2 * kCount));  // keep every chassis' connection
  std::vector<Transfer> ts(kCount);
  // Starts the transfer's current step. The body is cleared because collect only appends, and curl
  // copies the URL, so the local string may go.
  auto issue = [&](Transfer& t) {
    t.body.clear();
    const std::string base = sim->url(t.chassis);
    const std::string url = t.step == 0   ? station_login(base, "admin", "")
                            : t.step == 1 ? base + "/config.xml"
                                          : station_cmd(base, R"({"cmd":"board"})");
    curl_easy_setopt(t.h, CURLOPT_URL, url.c_str());
    curl_multi_add_handle(multi, t.h);
  };
  for (int i = 0; i < kCount; ++i) {
    ts[i].h = curl_easy_init();
    ts[i].chassis = i;
    // Setting a cookie file turns on the handle's cookie engine, which carries the session from
    // the login to the later steps.
    curl_easy_setopt(ts[i].h, CURLOPT_COOKIEFILE, "");
    // A chassis that never answers becomes a failed transfer instead of keeping the loop running
    // for ever.
    curl_easy_setopt(ts[i].h, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(ts[i].h, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(ts[i].h, CURLOPT_WRITEDATA, &ts[i].body);
    // Leads from a finished curl handle back to its Transfer.
    curl_easy_setopt(ts[i].h, CURLOPT_PRIVATE, &ts[i]);
    issue(ts[i]);
  }
  int running = 1, done = 0, failures = 0;
  // Both conditions are needed: curl can report nothing running while finished steps still have
  // successors to issue.
  while (running || done < kCount) {
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
      if (m->msg != CURLMSG_DONE) continue;
      Transfer* t = nullptr;
      curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &t);
      curl_multi_remove_handle(multi, t->h);
      const std::string addr = sim->address(t->chassis);
      bool ok = m->data.result == CURLE_OK;
      // The configuration names the chassis' own address, so an answer from the wrong chassis is
      // caught even though the transfer itself succeeded.
      if (ok && t->step == 1) ok = t->body.find("address=\"" + addr + "\"") != std::string::npos;
      if (ok && t->step == 2) ok = json::parse(t->body, nullptr, false).value("boards", json::array()).size() == 22;
      if (!ok) {
        ++failures;
        ++done;
      } else if (++t->step == 3) {
        ++done;
      } else {
        issue(*t);
        // The count from curl_multi_perform was taken before this transfer was added; 1 makes the
        // loop wait for it in the poll below.
        running = 1;
      }
    }
    if (running) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    // Gives up early when the fault is general, rather than collecting hundreds of timeouts.
    if (failures > 10) break;
  }
  for (auto& t : ts) curl_easy_cleanup(t.h);
  curl_multi_cleanup(multi);
  EXPECT_EQ(failures, 0);
  for (int i = 0; i < kCount; ++i) {
    const auto st = sim->stats(i);
    // Three requests over one connection with one login: the connection and the session both
    // lasted through all steps.
    EXPECT_EQ(st.connections, 1u) << sim->address(i);
    EXPECT_EQ(st.requests, 3u) << sim->address(i);
    EXPECT_EQ(st.logins, 1u) << sim->address(i);
  }
  EXPECT_EQ(sim->address(kCount - 1), "127.0.82.41");
}

TEST(ChassisScale, ControlPortOperations) {
  auto sim = start_sim({{"chassis", {{{"address", "127.0.71.1"}, {"boards", "full"}}, {{"address", "127.0.71.2"}}}}});
  ASSERT_TRUE(sim);
  // The control server works on the simulator by reference, so it is declared after it and goes
  // first.
  chassis_sim::ControlServer ctl(*sim);
  std::string err;
  ASSERT_TRUE(ctl.start("127.0.0.1", 0, &err)) << err;
  const std::string cbase = "http://127.0.0.1:" + std::to_string(ctl.port());
  Client c;

  // POST body, GET ?json=, arrays of operations, and the two shortcuts.
  json r = c.post(cbase + "/", R"({"op":"alarm_raise","chassis":"127.0.71.1","alarm":{"slot":5,"name":"Авария"}})").parsed();
  EXPECT_EQ(r["ok"], true);
  EXPECT_EQ(sim->snapshot(0).alarms.size(), 1u);
  r = c.get(cbase + "/?json=" + plat::Url_Encode(R"({"op":"alarm_clear","chassis":0})")).parsed();
  EXPECT_EQ(r["cleared"], 1);
  // Operations in an array are answered in the same order, and the unknown second one does not
  // undo the first.
  r = c.post(cbase + "/", R"([{"op":"faults","chassis":1,"faults":{"delay_ms":5}},{"op":"nope"}])").parsed();
  ASSERT_TRUE(r.is_array());
  EXPECT_EQ(r[0]["ok"], true);
  EXPECT_EQ(sim->faults(1).delay_ms, 5);
  EXPECT_EQ(r[1]["ok"], false);
  r = c.get(cbase + "/status").parsed();
  ASSERT_EQ(r["chassis"].size(), 2u);
  EXPECT_EQ(r["chassis"][1]["faults"]["delay_ms"], 5);
  EXPECT_EQ(r["chassis"][0]["port"], sim->port(0));
  Client dev;
  dev.get(sim->url(0) + "/");
  r = c.get(cbase + "/log?since=0").parsed();
  // Only the device request is there; the control requests made before it do not enter this log.
  ASSERT_EQ(r["entries"].size(), 1u);
  EXPECT_EQ(r["entries"][0]["address"], "127.0.71.1");
  r = c.post(cbase + "/", R"({"op":"snapshot","chassis":"127.0.71.1"})").parsed();
  EXPECT_EQ(r["chassis"][0]["state"]["boards"].size(), 22u);

  // Mistakes come back as messages.
  const char* bad[] = {
      R"({"op":"alarm_raise","chassis":"127.0.71.9","alarm":{}})",
      R"({"op":"board_set","board":{"slot":40}})",
      R"({"op":"value_set","slot":2,"oid":"5.0","value":"1"})",
      R"({"op":"value_set","slot":2,"oid":".5.0","value":[999]})",
      R"({"op":"faults","faults":{"every":-1}})",
      R"({"op":"clock_skew","seconds":"soon"})",
      R"({"op":"alarm_raise"})",
      R"({"chassis":0})",
      R"("just text")",
  };
  // Each body has to come back as a JSON object with a message, even the bare string: value()
  // below works only on objects.
  for (const char* b : bad) {
    r = c.post(cbase + "/", b).parsed();
    EXPECT_EQ(r["ok"], false) << b;
    EXPECT_FALSE(r.value("error", "").empty()) << b;
  }
  EXPECT_EQ(c.post(cbase + "/", "{broken").parsed()["ok"], false);
  ctl.stop();
}

TEST(ChassisScale, ProgramServesAndTakesControl) {
  const std::string log_path = testing::TempDir() + "chassis_prog_log.txt";
  // The lines are counted exactly at the end, so nothing may remain from an earlier run.
  std::remove(log_path.c_str());
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The program's standard output goes into the pipe, where the test reads the ports it chose.
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  std::vector<std::string> args = {CHASSIS_SIM_PROGRAM, "--count", "3", "--base", "127.0.72.1", "--port", "0",
                                   "--control", "127.0.0.1:0", "--log", log_path, "--duration", "60"};
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must stay unchanged until the spawn. The
  // list ends with a null pointer, as posix_spawn requires.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, CHASSIS_SIM_PROGRAM, &fa, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);

  std::string text;
  char buf[512];
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (text.find("ready") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    // The short wait lets the loop check its deadline even if the program prints nothing.
    if (::poll(&p, 1, 500) <= 0) continue;
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    // The parent has closed its own write end, so end of file shows up here once the program is
    // gone, and there is nothing more to wait for.
    if (n <= 0) break;
    text.append(buf, std::size_t(n));
  }
  ASSERT_NE(text.find("ready"), std::string::npos) << text;
  const std::size_t at = text.find("control http://127.0.0.1:");
  ASSERT_NE(at, std::string::npos) << text;
  // The searched text is 25 characters long, so the port number starts right after it; stoi stops
  // at the first character that is not a digit.
  const std::string cbase = "http://127.0.0.1:" + std::to_string(std::stoi(text.substr(at + 25)));

  Client c;
  json st = c.get(cbase + "/status").parsed();
  ASSERT_EQ(st["chassis"].size(), 3u) << st.dump();
  // The second of three addresses counted up from 127.0.72.1. Its port was chosen freely and is
  // known only from the status answer.
  const std::string base = "http://127.0.72.2:" + std::to_string(st["chassis"][1]["port"].get<int>());
  Client dev;
  EXPECT_EQ(dev.get(station_login(base, "admin", "")).parsed()["result"], "OK");
  EXPECT_EQ(dev.get(station_cmd(base, R"({"cmd":"board"})")).parsed()["boards"].size(), 22u);
  EXPECT_EQ(c.post(cbase + "/", R"({"op":"alarm_raise","chassis":"127.0.72.2","alarm":{"slot":7,"name":"Тест"}})").parsed()["ok"], true);
  json al = dev.get(station_cmd(base, R"({"cmd":"alarms"})")).parsed();
  ASSERT_EQ(al["alarms"].size(), 1u);
  EXPECT_EQ(al["alarms"][0]["name"], "Тест");

  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(out[0]);
  // SIGTERM has to lead to an orderly exit with code 0; a process killed by the signal itself
  // would not count as exited.
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(log_path);
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    ++lines;
    EXPECT_NE(line.find("\t127.0.72.2\t"), std::string::npos) << line;
  }
  // Login, board and alarms, all sent to the second chassis. The file is read only after the
  // program has ended, so it is complete.
  EXPECT_EQ(lines, 3);
}

TEST(ChassisScale, ProgramRejectsBadArguments) {
  // A count that is not a number, a port above 65535, an unknown option, a scenario file that does
  // not exist and a base address outside loopback.
  const std::vector<std::vector<std::string>> cases = {
      {"--count", "x"}, {"--port", "70000"}, {"--frobnicate"}, {"--scenario", "/nonexistent.json"},
      {"--base", "10.1.1.1", "--count", "2"}};
  for (const auto& extra : cases) {
    std::vector<std::string> args = {CHASSIS_SIM_PROGRAM, "--quiet"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Keeps the program's error messages out of the test output.
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, CHASSIS_SIM_PROGRAM, &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The exit code has meaning only after a normal exit, so that is tested first; a crash
    // therefore cannot pass for a rejection.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << extra[0];
  }
}

TEST(ChassisScale, OnlyLoopbackAddressesAreServed) {
  // Filled in by hand instead of through from_json, which shows that start itself refuses the
  // address.
  chassis_sim::Scenario sc;
  chassis_sim::ChassisState c;
  c.address = "192.168.1.10";
  sc.chassis.push_back(c);
  sc.server.port = 0;
  chassis_sim::Simulator sim(sc);
  std::string err;
  EXPECT_FALSE(sim.start(&err));
  EXPECT_NE(err.find("127.0.0.0/8"), std::string::npos) << err;
  EXPECT_FALSE(sim.running());
}

TEST(ChassisScale, Port80InAPrivateNetwork) {
  std::string err;
  if (!chassis_sim::enter_private_network(&err)) GTEST_SKIP() << err;
  // Port 80, as the station addresses a chassis: no port in the URL.
  json doc = {{"chassis", {{{"address", "127.0.0.2"}, {"boards", "full"}}, {{"address", "127.1.2.3"}}}}};
  // Built directly because start_sim would set the port to 0. This scenario names no port, and the
  // default is 80.
  auto sim = std::make_unique<chassis_sim::Simulator>(chassis_sim::Scenario::from_json(doc));
  ASSERT_TRUE(sim->start(&err)) << err;
  EXPECT_EQ(sim->url(0), "http://127.0.0.2");
  Client c;
  EXPECT_EQ(c.get(station_login("http://127.0.0.2", "admin", "")).parsed()["result"], "OK");
  EXPECT_EQ(c.get(station_cmd("http://127.0.0.2", R"({"cmd":"board"})")).parsed()["boards"].size(), 22u);
  // Both chassis listen on port 80 and are told apart by address alone.
  EXPECT_EQ(c.get("http://127.1.2.3/").status, 200);
}
