/*
 * Plays sound files through ALSA on one worker thread. Callers put a request into a single slot;
 * the worker takes it out, gets the sound from a cache or the file, and writes it to the device in
 * short pieces. A one-shot request replaces whatever waits and breaks off the current play, while
 * a loop request is ignored when anything plays or waits. Requests carry rising numbers, and a
 * stop reaches a running play by storing its number in an atomic mark that the worker checks
 * between steps. One mutex guards the slot, cache and statistics and is released during device
 * calls.
 */
#include "sound_player.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdlib>

#include "mlog.h"

namespace plat {

namespace {

// ALSA prints its own complaints to stderr (every second on a machine without a card,
// since the alarm sound is asked for every second). The player reports once itself.
void silent_alsa_errors(const char*, int, const char*, int, const char*, ...) {}

// The handler holds for the whole process, so it is installed once however many players are built.
void install_silent_alsa_errors() {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(&silent_alsa_errors); });
}

// Longest sound file the player takes (the station's sounds last about a second).
constexpr sf_count_t kMaxFrames = sf_count_t(60) * 192000;

using Steady = std::chrono::steady_clock;

double seconds_since(Steady::time_point t0) {
  return std::chrono::duration<double>(Steady::now() - t0).count();
}

}  // namespace

std::string sound_device_name() {
  const char* v = std::getenv(SOUND_DEVICE_ENV);
  return v && *v ? std::string(v) : std::string("default");
}

bool load_pcm_sound(const std::filesystem::path& file, PcmSound& out, std::string* err) {
  SF_INFO info{};
  // Opened here so that the descriptor is close-on-exec and never waits on a pipe.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st{};
  // The test uses the opened descriptor, so it judges the very file that will be read even if the
  // path changes meanwhile.
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    if (err) *err = "cannot read sound file \"" + file.string() + "\": not a readable regular file";
    return false;
  }
  // SF_TRUE hands the descriptor to libsndfile, so sf_close below closes it as well.
  SNDFILE* f = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
  if (!f) {
    if (err) *err = "cannot read sound file \"" + file.string() + "\": " + sf_strerror(nullptr);
    return false;
  }
  // The length limit counts frames, not time: 60 * 192000 = 11,520,000 frames is one minute at 192
  // kHz but four at 48 kHz. These checks also bound the buffer allocated below.
  bool ok = info.channels >= 1 && info.channels <= 8 && info.samplerate >= 1000 && info.samplerate <= 192000 &&
            info.frames > 0 && info.frames <= kMaxFrames;
  if (!ok) {
    if (err) *err = "unsupported sound file \"" + file.string() + "\"";
  } else {
    PcmSound s;
    s.channels = unsigned(info.channels);
    s.rate = unsigned(info.samplerate);
    s.samples.resize(std::size_t(info.frames) * s.channels);
    const sf_count_t got = sf_readf_short(f, s.samples.data(), info.frames);
    if (got <= 0) {
      ok = false;
      if (err) *err = "cannot decode sound file \"" + file.string() + "\"";
    } else {
      // The decoder may deliver fewer frames than the header promised; the unfilled rest is cut
      // off so that it is not played as silence.
      s.samples.resize(std::size_t(got) * s.channels);
      out = std::move(s);
    }
  }
  sf_close(f);
  return ok;
}

AlsaSoundPlayer::AlsaSoundPlayer(std::string device) : device_(std::move(device)) {
  install_silent_alsa_errors();
  worker_ = std::thread([this] { run(); });
}

AlsaSoundPlayer::~AlsaSoundPlayer() {
  {
    std::lock_guard lk(mu_);
    quit_ = true;
    pending_.reset();
    // next_id_ is the highest number given out, so the mark covers whatever play is running, and
    // the join below need not wait for a loop to end.
    abort_upto_.store(next_id_, std::memory_order_release);
  }
  cv_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void AlsaSoundPlayer::PlayLoop(const std::filesystem::path& file) {
  {
    std::lock_guard lk(mu_);
    // A caller can repeat the request every second without restarting the sound or piling up
    // requests.
    if (busy_ || pending_) return;
    pending_ = Request{file, true, ++next_id_};
  }
  cv_.notify_all();
}

void AlsaSoundPlayer::PlayOnce(const std::filesystem::path& file) {
  {
    std::lock_guard lk(mu_);
    // Only the running play is marked, and the new request gets a higher number: with 7 playing,
    // the mark becomes 7 and the new sound is 8.
    if (busy_) abort_upto_.store(current_id_, std::memory_order_release);
    pending_ = Request{file, false, ++next_id_};
  }
  cv_.notify_all();
}

void AlsaSoundPlayer::StopLoop() {
  std::lock_guard lk(mu_);
  if (pending_ && pending_->loop) pending_.reset();
  if (busy_ && current_loop_) abort_upto_.store(current_id_, std::memory_order_release);
  // Dropping the waiting request can itself make the player idle, and then the worker has no play
  // to end that would wake WaitIdle.
  if (!busy_ && !pending_) idle_cv_.notify_all();
}

void AlsaSoundPlayer::StopAll() {
  std::lock_guard lk(mu_);
  pending_.reset();
  if (busy_) abort_upto_.store(current_id_, std::memory_order_release);
  if (!busy_) idle_cv_.notify_all();
}

bool AlsaSoundPlayer::Playing() const {
  std::lock_guard lk(mu_);
  return busy_ || pending_.has_value();
}

AlsaSoundPlayer::Stats AlsaSoundPlayer::stats() const {
  std::lock_guard lk(mu_);
  return stats_;
}

bool AlsaSoundPlayer::WaitIdle(int timeout_ms) const {
  std::unique_lock lk(mu_);
  return idle_cv_.wait_for(lk, std::chrono::milliseconds(timeout_ms), [&] { return !busy_ && !pending_; });
}

void AlsaSoundPlayer::run() {
  for (;;) {
    Request r;
    {
      std::unique_lock lk(mu_);
      cv_.wait(lk, [&] { return quit_ || pending_.has_value(); });
      if (quit_) return;
      r = std::move(*pending_);
      pending_.reset();
      // Set under the same lock that empties the slot, so Playing() and WaitIdle() see no idle gap
      // between the two.
      busy_ = true;
      current_id_ = r.id;
      current_loop_ = r.loop;
    }
    play(r);
    {
      std::lock_guard lk(mu_);
      busy_ = false;
      if (!pending_) idle_cv_.notify_all();
    }
  }
}

// The counter is a pointer to a member, so one function serves all error counts. The log is
// written after the lock is released.
void AlsaSoundPlayer::note_error(uint32_t Stats::*counter, const std::string& text, bool log) {
  {
    std::lock_guard lk(mu_);
    ++(stats_.*counter);
    stats_.last_error = text;
  }
  if (log) mLog("sound: " + text, true);
}

std::shared_ptr<const PcmSound> AlsaSoundPlayer::sound_for(const std::filesystem::path& file) {
  const std::string key = file.string();
  {
    std::lock_guard lk(mu_);
    auto it = cache_.find(key);
    // The path is the key, so a file changed on disk keeps its old sound once it is cached.
    if (it != cache_.end()) return it->second;
  }
  auto s = std::make_shared<PcmSound>();
  std::string err;
  // Loading runs without the lock so that callers are not held up by the disk. A failure is not
  // cached, and the next play tries the file again.
  if (!load_pcm_sound(file, *s, &err)) {
    bool first;
    {
      std::lock_guard lk(mu_);
      first = files_reported_.insert(key).second;
    }
    note_error(&Stats::file_errors, err, first);
    return nullptr;
  }
  std::lock_guard lk(mu_);
  // After a successful load, a later failure of this file would be logged again.
  files_reported_.erase(key);
  cache_[key] = s;
  return s;
}

void AlsaSoundPlayer::play(const Request& r) {
  if (aborted(r.id)) return;
  const auto snd = sound_for(r.file);
  if (!snd || snd->frames() == 0) return;

  snd_pcm_t* pcm = nullptr;
  int e = snd_pcm_open(&pcm, device_.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
  if (e >= 0) {
    e = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, snd->channels, snd->rate,
                           1 /* resample */, 200000 /* us */);
    if (e < 0) {
      snd_pcm_close(pcm);
      pcm = nullptr;
    }
  }
  if (!pcm) {
    bool first;
    {
      std::lock_guard lk(mu_);
      first = !device_reported_;
      device_reported_ = true;
    }
    note_error(&Stats::device_errors,
               "no sound device \"" + device_ + "\" (" + snd_strerror(e) + "); sounds stay silent", first);
    return;
  }
  {
    std::lock_guard lk(mu_);
    ++stats_.started;
  }

  const std::size_t frames = snd->frames();
  // A piece is a twentieth of a second, 2205 frames at 44100 Hz, and at least 64 frames. Stops are
  // checked between pieces, so larger ones would make a stop slower.
  const snd_pcm_uframes_t chunk = std::max<snd_pcm_uframes_t>(64, snd->rate / 20);
  const auto t0 = Steady::now();
  uint64_t total = 0;  // frames written in this play
  std::size_t pos = 0;
  bool stopped = false, failed = false;

  // Devices that take samples faster than they play them (the null device) are held to
  // real time, so a play lasts as long as its sound everywhere.
  auto pace = [&](double lead_s) {
    for (;;) {
      // After 22050 frames at 44100 Hz and 0.2 s elapsed, this is 0.5 - 0.2 = 0.3 s. With a lead
      // of 0.25 s the excess is about 50 ms, slept in steps of at most 20 ms so that a stop is
      // noticed soon.
      const double ahead = double(total) / snd->rate - seconds_since(t0);
      if (ahead <= lead_s || aborted(r.id)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(int((ahead - lead_s) * 1000), 1, 20)));
    }
  };

  for (;;) {
    if (aborted(r.id)) {
      stopped = true;
      break;
    }
    if (pos >= frames) {
      {
        std::lock_guard lk(mu_);
        ++stats_.passes;
      }
      if (!r.loop) break;
      // Only the position starts over; total keeps growing, because pace compares it with the time
      // since the play began.
      pos = 0;
    }
    const snd_pcm_uframes_t n = std::min<snd_pcm_uframes_t>(chunk, frames - pos);
    snd_pcm_sframes_t w = snd_pcm_writei(pcm, snd->samples.data() + pos * snd->channels, n);
    if (w < 0) {
      // Recovery readies the device again after an underrun or a suspend. pos has not moved, so
      // the same piece is then written once more.
      w = snd_pcm_recover(pcm, int(w), 1);
      if (w < 0) {
        note_error(&Stats::write_errors, std::string("sound device write failed: ") + snd_strerror(int(w)), true);
        failed = true;
        break;
      }
      continue;
    }
    // A write may take fewer frames than offered; the next round goes on from there.
    pos += std::size_t(w);
    total += uint64_t(w);
    {
      std::lock_guard lk(mu_);
      stats_.frames_written += uint64_t(w);
    }
    pace(0.25);
  }

  if (!stopped && !failed) {
    // Let the last samples play out (abandoned at once on a stop).
    const double duration = double(total) / snd->rate;
    while (!aborted(r.id)) {
      snd_pcm_sframes_t delay = 0;
      const bool queued = snd_pcm_delay(pcm, &delay) >= 0 && delay > 0;
      const double elapsed = seconds_since(t0);
      // The play ends when the device's queue is empty and the sound's full time has passed. The 2
      // extra seconds bound the wait for a device that keeps reporting queued samples.
      if ((!queued && elapsed >= duration) || elapsed > duration + 2.0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (aborted(r.id)) stopped = true;
  }
  // Dropping discards the samples still queued, so a stopped sound falls silent at once.
  if (stopped) snd_pcm_drop(pcm);
  snd_pcm_close(pcm);
  std::lock_guard lk(mu_);
  // A play that failed is counted in neither; note_error has already recorded it as a write error.
  if (stopped)
    ++stats_.stopped;
  else if (!failed)
    ++stats_.finished;
}

}  // namespace plat
