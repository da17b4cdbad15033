// A UDP socket bound to one IPv4 address and port, with a reader thread that hands every
// received datagram, with its sender's address and port, to a handler.
//
// The handler runs on the reader thread; a window program passes the datagram on to its
// main thread from there (post, never a waiting call). stop() wakes the reader at once
// through an event descriptor and joins it, so it returns as soon as a running handler
// has returned. send_to may be called from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace plat {

struct UdpDatagram {
  std::string data;     // the payload, byte for byte
  std::string from_ip;  // dotted IPv4 text of the sender
  uint16_t from_port = 0;
};

struct UdpOptions {
  bool broadcast = false;   // SO_BROADCAST: sending to broadcast addresses allowed
  bool reuse_addr = false;  // SO_REUSEADDR: several sockets may share the address (broadcast listeners)
  int receive_buffer = 0;   // SO_RCVBUF in bytes, 0 keeps the system's size
};

class UdpSocket {
 public:
  using Handler = std::function<void(UdpDatagram)>;

  UdpSocket();
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // Binds to ip ("0.0.0.0" for every address) and port (0 lets the system choose).
  // False with err filled when the address is not an IPv4 text or the bind fails
  // (for example a port that is taken). An open socket is closed first.
  bool open(const std::string& ip, uint16_t port, const UdpOptions& options = {}, std::string* err = nullptr);
  bool is_open() const;
  // The bound port and address (useful after binding port 0).
  uint16_t local_port() const;
  std::string local_ip() const;

  // Sends one datagram. False with err filled when the socket is closed, the address is
  // not an IPv4 text or the system refuses the datagram.
  bool send_to(const std::string& ip, uint16_t port, std::string_view bytes, std::string* err = nullptr) const;

  // Starts the reader thread. False when the socket is not open or a reader already runs.
  bool start(Handler handler);
  // Ends the reader thread and waits for it. Called from the handler itself it only asks
  // the reader to end after the handler returns.
  void stop();
  bool running() const;
  // stop() and close the descriptor.
  void close();

  // Counters for diagnostics.
  uint64_t received_count() const { return received_.load(); }

 private:
  void reader_loop();

  mutable std::mutex mu_;
  int fd_ = -1;
  int wake_fd_ = -1;
  uint16_t port_ = 0;
  std::string ip_;
  std::thread reader_;
  std::atomic<bool> stop_flag_{false};
  Handler handler_;
  std::atomic<uint64_t> received_{0};
};

// True for a dotted IPv4 text that inet_pton accepts (four decimal parts 0..255).
bool parse_ipv4(const std::string& ip, uint32_t& host_order);

}  // namespace plat
