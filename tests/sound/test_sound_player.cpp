// The ALSA player plays the station's two sounds through the real ALSA path on the
// null device: the norma sound once, the alarm sound looped until stopped; the rules
// between the two; and a machine without the named device or file stays silent and
// says so once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "mlog.h"
#include "sound/sound_player.h"

using plat::AlsaSoundPlayer;

namespace {

const std::filesystem::path kSys = std::filesystem::path(OW_STAGE_DIR) / "sys";
const std::filesystem::path kAlarm = kSys / "alarm.wav";
const std::filesystem::path kNorma = kSys / "norma.wav";

template <class Pred>
bool wait_for(Pred pred, int timeout_ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return pred();
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

void expect_no_errors(const AlsaSoundPlayer::Stats& s) {
  EXPECT_EQ(s.device_errors, 0u) << s.last_error;
  EXPECT_EQ(s.write_errors, 0u) << s.last_error;
  EXPECT_EQ(s.file_errors, 0u) << s.last_error;
}

}  // namespace

TEST(SoundFiles, StationSoundsAreShortPcmFiles) {
  for (const auto& [file, min_s, max_s] :
       {std::tuple{kAlarm, 0.5, 3.0}, std::tuple{kNorma, 0.2, 2.0}}) {
    plat::PcmSound s;
    std::string err;
    ASSERT_TRUE(plat::load_pcm_sound(file, s, &err)) << err;
    EXPECT_EQ(s.channels, 1u);
    const double seconds = double(s.frames()) / s.rate;
    EXPECT_GE(seconds, min_s) << file;
    EXPECT_LE(seconds, max_s) << file;
  }
  plat::PcmSound s;
  std::string err;
  EXPECT_FALSE(plat::load_pcm_sound(kSys / "no-such.wav", s, &err));
  EXPECT_NE(err.find("no-such.wav"), std::string::npos);
}

TEST(SoundDevice, EnvironmentNamesTheDevice) {
  ::unsetenv(plat::SOUND_DEVICE_ENV);
  EXPECT_EQ(plat::sound_device_name(), "default");
  ::setenv(plat::SOUND_DEVICE_ENV, "", 1);
  EXPECT_EQ(plat::sound_device_name(), "default");
  ::setenv(plat::SOUND_DEVICE_ENV, "null", 1);
  EXPECT_EQ(plat::sound_device_name(), "null");
  AlsaSoundPlayer p;
  EXPECT_EQ(p.device(), "null");
  ::unsetenv(plat::SOUND_DEVICE_ENV);
}

TEST(NullDevice, NormaPlaysOnceToItsEnd) {
  AlsaSoundPlayer p("null");
  plat::PcmSound norma;
  ASSERT_TRUE(plat::load_pcm_sound(kNorma, norma));
  p.PlayOnce(kNorma);
  EXPECT_TRUE(p.Playing());
  p.StopLoop();  // a sound played once is not a loop: it plays on
  ASSERT_TRUE(p.WaitIdle(5000));
  const auto s = p.stats();
  expect_no_errors(s);
  EXPECT_EQ(s.started, 1u);
  EXPECT_EQ(s.finished, 1u);
  EXPECT_EQ(s.stopped, 0u);
  EXPECT_EQ(s.passes, 1u);
  EXPECT_EQ(s.frames_written, norma.frames());
}

TEST(NullDevice, AlarmLoopsUntilStoppedAndIsNotInterrupted) {
  AlsaSoundPlayer p("null");
  plat::PcmSound alarm;
  ASSERT_TRUE(plat::load_pcm_sound(kAlarm, alarm));
  p.PlayLoop(kAlarm);
  ASSERT_TRUE(wait_for([&] { return p.stats().passes >= 2; }, 10000)) << "the alarm sound did not loop";
  EXPECT_TRUE(p.Playing());

  // Asking again (every tick does) neither restarts it nor starts another sound.
  p.PlayLoop(kAlarm);
  p.PlayLoop(kNorma);
  EXPECT_EQ(p.stats().started, 1u);

  p.StopLoop();
  ASSERT_TRUE(p.WaitIdle(3000));
  const auto s = p.stats();
  expect_no_errors(s);
  EXPECT_EQ(s.started, 1u);
  EXPECT_EQ(s.stopped, 1u);
  EXPECT_EQ(s.finished, 0u);
  EXPECT_GE(s.frames_written, 2 * alarm.frames());
  EXPECT_FALSE(p.Playing());
}

TEST(NullDevice, NormaCutsTheAlarmLoopAndTheLoopWaitsForIt) {
  AlsaSoundPlayer p("null");
  p.PlayLoop(kAlarm);
  ASSERT_TRUE(wait_for([&] { return p.stats().frames_written > 0; }));
  p.PlayOnce(kNorma);
  // While the norma sound plays the alarm loop is not started again.
  p.PlayLoop(kAlarm);
  ASSERT_TRUE(p.WaitIdle(5000));
  auto s = p.stats();
  expect_no_errors(s);
  EXPECT_EQ(s.started, 2u);
  EXPECT_EQ(s.stopped, 1u);   // the loop
  EXPECT_EQ(s.finished, 1u);  // the norma sound

  p.PlayOnce(kNorma);
  ASSERT_TRUE(wait_for([&] { return p.stats().started == 3; }));
  p.StopAll();
  ASSERT_TRUE(p.WaitIdle(3000));
  s = p.stats();
  EXPECT_EQ(s.stopped, 2u);
  EXPECT_EQ(s.finished, 1u);
}

TEST(NullDevice, MissingDeviceOrFileStaysSilentAndSaysSoOnce) {
  (void)mlog_take_pending();
  {
    AlsaSoundPlayer p("owlwatch_no_such_device");
    for (int i = 0; i < 3; ++i) {
      p.PlayLoop(kAlarm);
      ASSERT_TRUE(p.WaitIdle(3000));
    }
    const auto s = p.stats();
    EXPECT_EQ(s.device_errors, 3u);
    EXPECT_EQ(s.started, 0u);
    EXPECT_FALSE(p.Playing());
  }
  {
    AlsaSoundPlayer p("null");
    for (int i = 0; i < 2; ++i) {
      p.PlayOnce(kSys / "missing.wav");
      ASSERT_TRUE(p.WaitIdle(3000));
    }
    EXPECT_EQ(p.stats().file_errors, 2u);
    // the player still plays what it can
    p.PlayOnce(kNorma);
    ASSERT_TRUE(p.WaitIdle(5000));
    EXPECT_EQ(p.stats().finished, 1u);
  }
  const std::string log = mlog_take_pending();
  EXPECT_EQ(count_of(log, "no sound device"), 1u) << log;
  EXPECT_EQ(count_of(log, "missing.wav"), 1u) << log;
}

TEST(NullDevice, DestroyedWhilePlaying) {
  auto p = std::make_unique<AlsaSoundPlayer>("null");
  p->PlayLoop(kAlarm);
  ASSERT_TRUE(wait_for([&] { return p->stats().frames_written > 0; }));
  p.reset();  // returns promptly, no thread left behind
  SUCCEED();
}
