/*
 * Owns a UDP descriptor, an eventfd and an optional reader thread. open() publishes the
 * descriptors, start() launches the reader, which polls both and passes datagrams to the handler,
 * and stop() writes to the eventfd to end that wait. mu_ guards the members but is held neither
 * while the handler runs nor while the thread is joined, so a handler may call the other methods.
 * close() joins the reader before it closes the descriptors the reader works on.
 */
#include "net/udp_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace plat {

namespace {

std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

sockaddr_in make_addr(uint32_t host_order, uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(host_order);
  return sa;
}

std::string ip_text(const in_addr& a) {
  char buf[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &a, buf, sizeof buf);
  return buf;
}

}  // namespace

// host_order is left untouched when the text is refused.
bool parse_ipv4(const std::string& ip, uint32_t& host_order) {
  in_addr a{};
  if (::inet_pton(AF_INET, ip.c_str(), &a) != 1) return false;
  host_order = ntohl(a.s_addr);
  return true;
}

UdpSocket::UdpSocket() = default;

UdpSocket::~UdpSocket() { close(); }

bool UdpSocket::open(const std::string& ip, uint16_t port, const UdpOptions& options, std::string* err) {
  close();
  uint32_t addr = 0;
  if (!parse_ipv4(ip, addr)) {
    if (err) *err = "not an IPv4 address: " + ip;
    return false;
  }
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (err) *err = errno_text("cannot create a UDP socket");
    return false;
  }
  auto fail = [&](const std::string& what) {
    // The message is built before the descriptor is closed, because close may change errno.
    if (err) *err = errno_text(what);
    ::close(fd);
    return false;
  };
  const int one = 1;
  if (options.broadcast && ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0)
    return fail("cannot allow broadcast");
  if (options.reuse_addr && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0)
    return fail("cannot set SO_REUSEADDR");
  if (options.receive_buffer > 0 &&
      ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &options.receive_buffer, sizeof options.receive_buffer) != 0)
    return fail("cannot set the receive buffer");
  sockaddr_in sa = make_addr(addr, port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
    return fail("cannot bind UDP " + ip + ":" + std::to_string(port));
  // Reads back what the system really bound: for port 0 this is the only way to learn the chosen
  // port.
  sockaddr_in bound{};
  socklen_t len = sizeof bound;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len) != 0) return fail("getsockname");
  int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) return fail("cannot create an event descriptor");

  // The members are set only after every step has succeeded, so a failed open publishes no
  // descriptor.
  std::lock_guard lk(mu_);
  fd_ = fd;
  wake_fd_ = wake;
  port_ = ntohs(bound.sin_port);
  ip_ = ip_text(bound.sin_addr);
  return true;
}

bool UdpSocket::is_open() const {
  std::lock_guard lk(mu_);
  return fd_ >= 0;
}

uint16_t UdpSocket::local_port() const {
  std::lock_guard lk(mu_);
  return port_;
}

std::string UdpSocket::local_ip() const {
  std::lock_guard lk(mu_);
  return ip_;
}

bool UdpSocket::send_to(const std::string& ip, uint16_t port, std::string_view bytes, std::string* err) const {
  int fd;
  {
    std::lock_guard lk(mu_);
    fd = fd_;
  }
  if (fd < 0) {
    if (err) *err = "the socket is not open";
    return false;
  }
  uint32_t addr = 0;
  if (!parse_ipv4(ip, addr)) {
    if (err) *err = "not an IPv4 address: " + ip;
    return false;
  }
  sockaddr_in sa = make_addr(addr, port);
  for (;;) {
    ssize_t n = ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    // A datagram is sent whole or not at all, so there is no partial send to continue.
    if (n >= 0) return true;
    if (errno == EINTR) continue;
    if (err) *err = errno_text("cannot send to " + ip + ":" + std::to_string(port));
    return false;
  }
}

bool UdpSocket::start(Handler handler) {
  std::lock_guard lk(mu_);
  // A reader that has ended but was not joined still counts as joinable: after a stop() from the
  // handler, another thread must call stop() before start() can succeed.
  if (fd_ < 0 || reader_.joinable()) return false;
  handler_ = std::move(handler);
  stop_flag_ = false;
  // drain a wake-up left from an earlier stop
  uint64_t v;
  // The reader leaves the eventfd's count unread, so a new reader would otherwise end at its first
  // poll. One read resets the count, and the next fails because the descriptor is non-blocking,
  // which ends the loop.
  while (::read(wake_fd_, &v, sizeof v) > 0) {
  }
  // The new thread first waits for mu_ in reader_loop, so it goes on only after reader_ has been
  // assigned and start() has let go of the lock.
  reader_ = std::thread([this] { reader_loop(); });
  return true;
}

bool UdpSocket::running() const {
  std::lock_guard lk(mu_);
  // False from the moment a stop is asked for, even while the last handler call is still running.
  return reader_.joinable() && !stop_flag_.load();
}

void UdpSocket::stop() {
  std::thread t;
  {
    std::lock_guard lk(mu_);
    if (!reader_.joinable()) return;
    stop_flag_ = true;
    if (wake_fd_ >= 0) {
      const uint64_t one = 1;
      [[maybe_unused]] ssize_t n = ::write(wake_fd_, &one, sizeof one);
    }
    // A thread cannot join itself. reader_ stays joinable here, so a later stop() or close() from
    // another thread collects it.
    if (reader_.get_id() == std::this_thread::get_id()) return;  // the reader ends after the handler
    // Moved out under the lock and joined without it: a handler waiting for mu_, for example in
    // local_port(), could otherwise never finish.
    t = std::move(reader_);
  }
  t.join();
}

void UdpSocket::close() {
  {
    std::lock_guard lk(mu_);
    if (reader_.joinable() && reader_.get_id() == std::this_thread::get_id()) {
      // Closing from the handler: the descriptors stay until the owner closes again.
      stop_flag_ = true;
      return;
    }
  }
  // stop() locks mu_ itself and the mutex is not recursive, so the check above has its own scope.
  stop();
  std::lock_guard lk(mu_);
  if (fd_ >= 0) ::close(fd_);
  if (wake_fd_ >= 0) ::close(wake_fd_);
  fd_ = wake_fd_ = -1;
  port_ = 0;
  ip_.clear();
  handler_ = nullptr;
}

// Works on copies of the descriptors and the handler taken once at the start, so mu_ is not needed
// again while datagrams arrive.
void UdpSocket::reader_loop() {
  int fd, wake;
  Handler handler;
  {
    std::lock_guard lk(mu_);
    fd = fd_;
    wake = wake_fd_;
    handler = handler_;
  }
  // Larger than the biggest UDP payload over IPv4 (65507 bytes), so no datagram is cut short.
  std::vector<char> buf(65536);
  while (!stop_flag_.load()) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    int r = ::poll(fds, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      // The pause keeps a poll that fails repeatedly from taking a whole processor.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    // Checked before the socket, so a stop wins over datagrams still queued.
    if (stop_flag_.load() || (fds[1].revents & POLLIN)) break;
    // An error alone must also lead to recvfrom, which clears it; otherwise poll would return at
    // once again and again.
    if (!(fds[0].revents & (POLLIN | POLLERR))) continue;
    sockaddr_in from{};
    socklen_t len = sizeof from;
    // poll may report a datagram that the kernel then discards for a bad checksum. The socket is a
    // blocking one, so without MSG_DONTWAIT the reader could hang here and miss a stop.
    ssize_t n = ::recvfrom(fd, buf.data(), buf.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      // An error queued on the socket (e.g. an ICMP report): it is consumed by this call.
      continue;
    }
    // Counts every datagram received, including empty ones and those whose handler is missing or
    // throws.
    ++received_;
    if (!handler) continue;
    UdpDatagram d;
    d.data.assign(buf.data(), std::size_t(n));
    d.from_ip = ip_text(from.sin_addr);
    d.from_port = ntohs(from.sin_port);
    try {
      handler(std::move(d));
    } catch (...) {
      // a failing handler never ends the reader
    }
  }
}

}  // namespace plat
