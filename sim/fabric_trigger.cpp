#include "sim/fabric_trigger.h"

#include "sim/fabric_layout.h"

#include <cstring>

namespace fl = fabric_layout;

namespace {

int power_of_two_at_least(int n)
{
  int p = 1;
  while (p < n)
    p *= 2;
  return p;
}

}  // namespace

fabric_trigger::fabric_trigger(const fabric_memory& memory, const fabric_bench& bench,
                               fabric_analog& analog)
    : memory(memory), bench(bench), analog(analog)
{}

fabric_trigger::~fabric_trigger()
{
  for (double* s : signals)
    delete[] s;
}

bool fabric_trigger::step(const fabric_analog::inputs& in, int64_t first_sample)
{
  uint32_t* control = (uint32_t*)&memory.word(fl::TRIGGER + fl::TRIGGER_CONTROL);
  uint32_t seen = __atomic_load_n(control, __ATOMIC_ACQUIRE);
  if (!(seen & fl::TRIGGER_START) || (seen & fl::TRIGGER_CAPTURED))
    return false;
  bool fired = capture(in, first_sample);
  __atomic_thread_fence(__ATOMIC_RELEASE);
  uint32_t done = seen | fl::TRIGGER_CAPTURED | (fired ? 0 : fl::TRIGGER_NONE);
  // If the program has written the word meanwhile, its write stands.
  __atomic_compare_exchange_n(control, &seen, done, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
  return true;
}

bool fabric_trigger::capture(const fabric_analog::inputs& in, int64_t first_sample)
{
  int per_clock = bench.points_per_clock;
  int slots = power_of_two_at_least(per_clock);
  int capacity = fl::CAPTURE_WORDS / slots * per_clock;
  int64_t pre = (int64_t)memory.word(fl::TRIGGER + fl::TRIGGER_PRE) * per_clock;
  int64_t post = (int64_t)memory.word(fl::TRIGGER + fl::TRIGGER_POST) * per_clock;
  int64_t kept = pre + post;
  if (kept > capacity)
    kept = capacity;
  if (kept < 1)
    kept = 1;
  int64_t position = pre - fl::TRIGGER_LATENCY;
  if (position < 0)
    position = 0;
  if (position >= kept)
    position = kept - 1;
  uint32_t watched = memory.word(fl::TRIGGER + fl::TRIGGER_CHANNEL);
  int16_t arm = (int16_t)(memory.word(fl::TRIGGER + fl::TRIGGER_ARM) & 0xFFFF);
  int16_t fire = (int16_t)(memory.word(fl::TRIGGER + fl::TRIGGER_FIRE) & 0xFFFF);

  // A stretch half as long again as what is kept, so a crossing is looked for over at least
  // half the kept length after the pre-trigger part.
  int length = power_of_two_at_least((int)(kept + kept / 2) > 4096 ? (int)(kept + kept / 2) : 4096);
  if (length != signal_length)
  {
    for (double*& s : signals)
    {
      delete[] s;
      s = new double[(size_t)length];
    }
    signal_length = length;
  }
  int adcs = fabric_adc_count(bench.board);
  analog.begin(in, first_sample, length);
  if (watched < (uint32_t)adcs)
    analog.render((int)watched, signals[watched]);

  int64_t start = 0;
  bool fired = false;
  if (watched < (uint32_t)adcs)
  {
    const double* x = signals[watched];
    int64_t last = length - (kept - position);
    // The block watches from the moment enough samples precede for the pre-trigger part.
    bool armed = false;
    for (int64_t n = position; n <= last && !fired; n++)
    {
      if (x[n] <= arm)
        armed = true;
      if (armed && x[n] >= fire)
      {
        fired = true;
        start = n - position;
      }
    }
  }

  // The other ADCs sampled at the same instants: only the part kept.
  for (int h = 0; h < adcs; h++)
  {
    volatile int16_t* memory_h = memory.capture(h);
    const double* x = signals[h] + start;
    if (h != (int)watched)
    {
      analog.render(h, signals[h], (int)start, (int)kept);
      x = signals[h];
    }
    for (int64_t m = 0; m < kept; m++)
      memory_h[(m % per_clock) + (m / per_clock) * slots] = (int16_t)x[m];
  }
  return fired;
}
