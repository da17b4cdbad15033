/*
 * Passes datagrams from the socket's reader callback to a handler through a State that open()
 * builds afresh each time. The callback holds State only weakly, while a queued drain job holds it
 * strongly, so a job that runs after close() still finds it alive and sees the closed flag. The
 * mutex guards pending and scheduled.
 */
#include "udp_pump.h"

#include <atomic>
#include <mutex>
#include <vector>

struct TUdpPump::State {
  plat::UdpSocket sock;
  plat::MainQueue* queue = nullptr;
  Handler handler;
  std::size_t max_pending = 0;
  std::mutex mu;
  std::vector<plat::UdpDatagram> pending;
  bool scheduled = false;
  std::atomic<bool> closed{false};
  std::atomic<uint64_t> dropped{0};

  static void Drain(const std::shared_ptr<State>& st) {
    std::vector<plat::UdpDatagram> batch;
    {
      std::lock_guard lk(st->mu);
      // Clearing scheduled in the same locked section as the swap lets a datagram that arrives
      // during the handler calls post a new job.
      batch.swap(st->pending);
      st->scheduled = false;
    }
    for (const plat::UdpDatagram& dg : batch) {
      // Tested before each datagram, so a handler that calls close() ends the batch.
      if (st->closed.load()) return;
      st->handler(dg);
    }
  }
};

TUdpPump::~TUdpPump() { close(); }

bool TUdpPump::open(plat::MainQueue& queue, const std::string& ip, uint16_t port, Handler handler, std::string* err,
                    std::size_t max_pending) {
  close();
  auto st = std::make_shared<State>();
  st->queue = &queue;
  st->handler = std::move(handler);
  st->max_pending = max_pending;
  if (!st->sock.open(ip, port, {}, err)) return false;
  std::weak_ptr<State> weak = st;
  st->sock.start([weak](plat::UdpDatagram dg) {
    auto s = weak.lock();
    if (!s || s->closed.load()) return;
    bool post = false;
    {
      std::lock_guard lk(s->mu);
      if (s->pending.size() >= s->max_pending) {
        ++s->dropped;
        return;
      }
      s->pending.push_back(std::move(dg));
      if (!s->scheduled) post = s->scheduled = true;
    }
    if (post && !s->queue->post([s] { State::Drain(s); })) {
      // When the queue refuses the job, scheduled must return to false, or no later datagram would
      // post one.
      std::lock_guard lk(s->mu);
      s->scheduled = false;
    }
  });
  st_ = std::move(st);
  return true;
}

void TUdpPump::close() {
  if (!st_) return;
  st_->closed.store(true);
  st_->sock.close();
  {
    std::lock_guard lk(st_->mu);
    st_->pending.clear();
  }
  st_.reset();
}

bool TUdpPump::is_open() const { return st_ && st_->sock.is_open(); }
uint16_t TUdpPump::port() const { return st_ ? st_->sock.local_port() : 0; }

bool TUdpPump::send_to(const std::string& ip, uint16_t port, std::string_view bytes) const {
  return st_ && st_->sock.send_to(ip, port, bytes);
}

uint64_t TUdpPump::dropped() const { return st_ ? st_->dropped.load() : 0; }
