// Simulated KV-2U, KV-1U, UPS and TP devices that answer UDP line frames on loopback
// addresses (127.0.0.0/8 only). Several devices may share one address and port; they are
// told apart by their number in the line and their channel, as on a real line.
//
// Each device answers:
//   command 0                      -> "U" answer: model, present slots, own parameters
//   a slot's request (plain table,
//   or command 1 + BCD for a UPS)  -> "S" answer for a present slot: name, alarm level and
//                                     text, parameters
//   command 24 (UPS)               -> "X" answer
// with the answer address byte (127 - number) | channel << 7 and the request's command.
// The payload format is udpdev_payload.h's.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/udp_socket.h"
#include "udpdev_payload.h"

namespace udpdev {

enum class Kind { KV2U, KV1U, UPS, TP };

struct SimSlot {
  int num = 0;
  std::string name;
  int level = 0;
  std::string alarm;
  std::vector<Param> params;
};

struct Device {
  std::string ip;
  uint16_t port = 1001;
  int trakt = 0;
  std::string pair = "A";
  Kind kind = Kind::KV2U;
  std::string model;
  std::vector<Param> own;      // the device's own parameters (slot 22)
  std::vector<SimSlot> slots;  // present boards 1..21
  bool silent = false;
  uint64_t requests = 0, answers = 0;
  uint64_t cmd0 = 0;           // command 0 requests seen
  uint64_t long_answers = 0;   // answers longer than the 90 bytes a decoder record carries

  std::string key() const;     // "ip:port/trakt-pair"
};

// How answers leave the device.
enum class Delivery {
  Plain,    // one datagram per answer
  Split,    // every answer cut into pieces of split_bytes, one datagram each
  Join,     // two answers in one datagram
  Noise,    // two stray bytes in front of every answer
  Corrupt,  // the check byte of every answer is wrong
};

class UdpDevSim {
 public:
  UdpDevSim();
  ~UdpDevSim();

  // Adds a device with the standard contents of its kind. Description:
  //   ip[:port]/trakt-pair:kind     kind = 2U, 1U, UPS or TP
  // e.g. "127.0.0.2:1001/3-A:2U". Only 127.0.0.0/8 addresses are taken.
  bool add(const std::string& desc, std::string* err = nullptr);
  // Binds one socket per address and port. Port 0 in a description lets the system choose;
  // ports() then tells which.
  bool start(std::string* err = nullptr);
  void stop();

  // One command line (see README.md); reply holds what to print.
  bool command(const std::string& line, std::string* reply = nullptr);

  void set_alarm(const std::string& key, int slot, int level, const std::string& text);
  void set_sensor(const std::string& key, int sensor, bool alarm);
  void set_silent(const std::string& key, bool silent);
  void set_delivery(Delivery d, int split_bytes = 3);

  std::vector<std::string> keys() const;
  Device snapshot(const std::string& key) const;
  // Bound port of a device's address (after start).
  uint16_t port_of(const std::string& key) const;

 private:
  struct Endpoint;
  void on_datagram(Endpoint* ep, const plat::UdpDatagram& dg);
  Device* find(const std::string& key);

  mutable std::mutex mu_;
  std::vector<Device> devs_;
  std::vector<std::unique_ptr<Endpoint>> eps_;
  Delivery delivery_ = Delivery::Plain;
  int split_bytes_ = 3;
};

}  // namespace udpdev
