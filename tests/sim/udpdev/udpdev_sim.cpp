/*
 * Simulates several devices that answer framed requests on loopback UDP sockets. add parses a
 * description into a device with standard contents, and start opens one socket per address and
 * port, which devices may share. Each datagram then goes to on_datagram, which unframes the
 * requests, finds the devices addressed and sends their answers in the current delivery mode.
 * Setters and command change the devices while they serve; mu_ guards devices and delivery state
 * between these calls and the socket handlers.
 */
#include "udpdev_sim.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace udpdev {

// One socket with the port it was asked for, kept apart from the port it got, as want_port may be
// 0. joined is keyed by the sender's "ip:port", so answers for different peers are not glued
// together.
struct UdpDevSim::Endpoint {
  std::string ip;
  uint16_t want_port = 0;
  plat::UdpSocket sock;
  std::map<std::string, std::string> joined;  // Join: answer waiting per peer
};

namespace {

bool Loopback(const std::string& ip) { return ip.rfind("127.", 0) == 0; }

// Slot numbers here must be ones SlotOfRequest can return for that kind, or no request reaches
// them. TP has no slots, and its sensors travel among its own parameters.
std::vector<SimSlot> StandardSlots(Kind k) {
  switch (k) {
    case Kind::KV2U:
      return {{1, "ПВ-4", 0, "", {{"Тип", "ПВ-4", ""}, {"U", "48.0", "В"}, {"Состояние", "Норма", ""}}},
              {2, "E1-4", 0, "", {{"Тип", "E1-4", ""}, {"AS", "90061", ""}, {"UAS", "0", ""}}},
              {5, "Eth1 + Eth2", 0, "", {{"Тип", "Eth", ""}, {"Порт 1", "LINK UP", ""}, {"Порт 2", "LINK UP", ""}}}};
    case Kind::KV1U:
      return {{1, "ПВ-1", 0, "", {{"Тип", "ПВ-1", ""}, {"U", "60.0", "В"}}},
              {2, "E1-1", 0, "", {{"Тип", "E1-1", ""}, {"AS", "120", ""}}}};
    case Kind::UPS:
      return {{1, "ВУ-1", 0, "", {{"Тип", "ВУ", ""}, {"Uвых", "54.1", "В"}}},
              {2, "АБ", 0, "", {{"Тип", "АБ", ""}, {"U акк", "1 12.1 12.2 12.0 12.1 12.3", ""}}},
              {7, "Контроль", 0, "", {{"Тип", "Контроль", ""}, {"Автомат 1", "Вкл", ""}}}};
    case Kind::TP:
      return {};
  }
  return {};
}

// Order matters: the "value" command addresses these by position, counted from 1. The sensor
// string needs its eight characters, or set_sensor leaves it alone.
std::vector<Param> StandardOwn(Kind k) {
  switch (k) {
    case Kind::KV2U:
      return {{"Код модели", "2", ""}, {"Версия", "1.4", ""}};
    case Kind::KV1U:
      return {{"Код модели", "1", ""}, {"Версия", "1.1", ""}};
    case Kind::UPS:
      return {{"Код модели", "21", ""}, {"Версия", "2.0", ""}};
    case Kind::TP:
      // The eight sensors as one compact parameter: '0' normal, '1' alarm.
      return {{"Код модели", "6", ""}, {"Версия", "1.0", ""}, {kSensors, "00000000", ""}};
  }
  return {};
}

const char* ModelOf(Kind k) {
  switch (k) {
    case Kind::KV2U:
      return "KV-2U";
    case Kind::KV1U:
      return "KV-1U";
    case Kind::UPS:
      return "UPS";
    case Kind::TP:
      return "TP-N";
  }
  return "";
}

}  // namespace

// The port is part of the key, so the key of a device added with port 0 changes once start learns
// the real port.
std::string Device::key() const {
  return ip + ":" + std::to_string(port) + "/" + std::to_string(trakt) + "-" + pair;
}

UdpDevSim::UdpDevSim() = default;
UdpDevSim::~UdpDevSim() { stop(); }

bool UdpDevSim::add(const std::string& desc, std::string* err) {
  auto fail = [err, &desc](const std::string& why) {
    if (err) *err = why + ": " + desc;
    return false;
  };
  const std::size_t slash = desc.find('/');
  const std::size_t dash = desc.find('-', slash == std::string::npos ? 0 : slash);
  const std::size_t colon2 = desc.rfind(':');
  if (slash == std::string::npos || dash == std::string::npos || colon2 == std::string::npos || colon2 < dash)
    return fail("expected ip[:port]/trakt-pair:kind");
  Device d;
  std::string addr = desc.substr(0, slash);
  if (const std::size_t c = addr.find(':'); c != std::string::npos) {
    d.port = uint16_t(std::atoi(addr.c_str() + c + 1));
    addr.resize(c);
  }
  uint32_t ignored;
  if (!plat::parse_ipv4(addr, ignored) || !Loopback(addr)) return fail("only 127.0.0.0/8 addresses");
  d.ip = addr;
  d.trakt = std::atoi(desc.substr(slash + 1, dash - slash - 1).c_str());
  d.pair = desc.substr(dash + 1, colon2 - dash - 1);
  if (d.pair != "A" && d.pair != "B" && d.pair != "AB") return fail("pair must be A, B or AB");
  const std::string kind = desc.substr(colon2 + 1);
  if (kind == "2U")
    d.kind = Kind::KV2U;
  else if (kind == "1U")
    d.kind = Kind::KV1U;
  else if (kind == "UPS")
    d.kind = Kind::UPS;
  else if (kind == "TP")
    d.kind = Kind::TP;
  else
    return fail("kind must be 2U, 1U, UPS or TP");
  d.model = ModelOf(d.kind);
  d.own = StandardOwn(d.kind);
  d.slots = StandardSlots(d.kind);
  std::lock_guard lk(mu_);
  devs_.push_back(std::move(d));
  return true;
}

bool UdpDevSim::start(std::string* err) {
  std::vector<Endpoint*> fresh;
  {
    std::lock_guard lk(mu_);
    for (Device& d : devs_) {
      // An endpoint fits if it was asked for the same port or really has it. The second test
      // matters on a repeated start, when a device that began with port 0 already carries the
      // learned number.
      auto it = std::find_if(eps_.begin(), eps_.end(), [&](const std::unique_ptr<Endpoint>& e) {
        return e->ip == d.ip && (e->want_port == d.port || (d.port != 0 && e->sock.local_port() == d.port));
      });
      if (it != eps_.end()) continue;
      auto ep = std::make_unique<Endpoint>();
      ep->ip = d.ip;
      ep->want_port = d.port;
      if (!ep->sock.open(d.ip, d.port, {}, err)) return false;
      fresh.push_back(ep.get());
      eps_.push_back(std::move(ep));
    }
    // Port 0 devices learn their port.
    for (Device& d : devs_)
      if (d.port == 0)
        for (auto& e : eps_)
          if (e->ip == d.ip && e->want_port == 0) d.port = e->sock.local_port();
  }
  // Receiving starts after the ports are filled in, because on_datagram matches devices by their
  // real port. The pointers stay valid as eps_ grows, since it holds unique_ptrs.
  for (Endpoint* ep : fresh) ep->sock.start([this, ep](plat::UdpDatagram dg) { on_datagram(ep, dg); });
  return true;
}

void UdpDevSim::stop() {
  for (auto& e : eps_) e->sock.close();
}

// The caller must hold mu_ for as long as it uses the pointer, because add can reallocate devs_.
Device* UdpDevSim::find(const std::string& key) {
  for (Device& d : devs_)
    if (d.key() == key) return &d;
  return nullptr;
}

void UdpDevSim::on_datagram(Endpoint* ep, const plat::UdpDatagram& dg) {
  if (!Loopback(dg.from_ip)) return;  // never answer outside 127.0.0.0/8
  std::string buf = dg.data;
  // Unframe returns messages of at least two bytes, which the indexing below relies on. buf is
  // local, so a request must be complete within one datagram.
  const std::vector<std::string> reqs = Unframe(buf);
  std::lock_guard lk(mu_);
  const uint16_t port = ep->sock.local_port();
  for (const std::string& req : reqs) {
    const uint8_t addr = uint8_t(req[0]);
    const uint8_t cmd = uint8_t(req[1]);
    const std::string payload = req.substr(2);
    // The low seven bits select the trakt and the top bit the channel: 0x85 is trakt 5, channel 1.
    const int trakt = addr & 0x7F;
    const int channel = addr >> 7;
    // The loop does not stop at a match, so two devices with the same address and trakt both
    // answer.
    for (Device& d : devs_) {
      if (d.ip != ep->ip || d.port != port || (d.trakt & 0x7F) != trakt) continue;
      if ((d.pair == "A" && channel != 0) || (d.pair == "B" && channel != 1)) continue;
      // Counted before the silent test, so requests left unanswered still show in the statistics.
      ++d.requests;
      if (d.silent) continue;
      Answer a;
      if (cmd == 0) {
        ++d.cmd0;
        a.kind = 'U';
        a.model = d.model;
        for (const SimSlot& s : d.slots) a.slots.push_back(s.num);
        a.params = d.own;
      } else if (d.kind == Kind::UPS && cmd == 24) {
        a.kind = 'X';
        a.slot = payload.empty() ? 0 : uint8_t(payload[0]);
      } else {
        const int slot = SlotOfRequest(cmd, payload, d.kind == Kind::UPS);
        auto it = std::find_if(d.slots.begin(), d.slots.end(), [slot](const SimSlot& s) { return s.num == slot; });
        // A request for an unknown or absent slot gets no answer at all, not an error reply.
        if (slot == 0 || it == d.slots.end()) continue;
        a.kind = 'S';
        a.slot = slot;
        a.name = it->name;
        a.level = it->level;
        a.alarm = it->alarm;
        a.params = it->params;
      }
      std::string msg;
      // The answer carries 127 minus the trakt and keeps the channel bit: trakt 5 on channel 1
      // gives 122, or 0x7A, and with the top bit 0xFA.
      msg.push_back(char(((127 - d.trakt) & 0x7F) | (channel << 7)));
      msg.push_back(char(cmd));
      msg += EncodePayload(a);
      std::string frame = Frame(msg);
      // The length includes the marks and the stuffing. The frame is still sent whole.
      if (frame.size() > 90) ++d.long_answers;  // the decoder would see it cut
      if (delivery_ == Delivery::Corrupt) {
        // Flip a bit of the command byte: the check byte no longer matches.
        frame[2] = char(frame[2] ^ 0x40);
      }
      // Join counts an answer here even while it is only being held.
      ++d.answers;
      const std::string peer = dg.from_ip + ":" + std::to_string(dg.from_port);
      switch (delivery_) {
        case Delivery::Split:
          // set_delivery keeps split_bytes_ at 1 or more, without which this loop would not
          // advance. A 10-byte frame split by 3 goes out as 3, 3, 3 and 1 bytes.
          for (std::size_t at = 0; at < frame.size(); at += std::size_t(split_bytes_))
            ep->sock.send_to(dg.from_ip, dg.from_port, frame.substr(at, std::size_t(split_bytes_)));
          break;
        case Delivery::Join: {
          // The first answer to a peer is held and the second sends both in one datagram. A lone
          // answer therefore waits until another one follows, or is dropped when the delivery mode
          // is set.
          std::string& held = ep->joined[peer];
          if (held.empty()) {
            held = frame;
          } else {
            ep->sock.send_to(dg.from_ip, dg.from_port, held + frame);
            held.clear();
          }
          break;
        }
        case Delivery::Noise:
          ep->sock.send_to(dg.from_ip, dg.from_port, "\x01\x02" + frame);
          break;
        default:
          ep->sock.send_to(dg.from_ip, dg.from_port, frame);
      }
    }
  }
}

void UdpDevSim::set_alarm(const std::string& key, int slot, int level, const std::string& text) {
  std::lock_guard lk(mu_);
  Device* d = find(key);
  if (!d) return;
  for (SimSlot& s : d->slots)
    if (s.num == slot) {
      s.level = level;
      s.alarm = text;
    }
}

void UdpDevSim::set_sensor(const std::string& key, int sensor, bool alarm) {
  std::lock_guard lk(mu_);
  Device* d = find(key);
  if (!d || sensor < 1 || sensor > 8) return;
  // Sensors count from 1, so an alarm on sensor 3 gives "00100000". The length test is needed
  // because the "value" command can store a string of another size.
  for (Param& p : d->own)
    if (p.name == kSensors && p.value.size() == 8) p.value[std::size_t(sensor - 1)] = alarm ? '1' : '0';
}

void UdpDevSim::set_silent(const std::string& key, bool silent) {
  std::lock_guard lk(mu_);
  if (Device* d = find(key)) d->silent = silent;
}

void UdpDevSim::set_delivery(Delivery d, int split_bytes) {
  std::lock_guard lk(mu_);
  delivery_ = d;
  split_bytes_ = std::max(1, split_bytes);
  // Answers held for Join are discarded, so an old one is not attached to a frame sent after a
  // later return to that mode.
  for (auto& e : eps_) e->joined.clear();
}

std::vector<std::string> UdpDevSim::keys() const {
  std::lock_guard lk(mu_);
  std::vector<std::string> k;
  for (const Device& d : devs_) k.push_back(d.key());
  return k;
}

// Returns a copy, which can be read without the lock. An unknown key gives a default Device, and
// port_of then reports that device's port.
Device UdpDevSim::snapshot(const std::string& key) const {
  std::lock_guard lk(mu_);
  for (const Device& d : devs_)
    if (d.key() == key) return d;
  return {};
}

uint16_t UdpDevSim::port_of(const std::string& key) const { return snapshot(key).port; }

// Runs one text command. It returns false just for an unknown verb; a key that matches no device
// changes nothing and still returns true. reply is written by "stats" and by the unknown-verb
// message, and otherwise keeps what it held.
bool UdpDevSim::command(const std::string& line, std::string* reply) {
  std::istringstream in(line);
  std::string verb, key;
  in >> verb;
  // Takes what the earlier reads left on the line, so alarm texts and values may contain spaces.
  // It must be called after the numbered fields have been read.
  auto rest = [&in] {
    std::string r;
    std::getline(in, r);
    const std::size_t b = r.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : r.substr(b);
  };
  auto say = [reply](const std::string& s) {
    if (reply) *reply = s;
  };
  if (verb == "alarm") {
    int slot = 0, level = 0;
    in >> key >> slot >> level;
    set_alarm(key, slot, level, rest());
  } else if (verb == "sensor") {
    int i = 0;
    std::string state;
    in >> key >> i >> state;
    set_sensor(key, i, state == "alarm");
  } else if (verb == "value") {
    int slot = 0, par = 0;
    in >> key >> slot >> par;
    const std::string v = rest();
    // This branch edits the device directly, so it takes the lock itself, while the setter
    // branches leave that to the setters.
    std::lock_guard lk(mu_);
    Device* d = find(key);
    // Slot 22 stands for the device's own parameters, and par counts from 1: "value KEY 22 2 1.5"
    // changes own[1], the version. Positions out of range are ignored.
    if (d && slot == 22 && par >= 1 && std::size_t(par) <= d->own.size()) d->own[std::size_t(par - 1)].value = v;
    if (d)
      for (SimSlot& s : d->slots)
        if (s.num == slot && par >= 1 && std::size_t(par) <= s.params.size()) s.params[std::size_t(par - 1)].value = v;
  } else if (verb == "silent") {
    std::string onoff;
    in >> key >> onoff;
    set_silent(key, onoff == "on");
  } else if (verb == "delivery") {
    std::string mode;
    // Used when the line gives no number, as in "delivery split".
    int n = 3;
    in >> mode >> n;
    set_delivery(mode == "split"     ? Delivery::Split
                 : mode == "join"    ? Delivery::Join
                 : mode == "noise"   ? Delivery::Noise
                 : mode == "corrupt" ? Delivery::Corrupt
                                     : Delivery::Plain,
                 n);
  } else if (verb == "stats") {
    std::ostringstream o;
    std::lock_guard lk(mu_);
    for (const Device& d : devs_)
      o << d.key() << " requests=" << d.requests << " answers=" << d.answers << " long=" << d.long_answers << "\n";
    say(o.str());
  } else if (verb.empty() || verb[0] == '#') {
  } else {
    say("unknown command: " + verb + "\n");
    return false;
  }
  return true;
}

}  // namespace udpdev
