#include "sim/fabric_simulator.h"

#include "sim/fabric_analog.h"
#include "sim/fabric_clock_measurement.h"
#include "sim/fabric_converter.h"
#include "sim/fabric_fft_engine.h"
#include "sim/fabric_layout.h"
#include "sim/fabric_memory.h"
#include "sim/fabric_trigger.h"
#include "sim/virtual_clocks.h"
#include "util/exit_status.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <atomic>
#include <memory>
#include <thread>

namespace fl = fabric_layout;

namespace {

constexpr int64_t RATES_EVERY_NS = 200000000;  // how often the synthesizers' outputs are read
constexpr int64_t CHECK_EVERY_NS = 500000000;

int64_t now_ns()
{
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

void sleep_ns(long ns)
{
  timespec t = {0, ns};
  nanosleep(&t, nullptr);
}

// The sample clocks: the bench's rates until qev_clock_config has programmed a synthesizer of
// the RFSoC4x2, then what that synthesizer puts out (nothing while it is not locked).
void read_rates(const fabric_bench& bench, double* adc_hz, double* dac_hz)
{
  virtual_clock_outputs clocks = {};
  if (bench.board == fabric_board::rfsoc4x2)
    clocks = read_virtual_clock_outputs();
  *adc_hz = clocks.adc.programmed ? clocks.adc.output_a_hz : bench.adc_rate_mhz * 1e6;
  *dac_hz = clocks.dac.programmed ? clocks.dac.output_a_hz : bench.dac_rate_mhz * 1e6;
}

// The generator and noise words of every DAC, and when each DAC's words last changed (a sweep
// starts over then).
struct generator_words
{
  uint32_t words[8][fl::GENERATOR_WORDS] = {};
  uint32_t noise[8] = {};
  int64_t changed_ns[8] = {};

  void read(const fabric_memory& memory, int64_t now)
  {
    for (int i = 0; i < 8; i++)
    {
      uint32_t w[fl::GENERATOR_WORDS];
      for (int k = 0; k < fl::GENERATOR_WORDS; k++)
        w[k] = memory.word(fl::GENERATORS + fl::GENERATOR_STRIDE * i + 4 * k);
      if (memcmp(w, words[i], sizeof w) != 0)
      {
        memcpy(words[i], w, sizeof w);
        changed_ns[i] = now;
      }
      noise[i] = memory.word(fl::NOISE + 4 * i);
    }
  }
};

}  // namespace

int run_fabric_simulator(const fabric_bench& bench, volatile sig_atomic_t* stop, void (*answered)(),
                         bool (*still_wanted)())
{
  fabric_memory memory;
  if (!memory.map())
  {
    printf("The fabric cannot map the virtual board's physical memory.\n");
    return EXIT_ENVIRONMENT_FAILURE;
  }
  auto analog = std::make_unique<fabric_analog>(bench);
  auto converter = std::make_unique<fabric_converter>(memory, bench.board);
  auto clocks = std::make_unique<fabric_clock_measurement>(memory, bench);
  auto fft = std::make_unique<fabric_fft_engine>(memory, bench, *analog);
  auto trigger = std::make_unique<fabric_trigger>(memory, bench, *analog);

  double adc_hz, dac_hz;
  read_rates(bench, &adc_hz, &dac_hz);
  int64_t start = now_ns();
  int64_t rates_read = start;

  // Load: every block as a fresh design has it, the identity last.
  converter->load(adc_hz > 0, dac_hz > 0);
  clocks->load(adc_hz, dac_hz);
  fft->load();
  for (int i = 0; i < 3; i++)
    memory.word(fl::IDENTITY + 4 * i) = fl::DNA[i];
  __atomic_thread_fence(__ATOMIC_RELEASE);
  memory.word(fl::IDENTITY + 12) = fl::VERSION;
  if (answered)
    answered();

  // The FFT start watch, far more often than the main loop below comes round.
  std::atomic<bool> watching{true};
  std::atomic<bool> watch_fast{true};
  std::thread start_watch([&] {
    while (watching.load(std::memory_order_relaxed))
    {
      fft->drop_status_on_start();
      sleep_ns(watch_fast.load(std::memory_order_relaxed) ? START_WATCH_POLL_NS
                                                          : START_WATCH_IDLE_POLL_NS);
    }
  });
  struct join_watch
  {
    std::atomic<bool>& watching;
    std::thread& watch;
    ~join_watch()
    {
      watching = false;
      watch.join();
    }
  } joined{watching, start_watch};

  generator_words generators;
  int64_t last_activity = start;
  int64_t checked = start;
  while (!*stop)
  {
    int64_t now = now_ns();
    if (still_wanted && now - checked > CHECK_EVERY_NS)
    {
      if (!still_wanted())
        break;
      checked = now;
    }
    // A clock measurement and a tile restart see the clocks as they are now: a snapshot taken
    // while the clock program was still locking the synthesizers would read a clock as missing.
    const bool measuring = memory.word(fl::CLOCK_MEASUREMENT + fl::CLOCK_START) != 0;
    if (measuring || converter->request_waiting() || now - rates_read > RATES_EVERY_NS)
    {
      read_rates(bench, &adc_hz, &dac_hz);
      rates_read = now;
    }
    bool busy = converter->step(now, adc_hz > 0, dac_hz > 0);
    bool active = clocks->step(adc_hz, dac_hz);
    uint32_t fft_control = memory.word(fl::FFT_ENGINE + fl::FFT_CONTROL);
    uint32_t trigger_control = memory.word(fl::TRIGGER + fl::TRIGGER_CONTROL);
    bool fft_start = fft_control == 1;
    bool capture_start =
        (trigger_control & fl::TRIGGER_START) && !(trigger_control & fl::TRIGGER_CAPTURED);
    if ((fft_start || capture_start) && adc_hz > 0)
    {
      generators.read(memory, now);
      fabric_analog::inputs in;
      in.adc_rate_hz = adc_hz;
      for (int i = 0; i < 8; i++)
        in.dacs[i] = decode_dac_signal(generators.words[i], generators.noise[i], dac_hz,
                                       converter->dac_nyquist_zone(i), bench.points_per_clock,
                                       (now - generators.changed_ns[i]) * 1e-9);
      int64_t sample = (int64_t)((now - start) * 1e-9 * adc_hz);
      active |= trigger->step(in, sample);
      active |= fft->step(in, sample);
    }
    if (active)
      last_activity = now;
    bool recently = now - last_activity < FABRIC_ACTIVE_NS;
    watch_fast.store(recently, std::memory_order_relaxed);
    sleep_ns(busy || recently ? FABRIC_ACTIVE_POLL_NS : FABRIC_IDLE_POLL_NS);
  }
  return 0;
}
