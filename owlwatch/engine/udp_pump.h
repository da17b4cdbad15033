// A UDP receiver whose datagrams are handled on the main thread.
//
// The socket's reader thread collects datagrams; the first one of a batch posts one drain
// job to the main queue, which hands every datagram gathered so far to the handler, in
// arrival order. So a burst costs the main thread one wake-up, and the wait never grows
// without bound: beyond max_pending waiting datagrams new ones are dropped (and counted).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "main_queue.h"
#include "net/udp_socket.h"

class TUdpPump {
 public:
  using Handler = std::function<void(const plat::UdpDatagram&)>;

  TUdpPump() = default;
  ~TUdpPump();
  TUdpPump(const TUdpPump&) = delete;
  TUdpPump& operator=(const TUdpPump&) = delete;

  // Binds ip:port and starts receiving; handler runs on the main thread through queue.
  // False with err filled when the port cannot be bound. An open pump is closed first.
  bool open(plat::MainQueue& queue, const std::string& ip, uint16_t port, Handler handler,
            std::string* err = nullptr, std::size_t max_pending = 20000);
  // Stops receiving; datagrams not yet handled are dropped.
  void close();
  bool is_open() const;
  uint16_t port() const;
  // Sends from the bound socket (any thread). False when closed or refused.
  bool send_to(const std::string& ip, uint16_t port, std::string_view bytes) const;
  uint64_t dropped() const;

 private:
  struct State;
  std::shared_ptr<State> st_;
};
