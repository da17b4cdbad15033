// The configurator's local UDP socket: bound to every address (or the one given), with
// broadcast sending allowed; every received datagram goes to the deliver function on the
// socket's reader thread, which passes it on to the main thread.
#pragma once

#include <functional>
#include <string>

#include "main_form.h"
#include "net/udp_socket.h"

namespace jib {

class UdpTransport final : public Transport {
 public:
  using Deliver = std::function<void(plat::UdpDatagram)>;
  UdpTransport(std::string bind_ip, Deliver deliver);
  ~UdpTransport() override;

  bool Open(uint16_t port, std::string* err) override;
  bool SendTo(const std::string& ip, uint16_t port, std::string_view bytes, std::string* err) override;
  void Close();
  uint16_t LocalPort() const { return socket_.local_port(); }

 private:
  std::string bind_ip_;
  Deliver deliver_;
  plat::UdpSocket socket_;
};

}  // namespace jib
