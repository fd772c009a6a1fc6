#include "data/fft_pacing.h"

#include "data/fft_scheduler.h"
#include "util/main_loop_wake.h"

namespace {

int64_t held_since_us[SCHEDULER_SOURCES];

}  // namespace

void hold_taken_sources(int64_t now_us)
{
  for (int n = 0; n < SCHEDULER_SOURCES; n++)
  {
    const uint32_t bit = 1u << n;
    if (fft_sources_held & bit)
    {
      if (now_us - held_since_us[n] >= FFT_HOLD_LIMIT_US)
        fft_sources_held &= ~bit;
    }
    else if (fft_sources_fresh & bit)
    {
      fft_sources_held |= bit;
      held_since_us[n] = now_us;
    }
    // A hold that no frame ends is due to end by itself.
    if (fft_sources_held & bit)
      main_loop_wake_within(held_since_us[n] + FFT_HOLD_LIMIT_US - now_us);
  }
  fft_sources_fresh = 0;
}

void release_held_sources()
{
  fft_sources_held = 0;
}
