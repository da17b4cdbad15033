// How long work waits on the main queue, for the benches: with the environment variable
// OWLWATCH_QUEUE_PROBE naming a file when the station starts, a thread of its own posts
// an empty job every 10 ms and appends, once a second, one line per job that has run:
// "<posted> <waited>", both in milliseconds, posted on the monotonic clock (the one
// steady_clock reads in every process). Without the variable nothing runs.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "main_queue.h"

class QueueProbe {
 public:
  static constexpr const char* ENV = "OWLWATCH_QUEUE_PROBE";

  QueueProbe(plat::MainQueue& queue, std::filesystem::path file, int period_ms = 10);
  // Stops posting and writes what has run.
  ~QueueProbe();
  QueueProbe(const QueueProbe&) = delete;
  QueueProbe& operator=(const QueueProbe&) = delete;

  // A probe on queue when the environment asks for one, else nothing.
  static std::unique_ptr<QueueProbe> FromEnvironment(plat::MainQueue& queue);

 private:
  struct Sample {
    double posted_ms, waited_ms;
  };
  struct Taken {
    std::mutex mu;
    std::vector<Sample> samples;
  };
  void Run();
  void Write();

  plat::MainQueue& queue_;
  std::filesystem::path file_;
  int period_ms_;
  std::shared_ptr<Taken> taken_;  // shared with jobs still queued
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::thread thread_;
};
