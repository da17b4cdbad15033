/*
 * Measures main-queue delay by stamping each job when it is posted and again when it runs. Run
 * posts from the probe's own thread, the jobs fill Taken on the queue's side, and Write drains
 * Taken into the file.
 */
#include "queue_probe.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {
using Clock = std::chrono::steady_clock;

double since_epoch_ms(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count();
}
}  // namespace

QueueProbe::QueueProbe(plat::MainQueue& queue, std::filesystem::path file, int period_ms)
    : queue_(queue), file_(std::move(file)), period_ms_(period_ms), taken_(std::make_shared<Taken>()) {
  thread_ = std::thread([this] { Run(); });
}

QueueProbe::~QueueProbe() {
  {
    std::lock_guard lk(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  // Joining first means Write never runs on two threads at once; jobs still queued after this last
  // Write go unrecorded.
  thread_.join();
  Write();
}

std::unique_ptr<QueueProbe> QueueProbe::FromEnvironment(plat::MainQueue& queue) {
  const char* file = std::getenv(ENV);
  if (!file || !*file) return nullptr;
  return std::make_unique<QueueProbe>(queue, file);
}

void QueueProbe::Run() {
  auto next_write = Clock::now() + std::chrono::seconds(1);
  std::unique_lock lk(mu_);
  while (!stop_) {
    const Clock::time_point posted = Clock::now();
    // Captures taken_ by shared_ptr and not this, so a job that runs after the probe is destroyed
    // still has valid storage.
    queue_.post([taken = taken_, posted] {
      const Clock::time_point ran = Clock::now();
      std::lock_guard tl(taken->mu);
      taken->samples.push_back({since_epoch_ms(posted), std::chrono::duration<double, std::milli>(ran - posted).count()});
    });
    if (Clock::now() >= next_write) {
      // File output happens without mu_, so the destructor can set stop_ meanwhile.
      lk.unlock();
      Write();
      lk.lock();
      next_write += std::chrono::seconds(1);
    }
    cv_.wait_for(lk, std::chrono::milliseconds(period_ms_), [this] { return stop_; });
  }
}

void QueueProbe::Write() {
  std::vector<Sample> samples;
  {
    std::lock_guard lk(taken_->mu);
    // Swapping keeps the lock short: jobs never wait for the disk.
    samples.swap(taken_->samples);
  }
  if (samples.empty()) return;
  std::FILE* f = std::fopen(file_.c_str(), "a");
  if (!f) return;  // a probe never disturbs the station
  for (const Sample& s : samples) std::fprintf(f, "%.3f %.3f\n", s.posted_ms, s.waited_ms);
  std::fclose(f);
}
