// Main-loop passes per second with one graph of four spectrum curves, against the fabric
// simulator at the program's default 32768 bins: each pass does what the loop does while graphs
// run (trigger capture, the graph's tick taking and processing results, the FFT scheduler step,
// the 400 us pause); the display work is left out. Also the same passes without the trigger
// capture's 4 ms wait, and the program's own CPU per pass.

#include "core/app_config.h"
#include "core/app_state.h"
#include "app/trigger_detection.h"
#include "data/fft_scheduler.h"
#include "data/freq2_data.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int32_t F = 32768;

// A board directory and its fabric for the whole run; stopped and removed at exit.
struct fabric_for_bench
{
  std::string dir;

  fabric_for_bench()
  {
    char name[] = "/tmp/qev-bench-data-XXXXXX";
    if (!mkdtemp(name))
      abort();
    dir = name;
    setenv("QEV_BOARD_DIR", name, 1);
    if (std::system((std::string(QEV_BOARD_PROGRAM) + " fabric > /dev/null").c_str()) != 0)
      abort();
    board_is_rfsoc4x2 = true;
    current_config = app_config{};
    current_config.adc_sampling_rate_hz = 4915200000;
    current_config.dac_sampling_rate_hz = 4915200000;
    update_derived_rates();
    data_init();
    setup_trigger_detection();
    graphs_running = true;
  }
  ~fabric_for_bench()
  {
    std::system((std::string(QEV_BOARD_PROGRAM) + " stop > /dev/null").c_str());
    std::system(("rm -rf '" + dir + "'").c_str());
  }
};

fabric_for_bench& fabric()
{
  static fabric_for_bench f;
  return f;
}

double cpu_seconds()
{
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

void four_spectra(benchmark::State& state, bool with_trigger)
{
  fabric();
  std::vector<std::unique_ptr<freq2_data<float>>> curves;
  for (int n = 0; n < 4; n++)
    curves.push_back(std::make_unique<freq2_data<float>>(F, 4, n, 1, 1.0));
  int64_t updates = 0;
  const double cpu_start = cpu_seconds();
  for (auto _ : state)
  {
    if (with_trigger)
      trigger_capture();
    for (auto& c : curves)
    {
      const int32_t before = c->update_count;
      c->acquire();
      c->process();
      updates += c->update_count - before;
    }
    data_update_step();
    usleep(400);
  }
  state.counters["passes_per_s"] =
      benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
  state.counters["curve_updates_per_s"] =
      benchmark::Counter((double)updates, benchmark::Counter::kIsRate);
  state.counters["cpu_ms_per_pass"] =
      (cpu_seconds() - cpu_start) * 1e3 / (double)state.iterations();
}

void BM_FourSpectrumCurves(benchmark::State& state)
{
  four_spectra(state, true);
}
void BM_FourSpectrumCurvesWithoutTrigger(benchmark::State& state)
{
  four_spectra(state, false);
}

}  // namespace

BENCHMARK(BM_FourSpectrumCurves)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);
BENCHMARK(BM_FourSpectrumCurvesWithoutTrigger)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(5);
