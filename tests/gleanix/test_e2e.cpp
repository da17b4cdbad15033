// The collector against simulated chassis on 127.0.83.x: a good chassis, one that
// refuses the password and one that never answers; the exact log, the archive byte for
// byte, the save-all pass, and the program started by the daily task without a display.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <thread>

#include <cstdlib>
#include <iostream>

#include "chassis_sim/simulator.h"
#include "core/archive.h"
#include "core/collect.h"
#include "core/nodes.h"
#include "core/settings.h"
#include "core/task_run.h"
#include "proc/spawn.h"
#include "run_ui.h"
#include "temp_dir.h"
#include "text/cp1251.h"

using namespace gleanix;
using gleanix_test::ReadBytes;
using gleanix_test::RecordingUi;
using gleanix_test::TempDir;
namespace fs = std::filesystem;

namespace {

// A configuration with LF and CR LF line ends, CP1251 bytes and more than 500 bytes:
// stored exactly as sent.
std::string ConfigText() {
  std::string s = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<config>\r\n";
  // The name is stored as CP1251 bytes, which are not valid UTF-8, so a conversion anywhere
  // between the chassis and the file would show in the byte comparison.
  s += "  <name>" + plat::utf8_to_cp1251("Шасси № 1") + "</name>\n";
  // Ten lines of 29 bytes and twenty of 30 make 890 bytes, well over the 500 below which a
  // configuration counts as not found.
  for (int i = 0; i < 30; ++i) s += "  <slot n=\"" + std::to_string(i) + "\" kind=\"board\"/>\n";
  s += "</config>\n";
  return s;
}

// One simulator serves the whole suite, because starting it for every test would mean binding all
// the addresses again. Tests therefore share its chassis, their counters and the configuration set
// on the first one; the request log alone is emptied before each test. Chassis are addressed by
// their place in the list, so index 0 is 127.0.83.1.
class Chassis : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The template gives the login and password of entries that name none. Sizes 499 and 500 lie
    // on the two sides of the shortest accepted configuration, and 16777217 is one byte more than
    // 16 MiB (16 * 1024 * 1024 = 16777216). The http500 fault is limited to config.xml, so the
    // login on that chassis still works.
    auto doc = chassis_sim::json::parse(R"({
      "server": {"port": 80, "threads": 1},
      "template": {"login": "admin", "password": "admin"},
      "chassis": [
        {"address": "127.0.83.1"},
        {"address": "127.0.83.2", "password": "другой"},
        {"address": "127.0.83.3", "faults": {"silent": true}},
        {"address": "127.0.83.4", "login": "оператор", "password": "пароль \"1\" \\ &+;",
         "config_xml": {"size": 2000}},
        {"address": "127.0.83.5", "config_xml": {"size": 499}},
        {"address": "127.0.83.6", "config_xml": {"size": 500}},
        {"address": "127.0.83.7", "faults": {"bad_answer": "http500", "only": "config.xml"}},
        {"address": "127.0.83.8", "config_xml": {"size": 16777217}}
      ]})");
    sim = new chassis_sim::Simulator(chassis_sim::Scenario::from_json(doc));
    std::string err;
    // The outcome is kept rather than asserted here, so that SetUp can fail each test with the
    // reason.
    started = sim->start(&err);
    startError = err;
    if (started) sim->set_config_xml(0, ConfigText());
  }
  static void TearDownTestSuite() {
    // The fixture owns the simulator through a plain pointer, so it has to be deleted here, after
    // the last test of the suite.
    delete sim;
    sim = nullptr;
  }
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no test works with a simulator
    // that did not start.
    ASSERT_TRUE(started) << startError;
    sim->clear_log();
  }

  // One success, one refused login and one node without an answer, in this order. Every
  // expectation of "1 3" and the text of kThreeNodeLog depend on it.
  static GroupList ThreeNodes() {
    return {GroupParams{"Узлы", {NodeParams{"127.0.83.1", "Хороший", "admin", "admin"},
                                 NodeParams{"127.0.83.2", "Чужой пароль", "admin", "admin"},
                                 NodeParams{"127.0.83.3", "Молчит", "admin", "admin"}}}};
  }

  // These are static because SetUpTestSuite runs before any fixture object exists; inline lets
  // them be defined inside the class.
  static inline chassis_sim::Simulator* sim = nullptr;
  static inline bool started = false;
  static inline std::string startError;
};

// Shared by the run inside the test process and the run of the real program, so both are held to
// the same bytes. Each node's part ends with a blank line, whether it succeeded or not.
const char kThreeNodeLog[] =
    "Группа Узлы\n"
    "Хороший\n"
    "Авторизация прошла успешно\n"
    "Файл вывода создан\n"
    "Конфигурация получена успешно\n"
    "\n"
    "Чужой пароль\n"
    "Авторизация не пройдена\n"
    "\n"
    "Молчит\n"
    "Блок недоступен\n"
    "\n";

}  // namespace

TEST_F(Chassis, RunLogsExactlyAndStoresTheConfigurationAsSent) {
  TempDir home;
  RunCounts counts;
  RecordingUi ui;
  CollectionOrder order;
  order.groups = ThreeNodes();
  order.counts = &counts;
  order.programFolder = home.path();
  // A proxy named by the environment is not used: the chassis are talked to directly.
  for (const char* v : {"http_proxy", "HTTP_PROXY", "ALL_PROXY"}) setenv(v, "http://127.0.0.1:1", 1);
  // Nothing listens on port 1, so a client that honoured the proxy variables would report even the
  // good chassis as unreachable and the log comparison would fail.
  RunResult r = CollectAll(ui, order);
  for (const char* v : {"http_proxy", "HTTP_PROXY", "ALL_PROXY"}) unsetenv(v);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(ui.log, kThreeNodeLog);
  // The order has no dateText, so the folder is named after the current day.
  EXPECT_EQ(r.runFolder, home / "configs" / TodayText());
  EXPECT_EQ(ReadBytes(r.runFolder / "nodes.txt"), "1 3");
  EXPECT_EQ(ReadBytes(r.runFolder / "Хороший.xml"), ConfigText());
  // A refused login stores nothing.
  std::vector<std::string> files;
  // The order in which directory entries come is unspecified, hence the sort. It compares bytes,
  // which puts the ASCII name before the Cyrillic one.
  for (const auto& e : fs::directory_iterator(r.runFolder)) files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"nodes.txt", "Хороший.xml"}));

  // What the chassis saw: a form POST login and a download inside the session.
  auto log = sim->log();
  std::vector<std::string> seen;
  // Each request is flattened to address, method, command and note, so one comparison covers the
  // order of the requests as well. The second and third chassis have a login but no download after
  // it.
  for (const auto& e : log) seen.push_back(e.address + " " + e.method + " " + e.cmd + " " + e.note);
  EXPECT_EQ(seen, (std::vector<std::string>{"127.0.83.1 POST login ok", "127.0.83.1 GET config.xml ok",
                                            "127.0.83.2 POST login wrong password",
                                            "127.0.83.3 POST login silent"}));
  // The simulator's log must not show the login and password pair in the clear.
  for (const auto& e : log) EXPECT_EQ(e.json.find("admin\",\"password\":\"admin"), std::string::npos);
}

TEST_F(Chassis, AFullDiskIsNamedAndLeavesNoCutFile) {
  TempDir home;
  const fs::path run = home / "run";
  fs::create_directories(run);
  auto client = HttpClient::Create();
  ASSERT_TRUE(client);
  RecordingUi ui;
  {
    // A disk that takes 100 bytes more: the download arrives, the write fails.
    rlimit old{};
    // The whole process is under this limit, so the old value is kept and put back as soon as the
    // one call is over.
    getrlimit(RLIMIT_FSIZE, &old);
    // The default action of SIGXFSZ ends the process. With the signal ignored, a write past the
    // limit fails with an error that the code can report.
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, so an unprivileged process may raise
    // the soft one again afterwards.
    small.rlim_cur = 100;
    setrlimit(RLIMIT_FSIZE, &small);
    // The configuration is longer than 890 bytes, so it cannot fit into the 100 that are allowed.
    EXPECT_FALSE(CollectNode(ui, *client, false, NodeParams{"127.0.83.1", "Хороший", "admin", "admin"}, run));
    setrlimit(RLIMIT_FSIZE, &old);
    // The old handler returns after the limit has been raised, so no write in between can raise
    // the signal with its default action.
    std::signal(SIGXFSZ, oldHandler);
  }
  EXPECT_EQ(ui.log, "Хороший\nАвторизация прошла успешно\nФайл вывода создан\n"
                    "Не удалось записать файл конфигурации (нет места на диске?)\n");
  // Neither the configuration nor its temporary file may be left behind.
  EXPECT_TRUE(fs::is_empty(run));

  // The same handle goes on to the next node with its session intact.
  ui.log.clear();
  EXPECT_TRUE(CollectNode(ui, *client, false, NodeParams{"127.0.83.1", "Хороший", "admin", "admin"}, run));
  EXPECT_EQ(ReadBytes(run / "Хороший.xml"), ConfigText());
}

TEST_F(Chassis, AnOversizedConfigurationIsCutOffAndTheEarlierFileStays) {
  TempDir home;
  const fs::path run = home / "run";
  fs::create_directories(run);
  // A configuration stored earlier the same day under the name this node will use. It must survive
  // the failed download.
  gleanix_test::WriteBytes(run / "Большой.xml", "earlier configuration of the day");
  auto client = HttpClient::Create();
  ASSERT_TRUE(client);
  RecordingUi ui;
  // The chassis offers one byte more than the cap, the smallest size that has to be refused.
  EXPECT_FALSE(CollectNode(ui, *client, false, NodeParams{"127.0.83.8", "Большой", "admin", "admin"}, run));
  EXPECT_EQ(ui.log, "Большой\nАвторизация прошла успешно\nФайл вывода создан\n"
                    "Не удалось получить конфигурацию: ответ больше 16 МиБ, загрузка прервана\n");
  EXPECT_EQ(ReadBytes(run / "Большой.xml"), "earlier configuration of the day");
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(run)) files.push_back(e.path().filename().string());
  // A single entry means the partly filled temporary file was removed as well.
  EXPECT_EQ(files, std::vector<std::string>{"Большой.xml"});
}

TEST_F(Chassis, AnEndlessConfigurationStopsAtTheCap) {
  // A device that answers /config.xml with a body that never ends (no length given).
  const int srv = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(srv, 0);
  int one = 1;
  // Lets the port be bound again while connections from an earlier run are still in TIME_WAIT.
  setsockopt(srv, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(80);
  a.sin_addr.s_addr = htonl(0x7F00531Eu);  // 127.0.83.30
  ASSERT_EQ(bind(srv, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << std::strerror(errno);
  ASSERT_EQ(listen(srv, 4), 0);
  std::atomic<long long> sent{0};
  // Serves a single connection and then ends. It borrows sent by reference, so it must be joined
  // before that variable goes out of scope.
  std::thread device([srv, &sent] {
    const int c = accept(srv, nullptr, nullptr);
    if (c < 0) return;
    char buf[4096];
    std::string req;
    // The request is read up to the blank line that ends its headers. If the client goes away
    // first, the loop ends and the sends below fail.
    while (req.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      req.append(buf, std::size_t(n));
    }
    // Without Content-Length, and with Connection: close, the body ends when the connection does.
    // The client cannot refuse by the announced size and has to count the bytes as they arrive.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nConnection: close\r\n\r\n";
    // The client is expected to hang up in the middle of the body. MSG_NOSIGNAL turns the SIGPIPE
    // this would raise, which ends the process by default, into an error return.
    send(c, head.data(), head.size(), MSG_NOSIGNAL);
    std::string chunk(65536, 'x');
    // Bounded all the same: 64 MiB at most.
    while (sent < 64LL * 1024 * 1024) {
      const ssize_t n = send(c, chunk.data(), chunk.size(), MSG_NOSIGNAL);
      // This is the expected way out: the client has closed its end after reaching the cap.
      if (n <= 0) break;
      sent += n;
    }
    close(c);
  });
  TempDir home;
  std::FILE* f = std::fopen((home / "config.xml").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  auto client = HttpClient::Create();
  // The caller opens and closes the file; Download only fills it. The file goes straight to the
  // client here, without CollectNode around it.
  Transfer tr = client->Download("127.0.83.30", "/config.xml", f, kDownloadTimeouts);
  std::fclose(f);
  // After the join the final value of sent can be read, and the listening socket is no longer in
  // use.
  device.join();
  close(srv);
  EXPECT_FALSE(tr.completed);
  // Tells the cap apart from other causes of an incomplete transfer, such as a timeout.
  EXPECT_TRUE(tr.tooLarge);
  EXPECT_LE(fs::file_size(home / "config.xml"), std::uintmax_t(kDownloadCap));
  // Less than the device's own bound of 64 MiB shows that the client broke off, not that the
  // device ran out of data.
  EXPECT_LT(sent.load(), 64LL * 1024 * 1024);
}

TEST_F(Chassis, NothingIsWrittenThroughALinkOrIntoAPipeAtAConfigurationsName) {
  TempDir home;
  const fs::path run = home / "run";
  fs::create_directories(run);
  gleanix_test::WriteBytes(home / "target.txt", "keep");
  // The stored file is named after the node with .xml added, so the link and the pipe stand
  // exactly where the two calls below want to write.
  fs::create_symlink(home / "target.txt", run / "Хороший.xml");
  ASSERT_EQ(mkfifo((run / "Хороший 2.xml").c_str(), 0600), 0);
  auto client = HttpClient::Create();
  ASSERT_TRUE(client);
  RecordingUi ui;
  EXPECT_FALSE(CollectNode(ui, *client, false, NodeParams{"127.0.83.1", "Хороший", "admin", "admin"}, run));
  EXPECT_FALSE(CollectNode(ui, *client, false, NodeParams{"127.0.83.1", "Хороший 2", "admin", "admin"}, run));
  // The login succeeds in both cases and the refusal comes when the output file is to be made,
  // with the reason on a line of its own.
  EXPECT_EQ(ui.log, "Хороший\nАвторизация прошла успешно\nНе получилось создать файл вывода!\n" +
                        (run / "Хороший.xml").string() + ": это символьная ссылка, а не обычный файл\n" +
                        "Хороший 2\nАвторизация прошла успешно\nНе получилось создать файл вывода!\n" +
                        (run / "Хороший 2.xml").string() + ": это канал (FIFO), а не обычный файл\n");
  EXPECT_EQ(ReadBytes(home / "target.txt"), "keep");
  // The link must still be a link. A rename over it would spare target.txt but put a regular file
  // in the link's place.
  EXPECT_TRUE(fs::is_symlink(run / "Хороший.xml"));
}

TEST_F(Chassis, EachNodeLogsInWithoutAnotherNodesCookie) {
  // The same address on a second port is another device with its own sessions.
  auto doc = chassis_sim::json::parse(R"({"server": {"port": 8080, "threads": 1},
      "template": {"login": "admin", "password": "admin"}, "chassis": [{"address": "127.0.83.1"}]})");
  // Cookies are not kept apart by port (RFC 6265), so an ordinary cookie store would offer the
  // session of port 80 to this device as well.
  chassis_sim::Simulator second(chassis_sim::Scenario::from_json(doc));
  std::string err;
  ASSERT_TRUE(second.start(&err)) << err;
  second.set_config_xml(0, ConfigText());

  TempDir home;
  RunCounts counts;
  RecordingUi ui;
  CollectionOrder order;
  // A and A2 are the same device with another one polled between them. This covers a cookie
  // carried to a different device and one carried back to the same device.
  order.groups = {GroupParams{"G", {NodeParams{"127.0.83.1", "A", "admin", "admin"},
                                    NodeParams{"127.0.83.1:8080", "B", "admin", "admin"},
                                    NodeParams{"127.0.83.1", "A2", "admin", "admin"}}}};
  order.counts = &counts;
  order.programFolder = home.path();
  CollectAll(ui, order);
  EXPECT_EQ(counts.success, 3) << ui.log;

  // Every login comes without a cookie; each download carries the cookie its own login set.
  auto on80 = sim->log();
  auto on8080 = second.log();
  // Two requests per node. On port 80, entries 0 and 1 are the login and download of A, and 2 and
  // 3 are those of A2. Port 8080 has only the pair of B.
  ASSERT_EQ(on80.size(), 4u);
  ASSERT_EQ(on8080.size(), 2u);
  for (const auto* e : {&on80[0], &on8080[0], &on80[2]}) {
    EXPECT_EQ(e->cmd, "login");
    EXPECT_EQ(e->cookie, "") << e->address;
  }
  for (const auto* e : {&on80[1], &on8080[1], &on80[3]}) {
    EXPECT_EQ(e->cmd, "config.xml");
    EXPECT_EQ(e->note, "ok");
  }
  EXPECT_NE(on80[1].cookie, on8080[1].cookie);
  // Even the same chassis gives a new session on the second visit, so the cookie of A was not used
  // again for A2.
  EXPECT_NE(on80[1].cookie, on80[3].cookie);

  // The save-all pass takes the same road.
  sim->clear_log();
  second.clear_log();
  // The same three nodes again, so the second device now sees a login and then the save command.
  SaveAllNodes(ui, order.groups);
  on8080 = second.log();
  ASSERT_EQ(on8080.size(), 2u);
  EXPECT_EQ(on8080[0].cookie, "");
  EXPECT_EQ(on8080[1].cmd, "saveall");
  EXPECT_EQ(on8080[1].note, "ok");
}

TEST_F(Chassis, SaveAllReachesTheGoodChassisOnly) {
  RecordingUi ui;
  // The counter belongs to the chassis and runs on through the suite, and other tests send saveall
  // too, so the difference is what counts.
  const auto before0 = sim->stats(0).saveall;
  ASSERT_TRUE(SaveAllNodes(ui, ThreeNodes()));
  // A node that succeeds prints nothing. Only failures appear, each with its address and reason.
  EXPECT_EQ(ui.out, "Not OK: Чужой пароль (127.0.83.2) — авторизация не пройдена\n"
                    "Not OK: Молчит (127.0.83.3) — блок недоступен\n");
  EXPECT_EQ(ui.log, "");
  EXPECT_EQ(sim->stats(0).saveall, before0 + 1);
  // No test logs in on the second or third chassis, so zero holds whatever order the tests run in.
  EXPECT_EQ(sim->stats(1).saveall, 0u);
  EXPECT_EQ(sim->stats(2).saveall, 0u);
  auto log = sim->log();
  ASSERT_FALSE(log.empty());
  // Without this flag the checks inside the loop would pass even if no saveall request had been
  // logged.
  bool sent = false;
  for (const auto& e : log) {
    if (e.cmd == "saveall") {
      sent = true;
      EXPECT_EQ(e.address, "127.0.83.1");
      EXPECT_EQ(e.method, "POST");
      EXPECT_EQ(e.json, R"({"cmd":"saveall"})");
    }
  }
  EXPECT_TRUE(sent);
}

TEST_F(Chassis, CyrillicQuotedLoginSizesAndServerErrors) {
  TempDir home;
  RunCounts counts;
  RecordingUi ui;
  CollectionOrder order;
  // The password has spaces, quotes and a backslash, which need escaping in a JSON string, and the
  // characters &, + and ;, which have a meaning in form data. One missed encoding step would make
  // the login fail.
  order.groups = {GroupParams{"Г", {NodeParams{"127.0.83.4", "Кириллица", "оператор", "пароль \"1\" \\ &+;"},
                                   NodeParams{"127.0.83.5", "499", "admin", "admin"},
                                   NodeParams{"127.0.83.6", "500", "admin", "admin"},
                                   NodeParams{"127.0.83.7", "Ошибка", "admin", "admin"}}}};
  order.counts = &counts;
  order.programFolder = home.path();
  order.dateText = "2024-03-05";
  RunResult r = CollectAll(ui, order);
  ASSERT_TRUE(r.started);
  // 499 bytes give "not found" and 500 bytes give success, so the limit is inclusive. After
  // "Конфигурация не найдена!" no blank line follows, unlike after a success.
  EXPECT_EQ(ui.log,
            "Группа Г\n"
            "Кириллица\nАвторизация прошла успешно\nФайл вывода создан\nКонфигурация получена успешно\n\n"
            "499\nАвторизация прошла успешно\nФайл вывода создан\nКонфигурация не найдена!\n"
            "500\nАвторизация прошла успешно\nФайл вывода создан\nКонфигурация получена успешно\n\n"
            "Ошибка\nАвторизация прошла успешно\nФайл вывода создан\nКонфигурация не найдена!\n");
  EXPECT_EQ(counts.success, 2);
  // The short file and the server error count towards the total, but not as successes.
  EXPECT_EQ(counts.total, 4);
  EXPECT_EQ(fs::file_size(r.runFolder / "499.xml"), 499u);  // the short file stays
  EXPECT_EQ(fs::file_size(r.runFolder / "500.xml"), 500u);
}

TEST_F(Chassis, RepeatsKeepEarlierFilesUnderNewNames) {
  TempDir home;
  RunCounts counts;
  RecordingUi ui;
  CollectionOrder order;
  // The slash and the backslash both become an underscore, so the two nodes compete for A_B.xml
  // within one run. Their contents differ, which shows whose file landed where.
  order.groups = {GroupParams{"G", {NodeParams{"127.0.83.1", "A/B", "admin", "admin"},
                                    NodeParams{"127.0.83.6", "A\\B", "admin", "admin"}}}};
  order.counts = &counts;
  order.programFolder = home.path();
  order.dateText = "2024-03-05";
  order.saveRepeats = true;
  CollectAll(ui, order);
  // The counts belong to the caller, so they are cleared before the next run; "2 2" below is the
  // result of one run, not of two.
  counts = RunCounts{};
  CollectAll(ui, order);
  const auto run = home / "configs" / "2024-03-05";
  // The first run stores A as A_B.xml and, finding that name taken, B as A_B_1.xml. The second run
  // goes on with A_B_2.xml and A_B_3.xml, so files from earlier runs keep their names.
  EXPECT_EQ(ReadBytes(run / "A_B.xml"), ConfigText());
  EXPECT_EQ(fs::file_size(run / "A_B_1.xml"), 500u);
  EXPECT_EQ(ReadBytes(run / "A_B_2.xml"), ConfigText());
  EXPECT_EQ(fs::file_size(run / "A_B_3.xml"), 500u);
  EXPECT_EQ(ReadBytes(run / "nodes.txt"), "2 2");  // the second run replaced the counts

  order.saveRepeats = false;
  counts = RunCounts{};
  CollectAll(ui, order);
  EXPECT_EQ(fs::file_size(run / "A_B.xml"), 500u);  // overwritten by the later node
  // With repeats off, both nodes of the third run write to A_B.xml and no new number is handed
  // out.
  EXPECT_FALSE(fs::exists(run / "A_B_4.xml"));
}

TEST_F(Chassis, StartTaskWithoutDisplayCollectsAndExitsZero) {
  TempDir home;
  ASSERT_TRUE(WriteNodeList(home.path(), ThreeNodes()));
  ASSERT_TRUE(WriteSetting(home.path(), kKeyNumber, "1"));
  fs::create_directories(home / "configs" / "2000-01-01");
  fs::create_directories(home / "configs" / "2000-01-02");

  const char* display = std::getenv("DISPLAY");
  // The value is copied because the pointer from getenv may no longer be valid once the variable
  // is removed.
  const std::string oldDisplay = display ? display : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  // The program started below inherits this and takes the temporary folder for its own, so it
  // reads the node list and settings written above.
  setenv("GLEANIX_HOME", home.path().c_str(), 1);
  auto r = plat::run_process({GLEANIX_EXE, "start_task"});
  unsetenv("GLEANIX_HOME");
  if (display) setenv("DISPLAY", oldDisplay.c_str(), 1);

  ASSERT_TRUE(r.started) << r.error;
  EXPECT_EQ(r.exit_code, 0) << r.output;
  // Without a display the whole log goes to the output, followed by the result line. A chassis
  // that fails does not change the exit code.
  EXPECT_EQ(r.output, std::string(kThreeNodeLog) + "Успешно опрошено 1 из 3 узлов\n");
  const auto run = home / "configs" / TodayText();
  EXPECT_EQ(ReadBytes(run / "nodes.txt"), "1 3");
  EXPECT_EQ(ReadBytes(run / "Хороший.xml"), ConfigText());
  // Number=1 keeps one earlier uncommented run folder.
  EXPECT_FALSE(fs::exists(home / "configs" / "2000-01-01"));
  // The limit of one does not count today's folder: of the two earlier ones the newer stays.
  EXPECT_TRUE(fs::exists(home / "configs" / "2000-01-02"));
  // The task's log file holds the same log and result.
  const std::string file = ReadBytes(TaskLogPath(home.path(), TodayText()));
  EXPECT_EQ(file.rfind("--- start_task ", 0), 0u) << file;
  // Cuts off the header line, whose text after the prefix varies, and compares the rest with the
  // program's output.
  EXPECT_EQ(file.substr(file.find('\n') + 1), r.output);
}

TEST_F(Chassis, StartTaskWithAnUnreadableNodeListFailsAndSaysWhy) {
  TempDir home;
  fs::create_directories(DataFolder(home.path()));
  // A pipe at the place of the list: opening it for reading in the ordinary way would block, as no
  // writer ever comes.
  ASSERT_EQ(mkfifo(NodeListPath(home.path()).c_str(), 0600), 0);
  const char* display = std::getenv("DISPLAY");
  const std::string oldDisplay = display ? display : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  setenv("GLEANIX_HOME", home.path().c_str(), 1);
  plat::RunOptions ro;
  // If the program did wait on the pipe, this ends it and the test fails instead of hanging.
  ro.timeout_ms = 20000;
  auto r = plat::run_process({GLEANIX_EXE, "start_task"}, ro);
  unsetenv("GLEANIX_HOME");
  if (display) setenv("DISPLAY", oldDisplay.c_str(), 1);

  ASSERT_TRUE(r.started) << r.error;
  // Unlike chassis that do not answer, a node list that cannot be read makes the task itself fail.
  EXPECT_EQ(r.exit_code, 1) << r.output;
  const std::string line = "Не удалось прочитать список узлов " + NodeListPath(home.path()).string() +
                           ": это канал (FIFO), а не обычный файл\n";
  EXPECT_EQ(r.output, line);
  const std::string file = ReadBytes(TaskLogPath(home.path(), TodayText()));
  EXPECT_EQ(file.substr(file.find('\n') + 1), line);
  EXPECT_FALSE(fs::exists(home / "configs"));  // no run, no rotation
}

int main(int argc, char** argv) {
  // A network of our own, so that other tests' chassis on port 80 are never met.
  std::string err;
  // This has to come before the first simulator binds its addresses. A failure is only reported,
  // and the tests then go on in the network they share with others.
  if (!chassis_sim::enter_private_network(&err)) std::cerr << "shared network: " << err << "\n";
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
