// Spectrum curves against a reference copy of the processing as it was before the result memory
// was copied once per run and the dB conversion moved behind the column extremes: every value to
// the last bit, and every drawn column, for a table of signals, averaging choices and bands.

#include "data/averaging.h"
#include "data/fft_run_copy.h"
#include "data/fft_scheduler.h"
#include "data/freq2_data.h"
#include "data/graph_types.h"
#include "tests/data/board_fixture.h"
#include "tests/data/fake_fft_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int32_t F = 4096;

// The landed processing, kept here as it was: results read in place, dB per point.
struct reference_spectrum
{
  int32_t n, averaging, type;
  float y_scale;
  double coefficient;
  std::vector<double> power, history;
  std::vector<float> values;
  int32_t history_index = 0, history_updates = 0, update_count = 0;
  bool settled = false;

  reference_spectrum(int32_t n, int32_t averaging, int32_t type, double y_scale)
      : n(n),
        averaging(averaging),
        type(type),
        y_scale((float)y_scale),
        coefficient(averaging_coefficient(averaging)),
        power(n, 1e-7),
        history(averaging == 6 ? 10 * (size_t)n : 0, 1e-7),
        values(n, 0)
  {}

  void reset()
  {
    std::fill(power.begin(), power.end(), 1e-7);
    std::fill(history.begin(), history.end(), 1e-7);
    history_index = history_updates = update_count = 0;
    settled = false;
  }

  void acquire(const fake_fft_engine& e, int channel)
  {
    const bool brief = averaging == 6, infinite = averaging == 7;
    update_count++;
    if (brief && ++history_updates > 4)
    {
      history_updates = 0;
      history_index = (history_index + 1) % 10;
      std::fill(history.begin() + (size_t)history_index * n,
                history.begin() + (size_t)(history_index + 1) * n, 1e-7);
    }
    const double w =
        infinite || brief ? 0 : startup_weight(0.96, update_count, coefficient, &settled);
    for (int32_t i = 0; i < n; i++)
    {
      const int32_t b = spectrum_bin(i, n, type == GRAPH_BAND1);
      const double re = e.memory[e.layout.real_index(channel, b)];
      const double im = e.memory[e.layout.imag_index(channel, b)];
      const double m = re * re + im * im;
      if (brief)
      {
        double& slot = history[(size_t)history_index * n + i];
        slot = std::max(slot, m);
        double held = m;
        for (int k = 0; k < 10; k++)
          held = std::max(held, history[(size_t)k * n + i]);
        power[i] = held;
      }
      else if (infinite)
        power[i] = std::max(power[i], m);
      else
        power[i] += w * (m + 1e-7 - power[i]);
    }
  }

  void process()
  {
    const double s = y_scale;
    for (int32_t i = 0; i < n; i++)
      values[i] = (float)((10 * std::log10(s * power[i]) - 131.1) / s + spectral_gain_db);
  }

  // The drawing code's columns over the values.
  std::vector<float> columns(int64_t first, int64_t last, int64_t step) const
  {
    std::vector<float> pairs;
    for (int64_t i = first; i <= last; i += step)
    {
      const int64_t end = std::min(i + step - 1, last);
      float mn = NAN, mx = NAN;
      for (int64_t j = i; j <= end; j++)
      {
        const float x = values[j];
        if (!(mn <= x))
          mn = x;
        if (!(mx >= x))
          mx = x;
      }
      pairs.push_back(mn);
      pairs.push_back(mx);
    }
    return pairs;
  }
};

enum class signal
{
  noise,         // independent re, im in every bin, some bins empty
  between_bins,  // tones between bins with their leakage skirts over a low noise floor
  full_scale,    // words at the ends of their range
  stepping,      // a level that jumps run to run, so averages and holds move
};

struct reference_case
{
  const char* name;
  signal kind;
  int32_t type;  // band 1 or band 2
  int32_t averagings[3];
  double y_scale;
  int runs;
  int32_t per_row;
};

const reference_case CASES[] = {
    {"noise_band1", signal::noise, GRAPH_BAND1, {0, 4, 7}, 1.0, 6, 6},
    {"tones_between_bins_band1", signal::between_bins, GRAPH_BAND1, {4, 2, 6}, 1.0, 8, 8},
    {"tones_band2_mirror", signal::between_bins, GRAPH_BAND2, {4, 0, 7}, 1.0, 6, 8},
    {"huge_averaging_settles", signal::stepping, GRAPH_BAND1, {4, 5, 3}, 1.0, 130, 8},
    {"brief_peak_hold_blocks", signal::stepping, GRAPH_BAND2, {6, 6, 1}, 1.0, 60, 6},
    {"full_scale_words_unit_scale", signal::full_scale, GRAPH_BAND1, {0, 7, 4}, 1.265625, 4, 8},
    {"noise_band2_unit_scale", signal::noise, GRAPH_BAND2, {1, 6, 4}, 0.5, 12, 6},
};

class SpectrumReference : public data_board, public testing::WithParamInterface<reference_case>
{
 protected:
  std::unique_ptr<fake_fft_engine> engine;
  std::mt19937 random{12345};

  void SetUp() override
  {
    data_board::SetUp();
    engine = std::make_unique<fake_fft_engine>(F, GetParam().per_row);
    graphs_running = true;
    spectral_gain_db = 0.75;
  }

  void fill(int channel, signal kind, int run)
  {
    std::normal_distribution<double> gauss(0, 3000);
    for (int32_t b = 0; b < F; b++)
    {
      double re = 0, im = 0;
      switch (kind)
      {
        case signal::noise:
          if (random() % 17 != 0)
            re = gauss(random) * 100, im = gauss(random) * 100;
          break;
        case signal::between_bins:
          for (double centre : {100.37, 1234.5, 3000.91})
          {
            const double d = b - centre;
            const double a = 1e9 / (1 + d * d * d * d);
            re += a * std::cos(0.7 * d + run), im += a * std::sin(0.7 * d + run);
          }
          re += gauss(random), im += gauss(random);
          break;
        case signal::full_scale:
          re = b % 3 == 0 ? 2147483647.0 : b % 3 == 1 ? -2147483648.0 : 0;
          im = b % 5 == 0 ? -2147483648.0 : b % 7;
          break;
        case signal::stepping:
          re = (run % 7 == 3 ? 50000 : 1000) * (1 + (b % 13)) + gauss(random);
          im = 0.5 * gauss(random);
          break;
      }
      engine->set(channel, b, (int32_t)std::clamp(re, -2147483648.0, 2147483647.0),
                  (int32_t)std::clamp(im, -2147483648.0, 2147483647.0));
    }
  }
};

// Three curves of one source on channel A (one graph each, as graphs of the same ADCs share
// sources) and one of another source on channel B, processed run after run; one curve restarts
// its average half-way and the gain changes between runs.
TEST_P(SpectrumReference, ValuesAndColumnsAreThoseOfTheLandedProcessing)
{
  const reference_case& c = GetParam();
  std::vector<std::unique_ptr<freq2_data<float>>> curves;
  std::vector<std::unique_ptr<reference_spectrum>> references;
  const int32_t sources[4] = {0, 0, 0, 1};
  const int32_t averagings[4] = {c.averagings[0], c.averagings[1], c.averagings[2],
                                 c.averagings[0]};
  for (int k = 0; k < 4; k++)
  {
    curves.push_back(
        std::make_unique<freq2_data<float>>(F, averagings[k], sources[k], c.type, c.y_scale));
    references.push_back(std::make_unique<reference_spectrum>(F, averagings[k], c.type, c.y_scale));
  }
  struct range
  {
    int64_t first, last, step;
  };
  const range ranges[] = {{0, F - 1, 4},
                          {0, F - 1, 1},
                          {100, 1999, 2},
                          {2, 40, 16},
                          {4094, 4095, 8},
                          // Last, so the runs take its columns as they average: points outside them
                          // on both sides, a short last column.
                          {6, F - 3, 32}};
  for (int run = 1; run <= c.runs; run++)
  {
    SCOPED_TRACE(run);
    fill(0, c.kind, run);
    fill(1, signal::noise, run);
    if (run == c.runs / 2)
    {
      curves[1]->reset();
      references[1]->reset();
    }
    if (run % 5 == 0)
      spectral_gain_db += 0.125;
    fft_runs_started++;
    selected_first = 0;
    selected_second = 1;
    for (int k = 0; k < 4; k++)
    {
      curves[k]->acquire();
      references[k]->acquire(*engine, sources[k] == 1 ? 1 : 0);
      curves[k]->process();
      references[k]->process();
    }
    // Exports and drawing may come after the gain changed: they show what process saw.
    spectral_gain_db += 1.0;
    for (int k = 0; k < 4; k++)
    {
      SCOPED_TRACE(k);
      ASSERT_EQ(curves[k]->update_count, references[k]->update_count);
      for (int32_t i = 0; i < F; i++)
        ASSERT_EQ(curves[k]->power[i], references[k]->power[i]) << i;
      // Each range twice, the second time from the columns the curve kept; first the range the
      // last run ended with, so columns kept from an earlier result would show.
      std::vector<range> asked = {ranges[std::size(ranges) - 1]};
      for (const range& r : ranges)
        asked.insert(asked.end(), {r, r});
      for (const range& r : asked)
      {
        std::vector<float> want = references[k]->columns(r.first, r.last, r.step);
        std::vector<float> got(want.size() + 2, -1.0f);
        ASSERT_TRUE(curves[k]->column_extremes(r.first, r.last, r.step, got.data()));
        ASSERT_EQ(memcmp(got.data(), want.data(), want.size() * sizeof(float)), 0)
            << r.first << " " << r.last << " " << r.step;
        EXPECT_EQ(got[want.size()], -1.0f);  // nothing written past the columns
      }
      for (int32_t i = 0; i < F; i++)
      {
        float got = curves[k]->value(i), want = references[k]->values[i];
        ASSERT_EQ(memcmp(&got, &want, sizeof got), 0) << i << " " << got << " " << want;
      }
    }
    spectral_gain_db -= 1.0;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SpectrumReference, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<reference_case>& i) {
                           return std::string(i.param.name);
                         });

}  // namespace
