#include "board/lmx2594.h"
#include "tools/clock_config/clock_check.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <memory>

namespace {

const double F_OSC = 512e6;

// One synthesizer for one rate, as a configuring run and the check mode do it.
void single_search(benchmark::State& state, double mhz)
{
  auto s = std::make_unique<LMX2594>(nullptr);
  int one[1] = {1};
  for (auto _ : state)
    benchmark::DoNotOptimize(s->set_parameters_for_frequency(1, one, false, F_OSC, mhz * 1e6));
}
BENCHMARK_CAPTURE(single_search, exact_4915_2_MHz, 4915.2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(single_search, exact_1000_MHz, 1000.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(single_search, inexact_7500_001_MHz, 7500.001)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(single_search, inexact_3333_3333_MHz, 3333.3333)->Unit(benchmark::kMicrosecond);

// The same with printing on, which always scans every N (what a configuring run does); its report
// goes to /dev/null here.
void single_search_full_scan(benchmark::State& state, double mhz)
{
  auto s = std::make_unique<LMX2594>(nullptr);
  int one[1] = {1};
  fflush(stdout);
  int saved = dup(1);
  int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  for (auto _ : state)
    benchmark::DoNotOptimize(s->set_parameters_for_frequency(1, one, true, F_OSC, mhz * 1e6));
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  close(null);
}
BENCHMARK_CAPTURE(single_search_full_scan, inexact_3333_3333_MHz, 3333.3333)
    ->Unit(benchmark::kMicrosecond);

// Common base for both converters: what QevApp waits for when the user types a rate.
void synchronous_search(benchmark::State& state, double base_mhz, int adc_multiple,
                        int dac_multiple)
{
  auto s = std::make_unique<LMX2594>(nullptr);
  int multiples[2] = {adc_multiple, dac_multiple};
  for (auto _ : state)
    benchmark::DoNotOptimize(
        s->set_parameters_for_frequency(2, multiples, false, F_OSC, base_mhz * 1e6));
}
BENCHMARK_CAPTURE(synchronous_search, base_1228_8_MHz_x4_x2, 1228.8, 4, 2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(synchronous_search, base_1000_MHz_x3_x7, 1000.0, 3, 7)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(synchronous_search, base_1234_567_MHz_x4_x3, 1234.567, 4, 3)
    ->Unit(benchmark::kMillisecond);

// Every check request from 100 to 15000 MHz in steps of 0.1 MHz (the same rate for ADC and DAC).
// Counters: rates that get 0 (unreachable) and the worst error of the others.
void check_sweep(benchmark::State& state)
{
  for (auto _ : state)
  {
    int unreachable = 0;
    double worst_hz = 0, worst_at_mhz = 0;
    for (int tenths = 1000; tenths <= 150000; tenths++)
    {
      double mhz = tenths / 10.0;
      clock_request r = {true, false, mhz, mhz, mhz, 1, 1};
      double adc, dac;
      check_clock_request(r, &adc, &dac);
      if (adc == 0)
      {
        unreachable++;
        continue;
      }
      double error = std::fabs(adc - mhz) * 1e6;
      if (error > worst_hz)
        worst_hz = error, worst_at_mhz = mhz;
    }
    state.counters["rates"] = 149001;
    state.counters["unreachable"] = unreachable;
    state.counters["worst_error_Hz"] = worst_hz;
    state.counters["worst_at_MHz"] = worst_at_mhz;
  }
}
BENCHMARK(check_sweep)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
