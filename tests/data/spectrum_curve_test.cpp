#include "data/averaging.h"
#include "data/fft_run_copy.h"
#include "data/fft_scheduler.h"
#include "data/freq2_data.h"
#include "platform/device_memory.h"
#include "tests/data/board_fixture.h"
#include "tests/data/fake_fft_engine.h"

#include <cmath>
#include <memory>

namespace {

constexpr int32_t F = 4096;

class SpectrumCurve : public data_board
{
 protected:
  std::unique_ptr<fake_fft_engine> engine;

  void SetUp() override
  {
    data_board::SetUp();
    engine = std::make_unique<fake_fft_engine>(F);
    graphs_running = true;
    spectral_gain_db = 0;
  }

  // Delivers one engine run with the source on channel A: every bin has this magnitude.
  static void deliver(freq2_data<float>& curve)
  {
    fft_runs_started++;  // what the scheduler counts when it starts the engine
    selected_first = curve.source_number;
    selected_second = curve.source_number + 1;
    curve.acquire();
  }

  void fill(int channel, int32_t re)
  {
    for (int32_t b = 0; b < F; b++)
      engine->set(channel, b, re, 0);
  }
};

}  // namespace

TEST_F(SpectrumCurve, ResultLayoutOfUnevenRows)
{
  // P = 6 bins per row in rows of 2 x 8 words; channel B after 2 x 1024 x 8 words.
  EXPECT_EQ(engine->layout.row_stride, 8);
  EXPECT_EQ(engine->layout.block_words, 2 * 1024 * 8);
  EXPECT_EQ(engine->layout.real_index(0, 7), 16 + 1);
  EXPECT_EQ(engine->layout.imag_index(1, 13), 2 * 1024 * 8 + 2 * 16 + 1 + 8);
}

TEST_F(SpectrumCurve, PowerInDecibelsAndTheBandOrder)
{
  for (int32_t b = 0; b < F; b++)
    engine->set(0, b, 1000 * (b + 1), 0);
  struct
  {
    int32_t type;
    int32_t point;
    int32_t bin;
  } cases[] = {{1, 0, 1},     {1, 1, 1},     {1, 700, 700},
               {5, 0, F - 1}, {5, 1, F - 1}, {5, 700, F - 700}};
  for (const auto& c : cases)
  {
    freq2_data<float> curve(F, 0, 2, c.type, 1.0);
    deliver(curve);
    curve.process();
    const double amplitude = 1000.0 * (c.bin + 1);
    EXPECT_NEAR(curve.values[c.point], 10 * std::log10(amplitude * amplitude) - 131.1, 1e-3)
        << c.type << " " << c.point;
  }
}

TEST_F(SpectrumCurve, UnitScaleAndGainAdjustment)
{
  fill(0, 1 << 20);
  spectral_gain_db = 1.5;
  freq2_data<float> curve(F, 0, 0, 1, 1.265625);
  deliver(curve);
  curve.process();
  // The graph multiplies by the unit's factor: s x value = 10 log10(s p) - 131.1 + s x gain.
  const double s = 1.265625;
  EXPECT_NEAR(curve.values[10] * s, 10 * std::log10(s * std::pow(2.0, 40)) - 131.1 + s * 1.5, 1e-3);
  double lo, hi;
  curve.get_y_range(&lo, &hi);
  EXPECT_NEAR(lo * s, -110, 1e-4);
  EXPECT_NEAR(hi * s, -10, 1e-4);
}

TEST_F(SpectrumCurve, ReadsTheChannelItsSourceIsOn)
{
  fill(0, 100);
  fill(1, 100000);
  freq2_data<float> curve(F, 0, 3, 1, 1.0);
  fft_runs_started++;
  selected_first = 2;
  selected_second = 3;
  curve.acquire();
  curve.process();
  EXPECT_NEAR(curve.values[5], 100.0 - 131.1, 1e-3);

  // Not delivered: it asks for its source and keeps its values.
  selected_first = 0;
  selected_second = 1;
  single_requested[3] = false;
  curve.acquire();
  EXPECT_TRUE(single_requested[3]);
  EXPECT_EQ(curve.update_count, 1);
}

// The result memory is read once per run and channel, in 64-bit loads, for every curve of
// either band; channel B holding only the filler of a single request is neither taken nor read.
TEST_F(SpectrumCurve, EachChannelIsReadOncePerRunAndOnlyWhenWanted)
{
  // 6 bins per row leave unused slots (read row by row); 8 fill them (one stretch).
  for (int32_t per_row : {6, 8})
  {
    engine = std::make_unique<fake_fft_engine>(F, per_row);
    for (int32_t b = 0; b < F; b++)
    {
      engine->set(0, b, 1000 * (b + 1), -b);
      engine->set(1, b, 7, 3 * b);
    }
    freq2_data<float> band1(F, 0, 2, 1, 1.0), band2(F, 0, 2, 5, 1.0), other(F, 0, 2, 1, 1.0);
    freq2_data<float> filler(F, 0, 3, 1, 1.0);
    fft_runs_started++;
    selected_first = 2;
    selected_second = 3;
    selected_second_wanted = false;
    single_requested[3] = false;
    const device_bus_counts before = device_bus_counted();
    for (freq2_data<float>* c : {&band1, &band2, &other, &filler})
      c->acquire();
    const device_bus_counts after = device_bus_counted();
    // Bins 0 ... F - 1 of one channel: 2F words in pairs.
    EXPECT_EQ(after.reads[2] - before.reads[2], (uint64_t)F) << per_row;
    EXPECT_EQ(filler.update_count, 0);
    EXPECT_TRUE(single_requested[3]);
    for (freq2_data<float>* c : {&band1, &band2, &other})
    {
      EXPECT_EQ(c->update_count, 1);
      c->process();
    }
    const struct
    {
      freq2_data<float>* curve;
      int32_t point, bin;
    } cases[] = {{&band1, 0, 1},     {&band1, 9, 9},     {&other, F - 1, F - 1},
                 {&band2, 0, F - 1}, {&band2, 1, F - 1}, {&band2, 9, F - 9}};
    for (const auto& c : cases)
    {
      const double re = 1000.0 * (c.bin + 1), im = -c.bin;
      EXPECT_NEAR(c.curve->values[c.point], 10 * std::log10(re * re + im * im) - 131.1, 1e-3)
          << per_row << " " << c.point;
    }

    // Asked for, channel B is taken: read once more, for this run.
    selected_second_wanted = true;
    filler.acquire();
    filler.process();
    EXPECT_EQ(filler.update_count, 1);
    EXPECT_EQ(device_bus_counted().reads[2] - after.reads[2], (uint64_t)F) << per_row;
    EXPECT_NEAR(filler.values[9], 10 * std::log10(49.0 + 27 * 27) - 131.1, 1e-3) << per_row;
  }
}

// A run still computing leaves the memory of an earlier run: the curve waits for a later pass.
// So does a start the virtual fabric has not taken yet (its word still 1), whose status still
// tells of the run before.
TEST_F(SpectrumCurve, AnIncompleteRunIsLeftForALaterPass)
{
  fill(0, 1000);
  freq2_data<float> curve(F, 0, 0, 1, 1.0);
  const uint32_t not_ready[][2] = {{0, 0}, {FFT_STATUS_COMPLETE, 1}};  // status, control word
  for (const auto& [status, control] : not_ready)
  {
    engine->regs[FFT_STATUS_WORD] = status;
    engine->regs[FFT_CONTROL_WORD] = control;
    results_consumed = false;
    single_requested[0] = false;
    deliver(curve);
    EXPECT_EQ(curve.update_count, 0) << status;
    EXPECT_TRUE(single_requested[0]);
    EXPECT_FALSE(results_consumed);
  }
  engine->regs[FFT_STATUS_WORD] = FFT_STATUS_COMPLETE;
  engine->regs[FFT_CONTROL_WORD] = 0;
  deliver(curve);
  EXPECT_EQ(curve.update_count, 1);
  EXPECT_TRUE(results_consumed);
}

TEST_F(SpectrumCurve, NothingWhileGraphsAreStopped)
{
  fill(0, 1000);
  freq2_data<float> curve(F, 0, 0, 1, 1.0);
  graphs_running = false;
  deliver(curve);
  EXPECT_EQ(curve.update_count, 0);
  EXPECT_FALSE(curve.new_data);
}

struct settle_case
{
  int32_t choice;
  int32_t settles_at;  // the first update whose start-up weight 0.96^k reaches the coefficient
  double coefficient;
};

const settle_case SETTLE_CASES[] = {{0, 1, 1.0},  {1, 3, 0.9},    {2, 17, 0.5},
                                    {3, 57, 0.1}, {4, 113, 0.01}, {5, 170, 0.001}};

class SpectrumAveraging : public SpectrumCurve, public testing::WithParamInterface<settle_case>
{};

TEST_P(SpectrumAveraging, StartsFastThenSettlesOnTheCoefficient)
{
  const settle_case& c = GetParam();
  freq2_data<float> curve(F, c.choice, 0, 1, 1.0);
  EXPECT_EQ(curve.coefficient, c.coefficient);
  double expected = 1e-7;
  for (int32_t k = 1; k <= c.settles_at + 2; k++)
  {
    // Alternating powers make every weight visible in the average.
    const int32_t re = k % 2 ? 3000 : 1000;
    fill(0, re);
    deliver(curve);
    const double w = k < c.settles_at ? std::pow(0.96, k) : c.coefficient;
    expected += w * ((double)re * re + 1e-7 - expected);
    ASSERT_NEAR(curve.power[20], expected, expected * 1e-9) << k;
    ASSERT_EQ(curve.settled, k >= c.settles_at) << k;
  }
  // A reset starts the fast phase again.
  curve.reset();
  EXPECT_FALSE(curve.settled);
  EXPECT_EQ(curve.power[20], 1e-7);
  EXPECT_EQ(selected_first, -1);
}

INSTANTIATE_TEST_SUITE_P(Choices, SpectrumAveraging, testing::ValuesIn(SETTLE_CASES));

struct peak_case
{
  int32_t peak_update;
  int32_t last_update_showing_it;
};

// Ten blocks of five updates: a peak stays 46 to 50 updates, counting the one that saw it.
const peak_case PEAK_CASES[] = {{1, 49}, {4, 49}, {5, 54}, {9, 54}, {12, 59}};

class BriefPeakHold : public SpectrumCurve, public testing::WithParamInterface<peak_case>
{};

TEST_P(BriefPeakHold, PeakStaysItsTime)
{
  const peak_case& c = GetParam();
  freq2_data<float> curve(F, 6, 0, 1, 1.0);
  for (int32_t k = 1; k <= c.last_update_showing_it + 1; k++)
  {
    fill(0, k == c.peak_update ? 50000 : 1000);
    deliver(curve);
    const bool shown = k >= c.peak_update && k <= c.last_update_showing_it;
    ASSERT_EQ(curve.power[7], shown ? 50000.0 * 50000 : 1000.0 * 1000) << k;
  }
  const int32_t span = c.last_update_showing_it - c.peak_update + 1;
  EXPECT_GE(span, 46);
  EXPECT_LE(span, 50);
}

INSTANTIATE_TEST_SUITE_P(Updates, BriefPeakHold, testing::ValuesIn(PEAK_CASES));

TEST_F(SpectrumCurve, InfinitePeakHoldKeepsTheMaximumUntilReset)
{
  freq2_data<float> curve(F, 7, 0, 1, 1.0);
  for (int32_t re : {1000, 7000, 2000, 3000})
  {
    fill(0, re);
    deliver(curve);
  }
  EXPECT_EQ(curve.power[100], 7000.0 * 7000);
  curve.reset();
  fill(0, 2000);
  deliver(curve);
  EXPECT_EQ(curve.power[100], 2000.0 * 2000);
}
