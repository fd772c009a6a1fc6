// The beep sounds and the manager that feeds the playback device. The manager writes to ALSA's
// file plugin (over its null device), so every frame it sends can be read back.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/beep_manager.h"
#include "audio/beep_sounds.h"
#include "tests/app/temp_dir.h"

namespace {

struct beep_case
{
  double amplitude, frequency, duration_ms;
  int32_t frames;
};

TEST(beep_sound_test, frames_are_whole_periods_and_the_tone_fills_the_first_quarter)
{
  const beep_case cases[] = {
      {0.1, 400, 300, 16384},  // 14400 samples: four periods
      {0.5, 800, 100, 8192},   // 4800: two
      {0.2, 800, 85, 4096},    // 4080: one
      {0.1, 400, 0, 4096},     // at least one period
      {2.5, 50, 300, 16384},
  };
  for (const beep_case& c : cases)
  {
    SCOPED_TRACE(c.duration_ms);
    beep_sound s;
    make_beep(&s, c.amplitude, c.frequency, c.duration_ms);
    ASSERT_EQ(s.frames, c.frames);
    for (int32_t i = 0; i < s.frames; i++)
    {
      int32_t want = i < s.frames / 4
                         ? (int32_t)(c.amplitude *
                                     sin(2 * 3.141592653589793 * i * c.frequency / 48000) * 30000)
                         : 0;
      ASSERT_EQ(s.samples[2 * i], (int16_t)(uint16_t)(want & 0xFFFF)) << i;
      ASSERT_EQ(s.samples[2 * i + 1], s.samples[2 * i]) << i;
    }
  }
}

TEST(beep_sound_test, the_rejected_beep_wraps_past_sixteen_bits)
{
  beep_sound s;
  make_beep(&s, 2.5, 50, 300);
  // A quarter of the 50 Hz period: 2.5 × 30000 = 75000, whose low 16 bits are 9464.
  EXPECT_EQ(s.samples[2 * 240], 9464);
  EXPECT_EQ(s.samples[2 * 720], (int16_t)(uint16_t)(-75000 & 0xFFFF));
}

TEST(beep_sound_test, the_two_sets_differ_only_in_the_accepted_loudness)
{
  int16_t local_peak = 0, direct_peak = 0;
  for (int32_t i = 0; i < 4096; i++)
  {
    local_peak = std::max(local_peak, local_display_beeps.entry_accepted.samples[2 * i]);
    direct_peak = std::max(direct_peak, direct_beeps.entry_accepted.samples[2 * i]);
  }
  EXPECT_NEAR(local_peak, 6000, 2);
  EXPECT_NEAR(direct_peak, 15000, 2);
  for (const beep_set* set : {&local_display_beeps, &direct_beeps})
  {
    EXPECT_EQ(set->touch_recognized.frames, 16384);
    EXPECT_EQ(set->entry_rejected.samples[2 * 240], 9464);
  }
}

// The manager on a file of its own; the file holds every frame written once the manager is gone.
class recorded_manager : public testing::Test
{
 protected:
  temp_dir dir;
  std::string file = dir.path + "/out.raw";
  std::string device = "file:FILE=" + file + ",FORMAT=raw";

  std::vector<int16_t> recorded()
  {
    std::vector<int16_t> samples;
    FILE* f = fopen(file.c_str(), "rb");
    if (!f)
      return samples;
    int16_t buffer[4096];
    size_t n;
    while ((n = fread(buffer, sizeof buffer[0], 4096, f)) > 0)
      samples.insert(samples.end(), buffer, buffer + n);
    fclose(f);
    return samples;
  }

  // A beep starts with a sounding frame after at least a period of silence.
  static std::vector<size_t> beep_starts(const std::vector<int16_t>& samples)
  {
    std::vector<size_t> starts;
    size_t quiet = 4096;
    for (size_t i = 0; i + 1 < samples.size(); i += 2)
    {
      if (samples[i] == 0)
      {
        quiet++;
        continue;
      }
      if (quiet >= 4096)
        starts.push_back(i / 2);
      quiet = 0;
    }
    return starts;
  }
};

TEST_F(recorded_manager, sets_up_the_device_and_plays_silence_without_requests)
{
  testing::internal::CaptureStdout();
  {
    beep_manager m(device.c_str());
    usleep(300000);
    EXPECT_EQ(m.buffer_frames, 4096);
    EXPECT_EQ(m.periods, 2);
    EXPECT_EQ(m.period_frames, 2048);
  }
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Audio buffer length is 4096, evenly divided into 2 periods.\n"),
            std::string::npos)
      << out;
  std::vector<int16_t> samples = recorded();
  // Fed continuously at the audio clock's pace: about 300 ms of frames, give or take a buffer.
  EXPECT_GT(samples.size() / 2, 48000u * 150 / 1000);
  EXPECT_LT(samples.size() / 2, 48000u * 600 / 1000);
  EXPECT_TRUE(beep_starts(samples).empty());
}

TEST_F(recorded_manager, requests_while_a_beep_plays_are_dropped_and_later_ones_sound)
{
  beep_sound beep;
  make_beep(&beep, 2.5, 50, 300);
  testing::internal::CaptureStdout();
  {
    beep_manager m(device.c_str());
    usleep(100000);
    // Three rejected beeps within 100 ms give one.
    for (int k = 0; k < 3; k++)
    {
      m.play(&beep);
      usleep(40000);
    }
    for (int waited = 0; waited < 200 && m.beeps_played < 1; waited++)
      usleep(10000);
    usleep(100000);
    EXPECT_EQ(m.beeps_played, 1);
    EXPECT_EQ(m.request.load(), nullptr);
    // After it ended, a new request sounds again.
    m.play(&beep);
    for (int waited = 0; waited < 200 && m.beeps_played < 2; waited++)
      usleep(10000);
    EXPECT_EQ(m.beeps_played, 2);
  }
  testing::internal::GetCapturedStdout();
  std::vector<int16_t> samples = recorded();
  std::vector<size_t> starts = beep_starts(samples);
  ASSERT_EQ(starts.size(), 2u);
  // Each written whole, exactly as computed (the first frame of a sine is 0).
  for (size_t start : starts)
    for (int32_t i = 0; i < beep.frames; i++)
      ASSERT_EQ(samples[2 * (start - 1 + i)], beep.samples[2 * i]) << i;
}

// The program makes its manager at the first beep it plays: that beep, asked for while the
// device is still being set up, sounds.
TEST_F(recorded_manager, the_first_beep_asked_for_during_the_set_up_sounds)
{
  beep_sound beep;
  make_beep(&beep, 0.5, 800, 300);
  testing::internal::CaptureStdout();
  {
    beep_manager m(device.c_str());
    m.play(&beep);
    for (int waited = 0; waited < 200 && m.beeps_played < 1; waited++)
      usleep(10000);
    EXPECT_EQ(m.beeps_played, 1);
  }
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(beep_starts(recorded()).size(), 1u);
}

TEST_F(recorded_manager, a_missing_device_is_retried_every_100_ms_and_play_returns_at_once)
{
  beep_sound beep;
  make_beep(&beep, 0.1, 400, 300);
  setenv("HOME", "/home/someone", 1);
  testing::internal::CaptureStdout();
  {
    beep_manager m("hw:77,0");
    for (int k = 0; k < 10; k++)
      m.play(&beep);
    usleep(450000);
    EXPECT_EQ(m.pcm, nullptr);
  }
  std::string out = testing::internal::GetCapturedStdout();
  int lines = 0;
  for (size_t at = 0; (at = out.find("Audio open error: ", at)) != std::string::npos; at++)
    lines++;
  // One attempt at once, then one every 100 ms.
  EXPECT_GE(lines, 3) << out;
  EXPECT_LE(lines, 6) << out;
  EXPECT_STREQ(getenv("HOME"), "/home/someone");
}

TEST_F(recorded_manager, the_set_up_gives_home_back_or_leaves_it_unset)
{
  unsetenv("HOME");
  testing::internal::CaptureStdout();
  {
    beep_manager m(device.c_str());
    usleep(100000);
  }
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(getenv("HOME"), nullptr);
}

}  // namespace
