// A tiny HTTP/1.1 server on 127.0.0.1 with a free port, for poll thread tests: every
// request goes to a handler that says what to do (answer a body, stay silent, close).
// Keep-alive; one thread per connection; stop() ends everything at once.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace polltest {

// The default kind is Body, so an empty StubAnswer is a 200 response with Content-Length 0. Silent
// and Close leave the body unused.
struct StubAnswer {
  enum Kind { Body, Silent, Close, Raw } kind = Body;
  std::string body;  // Raw: the whole answer, status line and headers included
};

class HttpStub {
 public:
  using Handler = std::function<StubAnswer(const std::string& target)>;

  explicit HttpStub(Handler h) : handler_(std::move(h)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The zeroed sin_port asks the kernel for a free port, and getsockname reads back the number
    // it chose. The accept thread starts last, when fd_ and port_ are set.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 64);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    accept_ = std::thread([this] { accept_loop(); });
  }
  ~HttpStub() { stop(); }

  int port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int requests() const { return requests_.load(); }
  std::vector<std::string> targets() const {
    std::lock_guard lk(mu_);
    return targets_;
  }
  // The request heads (request line and header lines) in order.
  std::vector<std::string> heads() const {
    std::lock_guard lk(mu_);
    return heads_;
  }

  void stop() {
    // The exchange lets a second call, such as the destructor after an explicit stop(), return at
    // once instead of joining twice.
    if (stopped_.exchange(true)) return;
    ::shutdown(fd_, SHUT_RDWR);
    {
      // The lock covers the shutdowns but not the joins below: a worker takes mu_ to drop its
      // connection before it ends, so joining under the lock would deadlock.
      std::lock_guard lk(mu_);
      for (int c : conns_) ::shutdown(c, SHUT_RDWR);
    }
    // Joined before the workers, so nothing adds to workers_ while the loop walks it.
    if (accept_.joinable()) accept_.join();
    for (auto& t : workers_) t.join();
    ::close(fd_);
  }

 private:
  void accept_loop() {
    while (!stopped_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::lock_guard lk(mu_);
      // stop() sets the flag before it takes mu_. Either the flag is seen here, or the connection
      // is already in conns_ when stop() walks the list.
      if (stopped_) {
        ::close(c);
        break;
      }
      conns_.push_back(c);
      workers_.emplace_back([this, c] { serve(c); });
    }
  }

  void serve(int c) {
    std::string in;
    char buf[4096];
    bool open = true;
    while (open && !stopped_) {
      // A request ends at the blank line and must come without a body. Bytes after it stay in the
      // buffer as the start of the next request.
      const std::size_t end = in.find("\r\n\r\n");
      if (end == std::string::npos) {
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        in.append(buf, std::size_t(n));
        continue;
      }
      const std::string head = in.substr(0, end);
      in.erase(0, end + 4);
      // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from
      // position 4.
      const std::size_t sp1 = head.find(' ');
      const std::size_t sp2 = head.find(' ', sp1 + 1);
      const std::string target = head.substr(sp1 + 1, sp2 - sp1 - 1);
      {
        std::lock_guard lk(mu_);
        targets_.push_back(target);
        heads_.push_back(head);
      }
      requests_.fetch_add(1);
      // Runs on the connection's own thread without mu_, so a handler that shares data between
      // connections needs its own locking.
      const StubAnswer a = handler_(target);
      switch (a.kind) {
        case StubAnswer::Body: {
          const std::string out = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                  std::to_string(a.body.size()) + "\r\n\r\n" + a.body;
          if (::send(c, out.data(), out.size(), MSG_NOSIGNAL) < 0) open = false;
          break;
        }
        case StubAnswer::Silent:
          while (!stopped_ && ::recv(c, buf, sizeof buf, 0) > 0) {
          }
          open = false;
          break;
        case StubAnswer::Close:
          open = false;
          break;
        case StubAnswer::Raw:
          if (::send(c, a.body.data(), a.body.size(), MSG_NOSIGNAL) < 0) open = false;
          break;
      }
    }
    ::shutdown(c, SHUT_RDWR);
    // Removed and closed under one lock, so stop() cannot shut down a number that the system has
    // already given to another descriptor.
    std::lock_guard lk(mu_);
    conns_.remove(c);
    ::close(c);
  }

  Handler handler_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopped_{false};
  std::atomic<int> requests_{0};
  mutable std::mutex mu_;
  std::list<int> conns_;
  std::vector<std::string> targets_;
  std::vector<std::string> heads_;
  std::thread accept_;
  std::vector<std::thread> workers_;
};

}  // namespace polltest
