#include "data/fft_run_pause.h"

#include "data/fft_engine.h"
#include "data/fft_scheduler.h"
#include "util/time_of_day.h"

#include <unistd.h>

namespace {

// Between status reads: well below a pass, well above a syscall's cost.
constexpr int64_t POLL_US = 25;

}  // namespace

int pause_taking_fft_runs(int64_t pause_us, int max_runs, void (*take)(void*), void* context)
{
  const int64_t end = monotonic_us() + pause_us;
  int runs = 0;
  while (runs < max_runs && !results_consumed)
  {
    const int64_t now = monotonic_us();
    if (now >= end)
      break;
    // An average restarted (no selection: nobody reads the run), or both sources already shown
    // fresh this pass: the run waits for the next pass's drawing.
    if (selected_first < 0 || selected_second < 0)
      break;
    const uint32_t run_sources = 1u << selected_first | 1u << selected_second;
    if ((fft_sources_taken & run_sources) == run_sources)
      break;
    if (!fft_run_complete())
    {
      usleep((useconds_t)(end - now < POLL_US ? end - now : POLL_US));
      continue;
    }
    take(context);
    if (!results_consumed)
      break;
    data_update_step();
    runs++;
  }
  fft_sources_taken = 0;
  const int64_t left = end - monotonic_us();
  if (left > 0)
    usleep((useconds_t)left);
  return runs;
}
