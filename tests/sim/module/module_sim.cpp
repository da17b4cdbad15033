/*
 * Serves one stored 128-byte configuration over loopback UDP. Both sockets pass datagrams to
 * on_datagram, which checks them, updates the state under mu_ and builds the reply, then hands the
 * sending to schedule. A single worker thread runs the queued jobs when they fall due, and also
 * moves the unicast socket after a write that changes the address. A write takes two steps: an
 * open request hands out a ticket, and the write must carry it back. qmu_ guards the queue
 * separately from the module's state.
 */
#include "module_sim.h"

#include <arpa/inet.h>

namespace modsim {

namespace {

// Adds the first n bytes modulo 256, or the whole string if n is larger. The bytes 80 12 34 (hex)
// give C6.
uint8_t sum(const std::string& b, std::size_t n) {
  unsigned s = 0;
  for (std::size_t i = 0; i < n && i < b.size(); ++i) s += uint8_t(b[i]);
  return uint8_t(s);
}

bool checksum_ok(const std::string& b) { return b.size() > 1 && sum(b, b.size() - 1) == uint8_t(b.back()); }

void seal(std::string& b) { b.push_back(char(sum(b, b.size()))); }

std::string ip_bytes(const std::string& ip) {
  in_addr a{};
  std::string out(4, '\0');
  if (::inet_pton(AF_INET, ip.c_str(), &a) == 1) {
    const uint32_t v = ntohl(a.s_addr);
    for (int i = 0; i < 4; ++i) out[std::size_t(i)] = char((v >> (24 - 8 * i)) & 0xFF);
  }
  return out;
}

std::string ip_text(const std::string& b) {
  return std::to_string(uint8_t(b[0])) + "." + std::to_string(uint8_t(b[1])) + "." + std::to_string(uint8_t(b[2])) +
         "." + std::to_string(uint8_t(b[3]));
}

void put16(std::string& b, std::size_t at, unsigned v) {
  b[at] = char((v >> 8) & 0xFF);
  b[at + 1] = char(v & 0xFF);
}

}  // namespace

std::string DefaultConfig(const std::string& ip) {
  std::string c(128, '\0');
  c[0] = char(0x81);
  c.replace(16, 4, ip_bytes(ip));
  c[20] = 0x08;                  // inactive addresses dropped
  put16(c, 22, 71);              // 9600 baud
  c[24] = char(0xB6);            // odd parity, one stop bit
  c[25] = 3;                     // buffer time
  put16(c, 26, 12345);
  put16(c, 28, 1001);            // data port
  // Each of the eight 8-byte records from offset 36 gets the value in its bytes 4 and 5, so the
  // writes land at 40, 48 and on up to 96.
  for (int i = 0; i < 8; ++i) put16(c, 36 + 8 * std::size_t(i) + 4, 12345);
  c.replace(104, 4, std::string("\xFF\xFF\xFF\x00", 4));
  put16(c, 108, 6876);
  return c;
}

ModuleSim::ModuleSim(SimConfig config) : cfg_(std::move(config)) {
  config_ = DefaultConfig(cfg_.ip);
  password_ = cfg_.password.substr(0, 6);
  mac_ = cfg_.mac;
  current_ip_ = cfg_.ip;
}

ModuleSim::~ModuleSim() { stop(); }

// The new socket is opened and started before the old one is closed, so a failure leaves the
// module on its present address. After start-up this runs on the worker, the thread that also
// sends, so unicast_ cannot change in the middle of a send.
bool ModuleSim::bind_unicast(const std::string& ip, std::string* err) {
  if (ip.rfind("127.", 0) != 0) {
    if (err) *err = "the simulated module stays on 127.0.0.0/8";
    return false;
  }
  auto s = std::make_unique<plat::UdpSocket>();
  if (!s->open(ip, cfg_.port, {}, err)) return false;
  if (!s->start([this](plat::UdpDatagram d) { on_datagram(d); })) return false;
  if (unicast_) unicast_->close();
  unicast_ = std::move(s);
  std::lock_guard lk(mu_);
  current_ip_ = ip;
  return true;
}

bool ModuleSim::start(std::string* err) {
  {
    // Cleared before the sockets start, because their handlers may call schedule before the worker
    // exists, and schedule discards jobs while stopping_ is set.
    std::lock_guard lk(qmu_);
    stopping_ = false;
  }
  if (!bind_unicast(cfg_.ip, err)) return false;
  if (!cfg_.broadcast.empty()) {
    broadcast_ = std::make_unique<plat::UdpSocket>();
    plat::UdpOptions o;
    o.reuse_addr = true;
    if (!broadcast_->open(cfg_.broadcast, cfg_.port, o, err) ||
        !broadcast_->start([this](plat::UdpDatagram d) { on_datagram(d); })) {
      unicast_->close();
      return false;
    }
  }
  worker_ = std::thread([this] { worker(); });
  return true;
}

// The worker is joined before unicast_ is closed, since a job already running may still send
// through that socket or replace it. Jobs left in the queue are discarded.
void ModuleSim::stop() {
  {
    std::lock_guard lk(qmu_);
    stopping_ = true;
    queue_.clear();
  }
  qcv_.notify_all();
  if (broadcast_) broadcast_->close();
  if (worker_.joinable()) worker_.join();
  if (unicast_) unicast_->close();
}

std::string ModuleSim::ip() const {
  std::lock_guard lk(mu_);
  return current_ip_;
}

std::string ModuleSim::config() const {
  std::lock_guard lk(mu_);
  return config_;
}

void ModuleSim::set_config(const std::string& bytes128) {
  std::lock_guard lk(mu_);
  // Cut or padded to exactly 128 bytes, because config_reply writes at fixed offsets.
  config_ = bytes128.substr(0, 128);
  config_.resize(128, '\0');
}

std::string ModuleSim::password() const {
  std::lock_guard lk(mu_);
  return password_;
}

std::array<uint8_t, 6> ModuleSim::mac() const {
  std::lock_guard lk(mu_);
  return mac_;
}

void ModuleSim::set_faults(const Faults& f) {
  std::lock_guard lk(mu_);
  faults_ = f;
}

Stats ModuleSim::stats() const {
  std::lock_guard lk(mu_);
  return stats_;
}

std::string ModuleSim::last_written() const {
  std::lock_guard lk(mu_);
  return last_written_;
}

// Reads password_ without locking, so the caller must hold mu_.
std::string ModuleSim::password_bytes() const {
  std::string p = password_;
  p.resize(6, '\0');
  return p;
}

// The caller must hold mu_. After a write config_ is the request itself, with the ticket in bytes
// 1-2 and the old and new passwords in 3-14, so those are zeroed here. Cutting to 127 bytes makes
// room for a fresh checksum as byte 128.
std::string ModuleSim::config_reply() const {
  std::string r = config_;
  r[0] = char(0x81);
  r[1] = r[2] = 0;
  for (std::size_t i = 3; i < 15; ++i) r[i] = 0;
  for (std::size_t i = 0; i < 6; ++i) r[30 + i] = char(mac_[i]);
  r[126] = char(cfg_.version);
  r.resize(127);
  seal(r);
  return r;
}

void ModuleSim::on_datagram(const plat::UdpDatagram& d) {
  const std::string& b = d.data;
  std::string reply, foreign;
  std::string move_to;
  int delay = 0;
  bool twice = false;
  {
    std::lock_guard lk(mu_);
    if (!checksum_ok(b)) {
      ++stats_.rejected;
      return;
    }
    const auto kind = uint8_t(b[0]);
    if ((kind == 0x00 || kind == 0x01) && b.size() == 8) {
      if (b.substr(1, 6) != password_bytes()) {
        ++stats_.rejected;
        return;
      }
      if (faults_.drop_requests > 0) {
        --faults_.drop_requests;
        return;
      }
      if (kind == 0x01) {
        ++stats_.reads;
        reply = config_reply();
      } else {
        ++stats_.write_opens;
        // A new open replaces the ticket of the one before, so only the latest ticket is accepted.
        open_ticket_ = next_ticket_++;
        ticket_valid_ = true;
        reply = {char(0x80), char(open_ticket_ >> 8), char(open_ticket_ & 0xFF)};
        seal(reply);
      }
    } else if (kind == 0x02 && b.size() == 128) {
      const uint16_t ticket = uint16_t((uint8_t(b[1]) << 8) | uint8_t(b[2]));
      if (!ticket_valid_ || ticket != open_ticket_ || b.substr(3, 6) != password_bytes()) {
        ++stats_.rejected;
        return;
      }
      // The ticket is still valid at this point, so a client can repeat a dropped write with it.
      if (faults_.drop_requests > 0) {
        --faults_.drop_requests;
        return;
      }
      ++stats_.writes;
      ticket_valid_ = false;
      last_written_ = b;
      config_ = b;
      std::string np = b.substr(9, 6);
      while (!np.empty() && np.back() == '\0') np.pop_back();
      password_ = np;
      bool mac_given = false;
      for (std::size_t i = 0; i < 6; ++i) mac_given = mac_given || b[30 + i] != 0;
      if (mac_given)
        for (std::size_t i = 0; i < 6; ++i) mac_[i] = uint8_t(b[30 + i]);
      reply = {char(0x82), char(ticket >> 8), char(ticket & 0xFF)};
      seal(reply);
      if (faults_.foreign_ticket) {
        foreign = {char(0x82), char((ticket ^ 0x5555) >> 8), char((ticket ^ 0x5555) & 0xFF)};
        seal(foreign);
      }
      // The move is queued behind the reply in the same job, so the confirmation still leaves from
      // the old address.
      const std::string new_ip = ip_text(b.substr(16, 4));
      if (cfg_.follow_address && new_ip != current_ip_) move_to = new_ip;
    } else {
      ++stats_.rejected;
      return;
    }
    if (faults_.bad_checksum > 0) {
      --faults_.bad_checksum;
      // Inverting every bit guarantees a mismatch: C6 becomes 39.
      reply.back() = char(uint8_t(reply.back()) ^ 0xFF);
    }
    if (faults_.short_replies > 0) {
      --faults_.short_replies;
      reply.resize(reply.size() > 8 ? 100 : 3);
    }
    delay = faults_.delay_ms;
    twice = faults_.duplicate;
  }
  const std::string to_ip = d.from_ip;
  const uint16_t to_port = d.from_port;
  schedule(delay, [this, reply, foreign, twice, move_to, to_ip, to_port] {
    if (!foreign.empty()) send(foreign, to_ip, to_port);
    send(reply, to_ip, to_port);
    if (twice) send(reply, to_ip, to_port);
    if (!move_to.empty()) bind_unicast(move_to, nullptr);
  });
}

void ModuleSim::send(std::string bytes, const std::string& ip, uint16_t port) {
  // Requests that came in on the broadcast socket are answered from here too, so the sender sees
  // the module's own address.
  if (unicast_) unicast_->send_to(ip, port, bytes);
}

void ModuleSim::schedule(int delay_ms, std::function<void()> fn) {
  {
    std::lock_guard lk(qmu_);
    if (stopping_) return;
    queue_.emplace_back(std::chrono::steady_clock::now() + std::chrono::milliseconds(delay_ms), std::move(fn));
  }
  qcv_.notify_all();
}

void ModuleSim::worker() {
  std::unique_lock lk(qmu_);
  while (!stopping_) {
    if (queue_.empty()) {
      qcv_.wait(lk);
      continue;
    }
    // the earliest item
    auto it = queue_.begin();
    // The strict comparison keeps jobs with equal times in the order they were queued.
    for (auto j = queue_.begin(); j != queue_.end(); ++j)
      if (j->first < it->first) it = j;
    if (std::chrono::steady_clock::now() < it->first) {
      qcv_.wait_until(lk, it->first);
      continue;
    }
    auto fn = std::move(it->second);
    queue_.erase(it);
    // Released while the job runs, so socket handlers can queue further answers without waiting
    // for it.
    lk.unlock();
    fn();
    lk.lock();
  }
}

}  // namespace modsim
