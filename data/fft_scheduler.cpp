#include "data/fft_scheduler.h"

#include "core/converter_numbering.h"
#include "core/fpga_addresses.h"
#include "core/hwalloc.h"
#include "data/fft_engine.h"
#include "data/fft_run_copy.h"
#include "data/graph_config.h"
#include "platform/device_memory.h"
#include "util/exit_status.h"
#include "util/time_of_day.h"

#include <cstdio>
#include <cstdlib>

int32_t request_sequence = -1;
bool single_requested[SCHEDULER_SOURCES];
int32_t single_stamp[SCHEDULER_SOURCES];
bool pair_requested[SCHEDULER_SOURCES][SCHEDULER_SOURCES];
int32_t pair_stamp[SCHEDULER_SOURCES][SCHEDULER_SOURCES];
int32_t selected_first = -1;
int32_t selected_second = -1;
bool selected_second_wanted = true;
bool results_consumed = true;
int32_t timeout_count = 0;
uint32_t fft_sources_fresh = 0;
uint32_t fft_sources_held = 0;

static volatile uint32_t* engine;
static volatile uint32_t* select_a;
static volatile uint32_t* select_b;

void data_init()
{
  static bool done = false;
  if (done)
  {
    printf("Error in data_update::data_init():  Double allocate.\n");
    exit(EXIT_ENVIRONMENT_FAILURE);
  }
  done = true;
  build_hardware_data_sources();
  build_x_axis_scales();
  build_y_axis_scales();
  engine = map_fft_engine();
  select_a = hwalloc_block(FFT_A_SELECT_ADDRESS, FFT_SELECT_LENGTH);
  select_b = hwalloc_block(FFT_B_SELECT_ADDRESS, FFT_SELECT_LENGTH);
  engine[FFT_CONTROL_WORD] = 0;
  select_a[0] = 0;
  select_b[0] = 0;
}

void request_source(int32_t n)
{
  single_requested[n] = true;
}

void renew_source(int32_t n)
{
  single_requested[n] = true;
  single_stamp[n] = request_sequence;
  fft_sources_fresh |= 1u << n;
}

void request_pair(int32_t first, int32_t second)
{
  pair_requested[first][second] = true;
}

void renew_pair(int32_t first, int32_t second)
{
  pair_requested[first][second] = true;
  pair_stamp[first][second] = request_sequence;
  fft_sources_fresh |= 1u << first | 1u << second;
}

// Any run read is a run completed.
static void engine_answers()
{
  if (!fft_engine_stalled)
    return;
  fft_engine_stalled = false;
  printf("FFT engine completing again; spectra resume\n");
  fflush(stdout);
}

void mark_results_consumed()
{
  results_consumed = true;
  engine_answers();
}

void restart_fft_selection()
{
  if (!results_consumed)
    return;
  selected_first = -1;
  selected_second = -1;
}

// Whether a curve asked in this step for a source of the pending run.
static bool pending_run_wanted()
{
  if (selected_first < 0 || selected_second < 0)
    return false;
  return single_requested[selected_first] || single_requested[selected_second] ||
         pair_requested[selected_first][selected_second];
}

int64_t fft_stall_retry_us = 0;
static int64_t run_started_us;

// A run is pending while something else is to be served. A run nobody asks for any more (the
// graphs changed) gives way at once; one its curves wait for times out after 10 steps: when the
// engine reports it complete that is a fault of the program, otherwise, once the run is also
// FFT_STALL_AFTER_US old, the engine stalls.
// True when the engine is to be started now; a run given up after its ten steps is started
// again in the next step (results_consumed).
static bool give_up_pending_run(bool wanted)
{
  const bool complete = fft_results_complete(engine);
  if (complete)
    engine_answers();
  if (!wanted)
    return true;
  if (fft_engine_stalled)
  {
    if (monotonic_us() < fft_stall_retry_us)
      return false;
    fft_stall_retry_us = monotonic_us() + FFT_STALL_RETRY_US;
    return true;
  }
  if (timeout_count < 10)
  {
    timeout_count++;
    return false;
  }
  // A slow run (a loaded host's fabric) is not yet a stalled engine.
  if (!complete && monotonic_us() - run_started_us < FFT_STALL_AFTER_US)
    return false;
  timeout_count = 1;
  results_consumed = true;
  if (complete)
    printf("Timout for analyzing data.  This shouldn't occur.  Resetting.\n");
  else
  {
    printf("FFT engine not completing; spectra are held\n");
    fft_engine_stalled = true;
    fft_stall_retry_us = monotonic_us() + FFT_STALL_RETRY_US;
  }
  fflush(stdout);
  return false;
}

// The requested single source (other than skip) with the smallest stamp not above limit, the
// lower number first on equal stamps; -1 when there is none.
static int32_t oldest_single(int32_t limit, int32_t skip, bool strictly_below)
{
  int32_t best = -1;
  for (int32_t n = 0; n < SCHEDULER_SOURCES; n++)
  {
    if (!single_requested[n] || n == skip)
      continue;
    int32_t stamp = single_stamp[n];
    if (strictly_below ? stamp >= limit : stamp > limit)
      continue;
    if (best < 0 || stamp < single_stamp[best])
      best = n;
  }
  return best;
}

// Requests of held sources wait, as if not posted this step.
static void drop_held_requests()
{
  if (!fft_sources_held)
    return;
  for (int a = 0; a < SCHEDULER_SOURCES; a++)
  {
    if (fft_sources_held & 1u << a)
      single_requested[a] = false;
    for (int b = 0; b < SCHEDULER_SOURCES; b++)
      if (fft_sources_held & (1u << a | 1u << b))
        pair_requested[a][b] = false;
  }
}

static void clear_requests()
{
  for (int a = 0; a < SCHEDULER_SOURCES; a++)
  {
    single_requested[a] = false;
    for (int b = 0; b < SCHEDULER_SOURCES; b++)
      pair_requested[a][b] = false;
  }
}

void data_update_step()
{
  // The counter wraps after years of steps; then every stamp starts again from 0.
  request_sequence = (int32_t)((uint32_t)request_sequence + 1);
  const int32_t s = request_sequence;
  if (s < 0)
  {
    request_sequence = 0;
    for (int a = 0; a < SCHEDULER_SOURCES; a++)
    {
      single_stamp[a] = 0;
      for (int b = 0; b < SCHEDULER_SOURCES; b++)
        pair_stamp[a][b] = 0;
    }
    clear_requests();
    return;
  }

  const bool pending_wanted = !results_consumed && pending_run_wanted();
  drop_held_requests();
  const int32_t single = oldest_single(s, -1, true);
  const int32_t s1 = single >= 0 ? single_stamp[single] : s;

  int32_t pair_first = -1, pair_second = -1;
  for (int a = 0; a < SCHEDULER_SOURCES; a++)
    for (int b = 0; b < SCHEDULER_SOURCES; b++)
      if (pair_requested[a][b] && pair_stamp[a][b] < s &&
          (pair_first < 0 || pair_stamp[a][b] < pair_stamp[pair_first][pair_second]))
      {
        pair_first = a;
        pair_second = b;
      }
  const int32_t s2 = pair_first >= 0 ? pair_stamp[pair_first][pair_second] : s;

  int32_t first = -1, second = -1;
  bool second_wanted = true;
  if (s1 < s2)
  {
    first = single;
    second = oldest_single(s, single, false);
    if (second < 0)
    {
      second = (single + 1) % SCHEDULER_SOURCES;
      second_wanted = false;
    }
  }
  else if (pair_first >= 0)
  {
    first = pair_first;
    second = pair_second;
  }

  if (first >= 0)
  {
    // While a run is pending the selection stays with it: the curves that see themselves
    // selected read the result memory, and it holds that run's sources, late or not.
    if (results_consumed || give_up_pending_run(pending_wanted))
    {
      write_device_register(&select_a[0], (uint32_t)source_hw_index(first));
      write_device_register(&select_b[0], (uint32_t)source_hw_index(second));
      selected_first = first;
      selected_second = second;
      selected_second_wanted = second_wanted;
      results_consumed = false;
      timeout_count = 0;
      write_device_register(&engine[FFT_CONTROL_WORD], 0);
      write_device_register(&engine[FFT_CONTROL_WORD], 1);
      fft_runs_started++;
      run_started_us = monotonic_us();
    }
  }
  else if (results_consumed)
  {
    // Nothing started: the memory still holds a run every curve has read. Without a selection
    // no curve reads (and averages) it again.
    selected_first = -1;
    selected_second = -1;
  }
  clear_requests();
}
