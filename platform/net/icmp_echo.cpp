/*
 * Sends a bare echo request and polls for the matching reply until the deadline. The socket type
 * found at the start decides how messages are parsed and matched later, since a raw socket
 * delivers the IP header too and sees replies meant for others. Calls share just the sequence
 * counter, and each opens its own socket, so several threads can wait for echoes at the same time.
 */
#include "net/icmp_echo.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace plat {

namespace {

std::atomic<uint32_t> g_sequence{0};

// Internet checksum: big-endian 16-bit words are added, carries folded back in, and the result
// inverted; an odd last byte counts as the high half of a word. The header 08 00 00 00 12 34 00 01
// sums to 0x1A35 and gives 0xE5CA. The checksum field must be zero while this runs.
uint16_t checksum(const uint8_t* p, std::size_t n) {
  uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < n; i += 2) sum += uint32_t(p[i]) << 8 | p[i + 1];
  if (n & 1) sum += uint32_t(p[n - 1]) << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return uint16_t(~sum);
}

// Closes the socket on every return path of icmp_echo.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

EchoResult icmp_echo(uint32_t addr, int timeout_ms, const std::atomic<bool>* abort, std::string* err,
                     bool* datagram) {
  Fd s;
  bool raw = false;
  s.fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP);
  if (s.fd < 0) {
    s.fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP);
    raw = true;
  }
  if (s.fd < 0) {
    if (err) *err = std::string("no ICMP socket: ") + std::strerror(errno);
    return EchoResult::Error;
  }
  if (datagram) *datagram = !raw;
  if (raw) {
    // A raw socket sees every ICMP message of the host: let only echo replies through.
    icmp_filter filter{};
    filter.data = ~(1u << ICMP_ECHOREPLY);
    ::setsockopt(s.fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
  }

  // Each call takes the next number, so late replies to an earlier call are not mistaken for this
  // one's; the 16 bits wrap after 65536 calls.
  const uint16_t seq = uint16_t(g_sequence.fetch_add(1) + 1);
  const uint16_t id = uint16_t(::getpid() ^ (seq * 7919u));
  uint8_t req[8] = {ICMP_ECHO, 0, 0, 0, uint8_t(id >> 8), uint8_t(id), uint8_t(seq >> 8), uint8_t(seq)};
  const uint16_t sum = checksum(req, sizeof req);
  req[2] = uint8_t(sum >> 8);
  req[3] = uint8_t(sum);

  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(addr);
  if (::sendto(s.fd, req, sizeof req, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) != ssize_t(sizeof req)) {
    if (err) *err = std::string("echo not sent: ") + std::strerror(errno);
    return EchoResult::Error;
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  uint8_t buf[1500];
  for (;;) {
    if (abort && abort->load()) return EchoResult::Timeout;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return EchoResult::Timeout;
    pollfd p{s.fd, POLLIN, 0};
    // Waits in slices of at most 100 ms, so a raised abort flag is noticed within about that time
    // even under a long timeout.
    const int n = ::poll(&p, 1, int(left < 100 ? left : 100));
    if (n < 0 && errno != EINTR) {
      if (err) *err = std::string("poll: ") + std::strerror(errno);
      return EchoResult::Error;
    }
    if (n <= 0) continue;
    // One wake-up may stand for several queued messages: the non-blocking socket is read until it
    // is empty or the reply is found.
    for (;;) {
      sockaddr_in from{};
      socklen_t from_len = sizeof from;
      const ssize_t got = ::recvfrom(s.fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &from_len);
      if (got < 0) break;  // EAGAIN: wait again
      if (from.sin_addr.s_addr != htonl(addr)) continue;
      const uint8_t* icmp = buf;
      std::size_t len = std::size_t(got);
      if (raw) {
        if (len < 20) continue;
        // The low four bits give the IP header's length in 4-byte words: 5 means 20 bytes, the
        // smallest valid header, and options make it longer.
        const std::size_t ihl = std::size_t(buf[0] & 0x0F) * 4;
        if (ihl < 20 || len < ihl) continue;
        icmp += ihl;
        len -= ihl;
      }
      if (len < 8 || icmp[0] != ICMP_ECHOREPLY || icmp[1] != 0) continue;
      const uint16_t r_seq = uint16_t(icmp[6] << 8 | icmp[7]);
      const uint16_t r_id = uint16_t(icmp[4] << 8 | icmp[5]);
      if (r_seq != seq) continue;
      // On a datagram socket the kernel puts its own identifier into the request, so comparing
      // with id would reject good replies there.
      if (raw && r_id != id) continue;  // a datagram socket only gets its own replies
      return EchoResult::Reply;
    }
  }
}

}  // namespace plat
