// The fabric simulator's speed: FFT engine runs per second at 32768 output points, the time from
// a start to status 3 as the program sees it, and the simulator's CPU while the program is idle.

#include "sim/fabric_analog.h"
#include "sim/fabric_bench.h"
#include "sim/fabric_fft_engine.h"
#include "sim/fabric_layout.h"
#include "sim/fabric_memory.h"
#include "sim/virtual_physmem.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fl = fabric_layout;

namespace {

// A scratch board for the benchmark's own engine; removed at exit.
struct scratch_board
{
  std::string dir;
  scratch_board()
  {
    char name[] = "/tmp/qev-bench-board-XXXXXX";
    if (!mkdtemp(name))
      abort();
    dir = name;
    setenv("QEV_BOARD_DIR", name, 1);
  }
  ~scratch_board() { std::system(("rm -rf '" + dir + "'").c_str()); }
};

fabric_analog::inputs default_inputs(bool dac_noise)
{
  fabric_analog::inputs in = {};
  in.adc_rate_hz = 4915.2e6;
  for (dac_signal& d : in.dacs)
  {
    d.rate_hz = 4915.2e6;
    d.nyquist_zone = 1;
  }
  if (dac_noise)
    in.dacs[0].noise_power = 32767.0 * 32767.0;  // "+3 dBFS Max Amp" on the looped-back DAC
  return in;
}

// One engine run: two inputs, each rendered, windowed, transformed and written.
void engine_run(benchmark::State& state, int a, int b, bool dac_noise)
{
  scratch_board board;
  fabric_bench bench;
  fabric_memory memory;
  if (!memory.map())
  {
    state.SkipWithError("no physmem");
    return;
  }
  fabric_analog analog(bench);
  fabric_fft_engine engine(memory, bench, analog);
  engine.load();
  memory.word(fl::FFT_A_SELECT) = (uint32_t)a;
  memory.word(fl::FFT_B_SELECT) = (uint32_t)b;
  fabric_analog::inputs in = default_inputs(dac_noise);
  int64_t sample = 0;
  for (auto _ : state)
  {
    engine.run(in, sample);
    sample += 65536;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["runs_per_s"] =
      benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
// ADC C (two tones) and ADC D (noise only): two spectra of a plain spectrum graph.
BENCHMARK_CAPTURE(engine_run, two_adcs, 1, 0, false)->Unit(benchmark::kMillisecond);
// ADC A and ADC B with the generator's noise through both cables: a transfer function.
BENCHMARK_CAPTURE(engine_run, cabled_pair_with_dac_noise, 3, 2, true)
    ->Unit(benchmark::kMillisecond);

// One input rendered (no transform), to see where a run's time goes.
void render_one(benchmark::State& state, int code, bool dac_noise)
{
  fabric_bench bench;
  fabric_analog analog(bench);
  std::vector<double> out(65536);
  fabric_analog::inputs in = default_inputs(dac_noise);
  int64_t sample = 0;
  for (auto _ : state)
  {
    analog.begin(in, sample, 65536);
    analog.render(code, out.data());
    sample += 65536;
  }
}
BENCHMARK_CAPTURE(render_one, adc_c_two_tones, 1, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(render_one, adc_a_dac_noise, 3, true)->Unit(benchmark::kMicrosecond);

// The fabric as a process, driven as the program drives it.
struct running_fabric
{
  scratch_board board;
  int pid = 0;
  volatile uint32_t* regs = nullptr;

  running_fabric()
  {
    std::string command = std::string(QEV_BOARD_PROGRAM) + " fabric > /dev/null";
    if (std::system(command.c_str()) != 0)
      return;
    FILE* f = fopen((board.dir + "/fabric.pid").c_str(), "r");
    if (f)
    {
      if (fscanf(f, "%d", &pid) != 1)
        pid = 0;
      fclose(f);
    }
    int fd = open_virtual_physmem();
    void* p =
        mmap(nullptr, fl::REGISTERS_LENGTH, PROT_READ | PROT_WRITE, MAP_SHARED, fd, fl::REGISTERS);
    close(fd);
    regs = p == MAP_FAILED ? nullptr : (volatile uint32_t*)p;
  }
  ~running_fabric()
  {
    std::system((std::string(QEV_BOARD_PROGRAM) + " stop").c_str());
    if (regs)
      munmap((void*)regs, fl::REGISTERS_LENGTH);
  }
  volatile uint32_t& word(uint32_t address) { return regs[(address - fl::REGISTERS) / 4]; }

  // CPU seconds the process has used.
  double cpu_seconds()
  {
    FILE* f = fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f)
      return 0;
    char text[1024] = {};
    size_t n = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    text[n] = 0;
    const char* p = strrchr(text, ')');
    unsigned long utime = 0, stime = 0;
    if (p)
      sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime);
    return (double)(utime + stime) / sysconf(_SC_CLK_TCK);
  }
};

// From the start the program writes to the results it may read: the start taken (control 0)
// and status 3. The wait before each start is what one main-loop pass leaves the fabric.
void start_to_complete(benchmark::State& state)
{
  running_fabric fabric;
  if (!fabric.regs || !fabric.pid)
  {
    state.SkipWithError("the fabric did not start");
    return;
  }
  fabric.word(fl::FFT_A_SELECT) = 1;
  fabric.word(fl::FFT_B_SELECT) = 0;
  std::vector<double> latencies;
  for (auto _ : state)
  {
    auto begin = std::chrono::steady_clock::now();
    fabric.word(fl::FFT_ENGINE + fl::FFT_CONTROL) = 0;
    fabric.word(fl::FFT_ENGINE + fl::FFT_CONTROL) = 1;
    while (fabric.word(fl::FFT_ENGINE + fl::FFT_CONTROL) != 0 ||
           fabric.word(fl::FFT_ENGINE + fl::FFT_STATUS) != fl::FFT_COMPLETE)
      std::this_thread::sleep_for(std::chrono::microseconds(10));
    latencies.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::microseconds(4400));
    state.ResumeTiming();
  }
  std::sort(latencies.begin(), latencies.end());
  state.counters["median_ms"] = latencies[latencies.size() / 2] * 1e3;
  state.counters["p99_ms"] = latencies[latencies.size() * 99 / 100] * 1e3;
  state.counters["max_ms"] = latencies.back() * 1e3;
}
BENCHMARK(start_to_complete)->Unit(benchmark::kMillisecond)->Iterations(300);

// CPU of a loaded fabric that nobody uses, over 10 s after its active period has passed.
void idle_cpu(benchmark::State& state)
{
  running_fabric fabric;
  if (!fabric.pid)
  {
    state.SkipWithError("the fabric did not start");
    return;
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  double before = fabric.cpu_seconds();
  for (auto _ : state)
    std::this_thread::sleep_for(std::chrono::seconds(10));
  double used = fabric.cpu_seconds() - before;
  state.counters["cpu_percent"] = used / 10 * 100;
}
BENCHMARK(idle_cpu)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
