// The cost of a spectrum readout per curve update at 32768 points, against the cost of the
// update itself (taking one engine result into the average and turning the average into dB):
// "ADC Metrics" and "Peak" run once for each update of their curve.
//
// The engine's result memory is filled once, as the fabric would leave it, on a virtual board of
// the bench's own; no fabric runs.

#include "bench/fake_fft_board.h"
#include "data/fft_engine.h"
#include "data/fft_scheduler.h"
#include "data/fft_run_copy.h"
#include "data/freq2_data.h"
#include "data/spectrum_metrics.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

namespace {

constexpr int32_t F = 32768;
constexpr int SOURCE = 0;

struct board_for_bench
{
  fake_fft_board board{F};
  std::unique_ptr<freq2_data<float>> curve;

  board_for_bench()
  {
    // One result: a -1 dBFS tone with its second harmonic on a noise floor.
    const fft_result_layout& layout = board.layout;
    volatile int32_t* memory = board.results;
    std::mt19937 random(1);
    std::normal_distribution<double> noise(0, 40);
    for (int32_t b = 0; b < F; b++)
    {
      double re = noise(random), im = noise(random);
      if (b >= 19995 && b <= 20005)
        re += 3.2e6 * std::pow(0.5, std::abs(b - 20000));
      memory[layout.real_index(0, b)] = (int32_t)re;
      memory[layout.imag_index(0, b)] = (int32_t)im;
      memory[layout.real_index(1, b)] = (int32_t)re;
      memory[layout.imag_index(1, b)] = (int32_t)im;
    }
    curve = std::make_unique<freq2_data<float>>(F, 4, SOURCE, 1, 1.0);
  }
  ~board_for_bench() { curve.reset(); }
};

board_for_bench& board()
{
  static board_for_bench b;
  return b;
}

void take_one_update(freq2_data<float>& c)
{
  fft_runs_started++;
  selected_first = SOURCE;
  selected_second = SOURCE + 1;
  c.acquire();
  c.process();
}

spectrum_layout layout_of(freq2_data<float>& c)
{
  return {c.power, F, true, -SPECTRUM_OFFSET_DB, 4915.2e6 / (2.0 * F)};
}

void BM_CurveUpdate(benchmark::State& state)
{
  freq2_data<float>& c = *board().curve;
  for (auto _ : state)
    take_one_update(c);
}

void BM_AdcMetrics(benchmark::State& state)
{
  freq2_data<float>& c = *board().curve;
  take_one_update(c);
  for (auto _ : state)
  {
    spectrum_metrics m = measure_spectrum(layout_of(c));
    benchmark::DoNotOptimize(m);
  }
}

void BM_Peak(benchmark::State& state)
{
  freq2_data<float>& c = *board().curve;
  take_one_update(c);
  for (auto _ : state)
  {
    spectrum_component p = spectrum_peak(layout_of(c));
    benchmark::DoNotOptimize(p);
  }
}

}  // namespace

BENCHMARK(BM_CurveUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AdcMetrics)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Peak)->Unit(benchmark::kMicrosecond);
