// Main-thread cost of one KV-3U node's session work, measured on a full chassis (22 boards,
// every parameter polled): choosing and building each request, and decoding each answer
// (board list, alarm list, port counters, value answers). From the cost of one complete
// pass it prints the share of one core that 2000 such nodes need at a given poll pause.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "answers.h"
#include "board_catalogue.h"
#include "cfg_globals.h"
#include "mib_dict.h"
#include "mlog.h"
#include "node_model.h"
#include "session.h"
#include "session_cycle.h"
#include "text/cp1251.h"

namespace {

using Clock = std::chrono::steady_clock;

// Entry k - 1 is the model that slot k reports in the board answer, so the order of the names
// fixes which board sits in which slot.
const char* const kModels[SLOT_MAX] = {"NX-01", "VQ-48",  "VQ-220", "JL-08",      "FW-12",  "UH-04",
                                       "FW-04", "DK-01",  "TB-04",  "YM-01",      "HJ-08",  "HK-08",
                                       "WG-04", "FW-108", "ZC-220", "DK-02",      "VQ-220D", "VQ-220-KRT",
                                       "VQ-48D", "VQ-24D", "YM-400", "YM-650"};

// Takes everything after "json=" as the request, so that parameter has to be present and last in
// the URL. Percent escapes are undone to bytes first (%7B becomes an opening brace), and the bytes
// then go from CP1251 to UTF-8, because the JSON parser accepts only UTF-8.
nlohmann::json request_json(const std::string& url) {
  const std::size_t at = url.find("json=");
  std::string bytes;
  const std::string enc = url.substr(at + 5);
  for (std::size_t i = 0; i < enc.size(); ++i) {
    // An escape needs two characters after the percent sign; a cut-off one at the end is copied as
    // it stands.
    if (enc[i] == '%' && i + 2 < enc.size()) {
      bytes += char(std::stoi(enc.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      bytes += enc[i];
    }
  }
  return nlohmann::json::parse(plat::cp1251_to_utf8(bytes));
}

// The chassis' answer to a request.
std::string answer_for(const std::string& url, int round) {
  const nlohmann::json req = request_json(url);
  const std::string cmd = req.value("cmd", "");
  // The ordered type keeps insertion order, so cmd stays the first key of the answer text.
  nlohmann::ordered_json a;
  if (cmd == "login") return "{}";
  a["cmd"] = cmd;
  if (cmd == "ntplist") {
    a["systime"] = UnixNow();
  } else if (cmd == "board") {
    a["boards"] = nlohmann::ordered_json::array();
    for (int k = 1; k <= SLOT_MAX; ++k)
      a["boards"].push_back({{"slot", k}, {"present", true}, {"variant", 1}, {"name", kModels[k - 1]},
                             {"comment", "плата " + std::to_string(k)}, {"alarm", 0}, {"last_alarm", ""},
                             {"last_alarm_time", 1700000000}});
  } else if (cmd == "alarms") {
    a["alarms"] = nlohmann::ordered_json::array();
    for (int i = 0; i < 5; ++i)
      a["alarms"].push_back({{"oid", ".4." + std::to_string(i + 2) + ".11.0"}, {"slot", i + 2},
                             {"name", "Авария " + std::to_string(i)}, {"start", 1700000000 + i}, {"prio", 1}});
  } else if (cmd == "getMIBOverride") {
    a["MIBOverride"] = {{".6.1", "Дверь"}, {".6.2", "Пожар"}, {".9.1", "Ввод"}};
  } else if (cmd == "portstat") {
    a["ports"] = nlohmann::ordered_json::array();
    // The two receive counters depend on the round (UcRx is 2000 in round 2 and 3000 in round 3),
    // so port decoding meets new numbers on each pass.
    for (int p = 0; p < 10; ++p)
      a["ports"].push_back({{"slot", p}, {"status", 11}, {"BcRx", 100 + round}, {"UcRx", 1000 * round}, {"BcTx", 5}});
  } else if (cmd == "snmpget") {
    a["result"] = nlohmann::ordered_json::object();
    int n = 0;
    for (const auto& o : req["varlist"]) {
      const std::string oid = o.get<std::string>();
      // Values stay within 0..299 and move by 7 per round: the sixth parameter (n = 5) reads 19 in
      // round 2 and 26 in round 3, so no parameter repeats its value from one round to the next.
      a["result"][oid] = {{"oid", oid}, {"value", std::to_string((round * 7 + n) % 300)}, {"status", "OK"}};
      ++n;
    }
  }
  return a.dump();
}

// Running totals for one command; they become averages only when printed.
struct Figure {
  double ms = 0;
  int count = 0;
  std::size_t bytes = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  MIBs_INIT();
  RegisterBoardDecoders();
  for (int k = 1; k <= BRD_KINDS; ++k)
    for (int i = 1; i <= MIB_PARS[k].Count; ++i) MIB_PARS[k].Names[i].PollDef = 1;
  DEBUG_MODE = false;
  // The projection printed at the end has this 500 ms built in as two requests per second per
  // node, so the two must change together.
  CFG_3U_SENDER_TIME = 500;

  constexpr int node = 1;
  T3UDev& d = DEVS[node];
  DEV_CLEAR_FULL(d);
  d.Used = true;
  d.Poll = true;
  d.DevType = NK_3U;
  d.Name = "Стойка";
  d.Thr.IP = "127.0.0.2";
  d.SleepTime = 100;  // due at every step: the bench measures work, not pauses

  // Vectors rather than maps, so the table lists commands in the order they first occurred.
  std::vector<std::pair<std::string, Figure>> build_by_cmd, decode_by_cmd;
  auto add = [](std::vector<std::pair<std::string, Figure>>& v, const std::string& cmd, double ms, std::size_t bytes) {
    auto it = std::find_if(v.begin(), v.end(), [&](auto& p) { return p.first == cmd; });
    if (it == v.end()) {
      v.push_back({cmd, {}});
      // push_back may have moved the elements, so the iterator is taken afresh.
      it = v.end() - 1;
    }
    it->second.ms += ms;
    it->second.count += 1;
    it->second.bytes += bytes;
  };

  // Requests one after another; a pass runs from one board request to the next. The
  // first pass (login, clock, names) is left out of the pass figures.
  std::vector<double> pass_ms;
  std::vector<int> pass_requests;
  double this_pass = 0;
  int this_requests = 0;
  int boards_seen = 0;
  // A pass is stored when the next board request arrives, and the first two board requests store
  // none. With 20 rounds the loop therefore ends at the 22nd board request with 20 passes stored.
  // The guard bounds the steps, including those that yield no request.
  for (int guard = 0; guard < rounds * 100 && boards_seen <= rounds + 1; ++guard) {
    const auto t0 = Clock::now();
    const std::string url = PAK_SET_CMD(node, d);
    const double build = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (url.empty()) continue;
    const std::string cmd = request_json(url).value("cmd", "");
    if (cmd == "board") {
      if (boards_seen >= 2) {
        pass_ms.push_back(this_pass);
        pass_requests.push_back(this_requests);
      }
      ++boards_seen;
      this_pass = 0;
      this_requests = 0;
    }
    // Built before the second clock starts, so the cost of imitating the chassis stays out of the
    // decode time.
    const std::string body = answer_for(url, boards_seen);
    const auto t1 = Clock::now();
    PAK_GET_INF(node, d, true, body);
    const double decode = std::chrono::duration<double, std::milli>(Clock::now() - t1).count();
    add(build_by_cmd, cmd, build, url.size());
    add(decode_by_cmd, cmd, decode, body.size());
    this_pass += build + decode;
    ++this_requests;
    // Pending log output is taken and dropped outside both timed spans.
    mlog_take_pending();
  }
  std::sort(pass_ms.begin(), pass_ms.end());
  const int passes = int(pass_ms.size());
  // Taken from the last pass alone; dividing the median by it assumes that passes make equally
  // many requests.
  const int requests_per_pass = pass_requests.empty() ? 0 : pass_requests.back();

  std::printf("session bench: full chassis (22 boards, every parameter polled), %d rounds\n", rounds);
  std::printf("%-16s %10s %12s %12s %12s\n", "command", "requests", "build ms", "decode ms", "answer bytes");
  for (auto& [cmd, b] : build_by_cmd) {
    Figure dec{};
    for (auto& [c2, f] : decode_by_cmd)
      if (c2 == cmd) dec = f;
    // Build time is divided by a count of at least 1, since an entry exists only once a request
    // was added.
    std::printf("%-16s %10d %12.4f %12.4f %12zu\n", cmd.c_str(), b.count, b.ms / b.count, dec.ms / std::max(1, dec.count),
                dec.bytes / std::size_t(std::max(1, dec.count)));
  }
  if (passes > 0) {
    // With an even number of passes this is the upper middle one: index 10 of 20.
    const double median = pass_ms[std::size_t(passes / 2)];
    std::printf("one pass (board .. values): %d requests, median %.3f ms of main thread over %d passes\n",
                requests_per_pass, median, passes);
    // At the default pause every node sends one request every 500 ms.
    const double per_request = median / requests_per_pass;
    // For example, 0.05 ms per request times 4000 requests a second is 200 ms of work per second,
    // printed as 20 %.
    std::printf("2000 such nodes at one request per 500 ms: %.1f %% of one core\n",
                2000.0 * 2.0 * per_request / 1000.0 * 100.0);
  }
  return 0;
}
