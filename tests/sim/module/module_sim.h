// A simulated network module: answers the configuration protocol on a loopback address
// (127.0.0.0/8 only) and keeps a 128-byte configuration, a password and a firmware
// version. Faults can be switched on to test the configurator against a misbehaving
// module. It shares no code with the configurator: checksums and layouts are its own.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "net/udp_socket.h"

namespace modsim {

struct Faults {
  int drop_requests = 0;        // the next n valid requests get no answer
  int delay_ms = 0;             // every answer waits this long
  int bad_checksum = 0;         // the next n answers carry a wrong checksum
  int short_replies = 0;        // the next n answers are cut short
  bool foreign_ticket = false;  // a confirmation with another ticket goes before the right one
  bool duplicate = false;       // every answer is sent twice
};

struct Stats {
  int reads = 0;
  int write_opens = 0;
  int writes = 0;
  int rejected = 0;  // wrong password, ticket, kind, length or checksum
};

struct SimConfig {
  std::string ip = "127.0.0.2";   // unicast address (must be in 127.0.0.0/8)
  uint16_t port = 6876;           // control port
  std::string broadcast;          // e.g. "127.255.255.255": also answer searches sent there
  std::string password;           // up to 6 bytes
  uint8_t version = 12;
  std::array<uint8_t, 6> mac = {0x02, 0x4E, 0xB7, 0x00, 0x00, 0x01};
  bool follow_address = true;     // after a write that changes the address, answer on the new one
};

// The configuration a module has on delivery, for the given address.
std::string DefaultConfig(const std::string& ip);

class ModuleSim {
 public:
  explicit ModuleSim(SimConfig config);
  ~ModuleSim();

  bool start(std::string* err = nullptr);
  void stop();

  std::string ip() const;
  uint16_t port() const { return cfg_.port; }
  std::string config() const;  // as stored (kind byte 0x02 after a write)
  void set_config(const std::string& bytes128);
  std::string password() const;
  std::array<uint8_t, 6> mac() const;
  void set_faults(const Faults& f);
  Stats stats() const;
  std::string last_written() const;

 private:
  void on_datagram(const plat::UdpDatagram& d);
  void send(std::string bytes, const std::string& ip, uint16_t port);
  void schedule(int delay_ms, std::function<void()> fn);
  void worker();
  bool bind_unicast(const std::string& ip, std::string* err);
  std::string config_reply() const;
  std::string password_bytes() const;

  SimConfig cfg_;
  mutable std::mutex mu_;
  std::string config_;
  std::string password_;
  std::array<uint8_t, 6> mac_;
  std::string current_ip_;
  Faults faults_;
  Stats stats_;
  std::string last_written_;
  uint16_t next_ticket_ = 0x1234;
  uint16_t open_ticket_ = 0;
  bool ticket_valid_ = false;

  std::unique_ptr<plat::UdpSocket> unicast_;  // answers leave from it; used on the worker only
  std::unique_ptr<plat::UdpSocket> broadcast_;

  std::mutex qmu_;
  std::condition_variable qcv_;
  std::deque<std::pair<std::chrono::steady_clock::time_point, std::function<void()>>> queue_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace modsim
