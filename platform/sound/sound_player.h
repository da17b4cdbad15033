// Short WAV sounds played in the background: the station's alarm sound loops while it
// is asked for, the norma sound plays once.
//
// SoundPlayer is the interface the station talks to; AlsaSoundPlayer plays through ALSA
// (files read with libsndfile) on one worker thread of its own, so no call ever waits
// for the sound card. Tests of the station's sound rules use a recording fake.
//
// The ALSA device is "default" unless the environment variable OWLWATCH_SOUND_DEVICE
// names another (tests use "null"). A machine without a sound device writes one line
// to the debug log and stays silent; a missing or unreadable sound file plays nothing
// and is reported once per file in the debug log. No failure reaches the caller.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace plat {

class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  // Starts file looping, unless a sound (looped or not) is already playing or waiting
  // to play: a sound under way is never interrupted.
  virtual void PlayLoop(const std::filesystem::path& file) = 0;
  // Stops whatever plays and plays file once.
  virtual void PlayOnce(const std::filesystem::path& file) = 0;
  // Stops a looping sound; a sound played once plays to its end.
  virtual void StopLoop() = 0;
  // Stops every sound at once.
  virtual void StopAll() = 0;
  // A sound is playing or about to play.
  virtual bool Playing() const = 0;
};

constexpr const char* SOUND_DEVICE_ENV = "OWLWATCH_SOUND_DEVICE";
// OWLWATCH_SOUND_DEVICE when set and not empty, else "default".
std::string sound_device_name();

// A sound file decoded into 16-bit interleaved samples.
struct PcmSound {
  unsigned channels = 0;
  unsigned rate = 0;
  std::vector<int16_t> samples;  // frames * channels
  std::size_t frames() const { return channels ? samples.size() / channels : 0; }
};
// Reads a sound file with libsndfile; false with err filled when it cannot.
bool load_pcm_sound(const std::filesystem::path& file, PcmSound& out, std::string* err = nullptr);

class AlsaSoundPlayer final : public SoundPlayer {
 public:
  explicit AlsaSoundPlayer(std::string device = sound_device_name());
  ~AlsaSoundPlayer() override;
  AlsaSoundPlayer(const AlsaSoundPlayer&) = delete;
  AlsaSoundPlayer& operator=(const AlsaSoundPlayer&) = delete;

  void PlayLoop(const std::filesystem::path& file) override;
  void PlayOnce(const std::filesystem::path& file) override;
  void StopLoop() override;
  void StopAll() override;
  bool Playing() const override;

  const std::string& device() const { return device_; }

  // What the worker has done so far (for tests and the debug view).
  struct Stats {
    uint64_t frames_written = 0;  // frames handed to the device
    uint32_t started = 0;         // plays that reached the device
    uint32_t finished = 0;        // plays of a single pass that ended by themselves
    uint32_t passes = 0;          // complete passes through a file (a loop counts each)
    uint32_t stopped = 0;         // plays ended by StopLoop / StopAll / PlayOnce
    uint32_t device_errors = 0;   // the device could not be opened or set up
    uint32_t write_errors = 0;    // writes the device refused and could not recover
    uint32_t file_errors = 0;     // sound files that could not be read
    std::string last_error;
  };
  Stats stats() const;
  // Waits until nothing plays; false when timeout_ms passed first.
  bool WaitIdle(int timeout_ms) const;

 private:
  struct Request {
    std::filesystem::path file;
    bool loop = false;
    uint64_t id = 0;
  };
  void run();
  void play(const Request& r);
  bool aborted(uint64_t id) const { return abort_upto_.load(std::memory_order_acquire) >= id; }
  std::shared_ptr<const PcmSound> sound_for(const std::filesystem::path& file);
  void note_error(uint32_t Stats::*counter, const std::string& text, bool log);

  const std::string device_;
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;       // worker: new request or quit
  mutable std::condition_variable idle_cv_;  // WaitIdle
  std::optional<Request> pending_;
  bool busy_ = false;          // the worker plays current_id_
  bool current_loop_ = false;
  uint64_t current_id_ = 0;
  uint64_t next_id_ = 0;
  std::atomic<uint64_t> abort_upto_{0};  // plays with id <= this stop
  bool quit_ = false;
  Stats stats_;
  bool device_reported_ = false;
  std::set<std::string> files_reported_;
  std::map<std::string, std::shared_ptr<const PcmSound>> cache_;
  std::thread worker_;
};

}  // namespace plat
