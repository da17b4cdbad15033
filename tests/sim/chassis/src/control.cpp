// The control port: one thread, one short connection at a time (control traffic is rare).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "chassis_sim/simulator.h"
#include "http.h"

namespace chassis_sim {

// State shared between the control thread and its owner. start() fills in the descriptors and the
// port before the thread exists, and stop() touches the descriptors again only after writing to
// stop_fd and joining, so no lock is needed.
struct ControlServer::Impl {
  Simulator& sim;
  int listen_fd = -1;
  int stop_fd = -1;
  int port = 0;
  std::thread th;

  explicit Impl(Simulator& s) : sim(s) {}

  // Looks for the operation in this order: the json field of a POST body, the raw POST body,
  // ?json= in the query, then the /status and /log shortcuts. The path matters only for the
  // shortcuts.
  std::string handle(const http::Request& req) {
    const std::size_t q = req.target.find('?');
    const std::string path = req.target.substr(0, q);
    const std::string query = q == std::string::npos ? std::string() : req.target.substr(q + 1);
    std::string text;
    if (req.method == "POST" && !req.body.empty()) {
      if (!http::form_field(req.body, "json", text)) text = req.body;
    } else if (!http::form_field(query, "json", text)) {
      if (path == "/status") text = R"({"op":"status"})";
      else if (path == "/log") {
        std::string since = "0";
        http::form_field(query, "since", since);
        json op = {{"op", "log"}};
        // stoull throws on text that is no number or too large; the log operation is then sent
        // without a since value.
        try {
          op["since"] = std::stoull(since);
        } catch (...) {
        }
        text = op.dump();
      }
    }
    if (text.empty()) return json{{"ok", false}, {"error", "send an operation as the body or as ?json="}}.dump();
    json op = json::parse(text, nullptr, false);
    if (op.is_discarded()) return json{{"ok", false}, {"error", "the operation is not JSON"}}.dump();
    if (op.is_array()) {
      // An array runs its operations in order and returns one result for each, in the same order.
      json out = json::array();
      for (const json& o : op) out.push_back(sim.apply(o));
      // The replace handler swaps invalid UTF-8 for a replacement character; the default handler
      // would throw here.
      return out.dump(-1, ' ', false, json::error_handler_t::replace);
    }
    return sim.apply(op).dump(-1, ' ', false, json::error_handler_t::replace);
  }

  // The 5 seconds cover the whole request, not each read, so a client that sends slowly cannot
  // hold up this single thread by trickling bytes. A timeout, a read error or a bad head ends the
  // call without an answer.
  void serve_one(int fd) {
    std::string in;
    char buf[16384];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    http::Request req;
    while (true) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, int(left.count())) <= 0) return;
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return;
      in.append(buf, std::size_t(n));
      const http::ParseResult pr = http::parse_head(in, req, 1 << 20, 4 << 20);
      if (pr.state == http::ParseState::Error) return;
      if (pr.state == http::ParseState::NeedMore) continue;
      if (in.size() < pr.head_len + req.content_length) {
        // A client that sent Expect: 100-continue may hold back its body until it sees this line.
        if (req.expect_continue) {
          static const char cont[] = "HTTP/1.1 100 Continue\r\n\r\n";
          ::send(fd, cont, sizeof cont - 1, MSG_NOSIGNAL);
          req.expect_continue = false;
        }
        continue;
      }
      req.body = in.substr(pr.head_len, req.content_length);
      break;
    }
    const std::string body = handle(req);
    std::string out = "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    std::size_t off = 0;
    // send may take only part of the data, so the loop goes on from off. MSG_NOSIGNAL turns a
    // closed peer into an error return instead of a SIGPIPE that would end the process.
    while (off < out.size()) {
      const ssize_t n = ::send(fd, out.data() + off, out.size() - off, MSG_NOSIGNAL);
      if (n <= 0) return;
      off += std::size_t(n);
    }
  }

  void run() {
    while (true) {
      pollfd p[2] = {{listen_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
      if (::poll(p, 2, -1) < 0 && errno != EINTR) return;
      // Checked before the listening socket, so a stop request wins over waiting connections.
      if (p[1].revents) return;
      if (p[0].revents & POLLIN) {
        const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        serve_one(fd);
        ::close(fd);
      }
    }
  }
};

ControlServer::ControlServer(Simulator& sim) : impl_(std::make_unique<Impl>(sim)) {}
ControlServer::~ControlServer() { stop(); }

// Binds and listens in the caller's thread, so errors are reported here and not lost in the
// background. A second call while running returns true and ignores its arguments.
bool ControlServer::start(const std::string& address, int port, std::string* error) {
  if (impl_->th.joinable()) return true;
  uint32_t addr = 0;
  if (!parse_ipv4(address, addr)) {
    if (error) *error = "bad control address " + address;
    return false;
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(uint16_t(port));
  sa.sin_addr.s_addr = htonl(addr);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 16) != 0) {
    if (error) *error = "control port " + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  // With port 0 the system picks a free port; reading the address back gives port() the real
  // number.
  socklen_t len = sizeof sa;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  impl_->port = ntohs(sa.sin_port);
  impl_->listen_fd = fd;
  impl_->stop_fd = ::eventfd(0, EFD_CLOEXEC);
  impl_->th = std::thread([this] { impl_->run(); });
  return true;
}

int ControlServer::port() const { return impl_->port; }

// Can be called repeatedly, as the destructor does after an explicit stop. The descriptors are
// closed after the join because run() polls them until it returns.
void ControlServer::stop() {
  if (!impl_->th.joinable()) return;
  uint64_t one = 1;
  [[maybe_unused]] auto n = ::write(impl_->stop_fd, &one, sizeof one);
  impl_->th.join();
  ::close(impl_->listen_fd);
  ::close(impl_->stop_fd);
  impl_->listen_fd = impl_->stop_fd = -1;
}

}  // namespace chassis_sim
