/*
 * Joins a UDP socket to a deliver function given at construction. Open binds the port and then
 * starts the reader; from then on datagrams reach the function until Close, which the destructor
 * also calls.
 */
#include "udp_transport.h"

namespace jib {

UdpTransport::UdpTransport(std::string bind_ip, Deliver deliver)
    : bind_ip_(std::move(bind_ip)), deliver_(std::move(deliver)) {}

UdpTransport::~UdpTransport() { Close(); }

bool UdpTransport::Open(uint16_t port, std::string* err) {
  plat::UdpOptions options;
  options.broadcast = true;
  if (!socket_.open(bind_ip_, port, options, err)) return false;
  if (!socket_.start([this](plat::UdpDatagram d) {
        if (deliver_) deliver_(std::move(d));
      })) {
    if (err) *err = "cannot start the UDP reader";
    // Undoes the bind, so a false result leaves no port taken.
    socket_.close();
    return false;
  }
  return true;
}

bool UdpTransport::SendTo(const std::string& ip, uint16_t port, std::string_view bytes, std::string* err) {
  return socket_.send_to(ip, port, bytes, err);
}

void UdpTransport::Close() { socket_.close(); }

}  // namespace jib
