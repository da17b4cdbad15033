// Throughput of the station's side of the UDP road for 2000 KV-2U nodes: per frame,
// taking the frame out of the node's receive buffer and checking it, writing the data
// record for the decoder (the node's state and the frame), reading the decoder's answer
// record and mapping it onto the node with its alarm changes. A second figure sends the
// records through the local socket to an echoing peer and maps the echoes, as the
// station does with a running decoder.
//
//   bench_decoder [rounds]      default 7 rounds of 2000 frames each; medians printed
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "decoder_bridge.h"
#include "decoder_record.h"
#include "main_queue.h"
#include "str_utils.h"
#include "mlog.h"
#include "node_model.h"
#include "notify.h"
#include "proc/local_socket.h"
#include "udp_frame.h"

namespace {

using clk = std::chrono::steady_clock;

double Seconds(clk::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A node as after a few answers: the unit and three boards with a few parameters.
void MakeNode(int n) {
  T3UDev& d = DEVS[n];
  DEV_CLEAR_FULL(d);
  d.Used = true;
  d.Poll = true;
  d.DevType = NK_2U;
  d.Name = "Узел " + std::to_string(n);
  d.Thr.IP = "10." + std::to_string(n / 250) + "." + std::to_string(n % 250) + ".1";
  d.Thr.Trakt = n % 100;
  d.Thr.Pair = "A";
  d.AlrState = ALRS_NONE;
}

// The decoder's answer for node n in round r: every fourth answer of a node changes a
// value, every tenth round raises or clears an alarm on board 1.
TDecoderRec MakeAnswer(int n, int r) {
  TDecoderRec a;
  fake_copy(a, DEVS[n]);
  a.DevNum = uint16_t(n);
  a.NoAns = 0;
  TDecoderSlot& own = a.Slot(22);
  own.Present = 1;
  own.Name = "KV-2U";
  own.Params = {{"Код модели", "2", ""}, {"Версия", "1.4", ""}};
  own.ParCount = 2;
  const char* names[] = {"ПВ-4", "E1-4", "Eth1 + Eth2"};
  for (int k = 1; k <= 3; ++k) {
    TDecoderSlot& s = a.Slot(k);
    s.Present = 1;
    s.Name = names[k - 1];
    s.Params = {{"Тип", names[k - 1], ""},
                {"U", (r % 4 == 0 ? "48." : "47.") + std::to_string(n % 10), "В"},
                {"Состояние", "Норма", ""},
                {"AS", std::to_string(90000 + r), ""},
                {"UAS", "0", ""}};
    s.ParCount = 5;
  }
  const bool alarm = (r / 10) % 2 == 1;
  a.Slot(1).AlrLevel = alarm ? 1 : 0;
  a.Slot(1).LastAlarm = alarm ? "Нет входного напряжения" : "";
  a.HasAlarms = alarm ? 1 : 0;
  return a;
}

// The frame as a unit sends it (answer address byte, command, a short payload).
std::string MakeFrame(int n) {
  std::string msg;
  msg.push_back(char((127 - DEVS[n].Thr.Trakt) & 0x7F));
  msg.push_back(char(1));
  msg += "S|1|PV-4|0||U=48.1=V|State=OK=";
  msg.push_back(0x7E);  // one stuffed byte
  return UDP_FRAME(msg);
}

struct Figures {
  double extract = 0, encode = 0, map = 0, total = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  DEBUG_MODE = false;
  for (int n = 1; n <= DEV_MAX; ++n) MakeNode(n);
  std::vector<std::string> frames(DEV_MAX + 1);
  for (int n = 1; n <= DEV_MAX; ++n) frames[std::size_t(n)] = MakeFrame(n);

  // The decoder's answers (its work is not the station's): records per round, encoded
  // into one buffer outside the timed part.
  std::vector<TDecoderRec> answer_of(DEV_MAX + 1);
  std::string answer_bytes;

  std::vector<double> fps, t_extract, t_encode, t_map;
  std::string rec_bytes;
  uint64_t checked = 0;
  for (int r = 0; r < rounds; ++r) {
    Figures f;
    for (int n = 1; n <= DEV_MAX; ++n) answer_of[std::size_t(n)] = MakeAnswer(n, r);
    for (int n = 1; n <= DEV_MAX; ++n) {
      DecoderRecEncode(answer_of[std::size_t(n)], answer_bytes);
      const auto a = clk::now();
      std::string& buf = DEV_BUFS[n].Buf;
      buf += frames[std::size_t(n)];
      std::string frame;
      while (ExtractMsg(buf, frame))
        if (UDP_CHECK_FRAME(frame, DEVS[n].Thr.Trakt).ok) ++checked;
      const auto b = clk::now();
      TDecoderRec rec;
      fake_copy(rec, DEVS[n]);
      rec.Text = frame.substr(0, DEC_TEXT_MAX);
      rec.DevNum = uint16_t(n);
      DecoderRecEncode(rec, rec_bytes);
      const auto c = clk::now();
      WMCopyData(std::string_view(answer_bytes));
      const auto e = clk::now();
      f.extract += Seconds(b - a);
      f.encode += Seconds(c - b);
      f.map += Seconds(e - c);
    }
    f.total = f.extract + f.encode + f.map;
    fps.push_back(DEV_MAX / f.total);
    t_extract.push_back(f.extract / DEV_MAX * 1e6);
    t_encode.push_back(f.encode / DEV_MAX * 1e6);
    t_map.push_back(f.map / DEV_MAX * 1e6);
  }
  if (checked != uint64_t(rounds) * DEV_MAX) std::printf("warning: %llu frames checked\n", (unsigned long long)checked);

  std::printf("nodes: %d KV-2U, rounds: %d (medians)\n", DEV_MAX, rounds);
  std::printf("frames per second on the main thread (extract + check + data record + answer decode and mapping): %.0f\n",
              Median(fps));
  std::printf("  per frame: extract+check %.2f us, data record %.2f us, answer decode+map %.2f us\n",
              Median(t_extract), Median(t_encode), Median(t_map));
  std::printf("bytes copied per frame: %zu written (data record) + %zu read (answer record) = %zu\n", DEC_REC_SIZE,
              DEC_REC_SIZE, 2 * DEC_REC_SIZE);
  std::printf("  station load at 2000 nodes, 2 frames per node and second: %.1f %% of one core\n",
              100.0 * 2 * DEV_MAX / Median(fps));

  for (int n = 1; n <= DEV_MAX; ++n) answer_of[std::size_t(n)] = MakeAnswer(n, 0);
  // Through the local socket, with the station's own code: SEND_UDP_MONITOR writes the
  // data record to the decoder's socket, a peer answers each record with the prepared
  // answer, the connection's thread decodes it and the main thread maps it (WMCopyData).
  char tmpl[] = "/tmp/ow-bench-XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  const std::string top = tmpl;
  ::setenv("OWLWATCH_RUNTIME_DIR", (top + "/run").c_str(), 1);
  PROG_DIR = top + "/";
  { std::ofstream(top + "/Linkwatch") << ""; }  // present; the peer below plays it
  plat::LocalListener lis;
  if (!lis.open(plat::local_socket_path(DECODER_TITLE))) return 1;
  plat::ManualQueue queue;
  DECODER_SET_QUEUE(&queue);
  std::thread accepter;
  std::shared_ptr<plat::LocalMsgLink> peer;
  std::atomic<bool> peer_ready{false};
  accepter = std::thread([&] {
    const int fd = lis.accept(2000);
    if (fd < 0) return;
    auto holder = std::make_shared<std::weak_ptr<plat::LocalMsgLink>>();
    peer = plat::LocalMsgLink::start(
        fd, DEC_REC_SIZE,
        [&, holder](std::string&& in) {
          const int n = uint8_t(in[218164]) | (uint8_t(in[218165]) << 8);
          if (auto p = holder->lock()) {
            std::string b = p->take_buffer();
            DecoderRecEncode(answer_of[std::size_t(n)], b);
            while (!p->send(std::move(b))) std::this_thread::yield();
          }
        },
        nullptr, 64);
    *holder = peer;
    peer_ready = true;
  });
  TDecoderHandle wnd = FIND_MONITOR(2000);
  accepter.join();
  if (!wnd || !peer_ready) return 1;
  SetStationNotify(nullptr);  // the engine's silent target: no station work is measured
  std::vector<double> link_fps;
  for (int r = 0; r < std::min(rounds, 3); ++r) {
    uint64_t before = 0;
    for (int n = 1; n <= DEV_MAX; ++n) before += uint64_t(DEVS[n].Thr.AnsCount);
    const auto t0 = clk::now();
    std::size_t mapped = 0;
    for (int n = 1; n <= DEV_MAX; ++n) {
      SEND_UDP_MONITOR(n, frames[std::size_t(n)], wnd);
      mapped += queue.drain();
      while (wnd->link->queued() >= 48) mapped += queue.wait_and_drain(1);  // keep the writer fed, never overfull
    }
    while (mapped < std::size_t(DEV_MAX) && Seconds(clk::now() - t0) < 60) mapped += queue.wait_and_drain(5);
    link_fps.push_back(double(mapped) / Seconds(clk::now() - t0));
  }
  std::printf("frames per second with records through the local socket and back: %.0f\n", Median(link_fps));
  SetStationNotify(nullptr);
  wnd->link->close();
  peer->close();
  lis.close();
  DECODER_SET_QUEUE(nullptr);
  std::filesystem::remove_all(top);
  return 0;
}
