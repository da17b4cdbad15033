// fake_linkwatch: a stand-in for the outside decoder program. See README.md.
//   fake_linkwatch @UDP//<address>:1001 <relay port> /ovrmode
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "decoder_record.h"
#include "fake_decoder.h"
#include "net/udp_socket.h"
#include "proc/local_socket.h"
#include "time/tdatetime.h"

namespace {

const char* const kTitle = "Linkwatch (Overwarden mode)";

// Set by the signal handler and by a quit record on a reader thread; the accept loop in main polls
// it.
std::atomic<bool> g_quit{false};
void on_signal(int) { g_quit = true; }

// Guards g_log, since main, the link readers and the relay callback all write lines.
std::mutex g_log_mu;
FILE* g_log = nullptr;

void Log(const std::string& line) {
  std::lock_guard lk(g_log_mu);
  if (!g_log) return;
  std::fprintf(g_log, "%s\n", line.c_str());
  std::fflush(g_log);
}

// Two digits per byte, high half first: 0x7E gives "7E". The unsigned char matters, as a negative
// value would index outside the digit table.
std::string Hex(std::string_view b) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  for (unsigned char c : b) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

// The link a connection's reader answers through. The reader thread starts inside
// LocalMsgLink::start, before the link is known: a message that comes that early waits
// here until the accepting thread has put the link in.
class LinkHolder {
 public:
  void put(const std::shared_ptr<plat::LocalMsgLink>& link) {
    {
      std::lock_guard lk(mu_);
      link_ = link;
      set_ = true;
    }
    cv_.notify_all();
  }
  // Blocks until put has run. The result is null if the link has since been destroyed, so the
  // caller has to test it.
  std::shared_ptr<plat::LocalMsgLink> get() {
    std::unique_lock lk(mu_);
    cv_.wait(lk, [this] { return set_; });
    return link_.lock();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  // Weak, because the link's callback holds this holder, and a strong pointer back could keep both
  // alive forever.
  std::weak_ptr<plat::LocalMsgLink> link_;
  // Kept apart from link_, since an expired pointer looks the same as one not yet put in, and get
  // would then wait without end.
  bool set_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  // With the variable unset or empty, or the file not opened, g_log stays null and Log does
  // nothing.
  if (const char* path = std::getenv("LINKWATCH_FAKE_LOG"); path && *path) g_log = std::fopen(path, "a");
  std::string args;
  for (int i = 1; i < argc; ++i) args += std::string(i > 1 ? " " : "") + argv[i];
  Log("start " + args);
  const bool mute = std::getenv("LINKWATCH_FAKE_MUTE") != nullptr;

  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  // Writing to a peer that has gone then fails with an error instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);

  std::string err;
  const std::string path = plat::local_socket_path(kTitle, &err);
  plat::LocalListener listener;
  if (path.empty() || !listener.open(path, &err)) {
    std::fprintf(stderr, "fake_linkwatch: %s\n", err.c_str());
    Log("cannot listen: " + err);
    return 3;
  }

  // The relay port: raw datagrams of the node whose settings were opened last.
  plat::UdpSocket relay;
  if (argc > 2) {
    const int port = std::atoi(argv[2]);
    // The range is tested before the cast to 16 bits, which would turn 65537 into 1. Text that is
    // not a number gives 0 and is refused. A failure here is only logged; the decoder runs on
    // without the relay.
    if (port > 0 && port < 65536 && relay.open("0.0.0.0", uint16_t(port), {}, &err))
      relay.start([](plat::UdpDatagram dg) { Log("relay " + dg.from_ip + " " + Hex(dg.data)); });
    else
      Log("relay port not open: " + err);
  }

  // One decoder serves all connections, so state learned on one is seen by the others. The
  // callbacks refer to it and its mutex by reference; both are declared before links and so are
  // destroyed after it.
  std::mutex decoder_mu;
  fakedec::FakeDecoder decoder;
  std::mutex links_mu;
  std::vector<std::shared_ptr<plat::LocalMsgLink>> links;
  while (!g_quit) {
    const int fd = listener.accept(100);
    // No connection this time: go round again so that g_quit is tested.
    if (fd < 0) continue;
    auto holder = std::make_shared<LinkHolder>();
    auto link = plat::LocalMsgLink::start(
        fd, DEC_REC_SIZE,
        [holder, mute, &decoder, &decoder_mu](std::string&& bytes) {
          TDecoderRec in;
          std::string why;
          if (!DecoderRecDecode(bytes, in, &why)) {
            Log("bad record: " + why);
            return;
          }
          if (in.Cmd == DEC_CMD_QUIT) {
            Log("quit");
            g_quit = true;
            return;
          }
          if (in.Cmd == DEC_CMD_SETTINGS) {
            Log("settings " + in.Text);
            return;
          }
          Log("data " + std::to_string(in.DevNum) + " " + DecoderRecIdentity(in) + " " + Hex(in.Text));
          // The record is already logged, but the decoder's state stays untouched as well.
          if (mute) return;
          TDecoderRec out;
          const double now = plat::tdt_local(std::chrono::system_clock::now());
          {
            // Held for Answer alone: the wait in get and the send below must not hold up other
            // connections.
            std::lock_guard lk(decoder_mu);
            if (!decoder.Answer(in, out, now)) return;
          }
          if (auto l = holder->get()) l->send(DecoderRecEncode(out));
        },
        nullptr);
    // Releases a reader already waiting in get for its first reply.
    holder->put(link);
    std::lock_guard lk(links_mu);
    links.push_back(link);
  }
  listener.close();
  relay.close();
  std::lock_guard lk(links_mu);
  for (auto& l : links) l->close(200);
  Log("end");
  if (g_log) std::fclose(g_log);
  return 0;
}
