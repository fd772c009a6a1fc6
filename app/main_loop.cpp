#include "app/app_main.h"

#include "core/app_state.h"
#include "app/corner_areas.h"
#include "app/graph_exports.h"
#include "app/trigger_detection.h"
#include "core/trigger.h"
#include "app/setup_keeper.h"
#include "data/fft_pacing.h"
#include "data/fft_run_copy.h"
#include "data/fft_scheduler.h"
#include "display/displays.h"
#include "selftest/selftest_session.h"
#include "util/main_loop_wake.h"
#include "util/pass_times.h"
#include "util/time_of_day.h"

#include <unistd.h>

// Capture, tick and FFT steps rest while the graphs are stopped, the touch screen is being
// calibrated or a self-test has the FFT engine and the generators. Asked before each step: the
// input of this pass may start or stop the graphs.
static bool graphs_go()
{
  return graphs_running && !the_displays->is_calibrating() && !selftest_running();
}

// What lies between a run's start (the update step) and its first status read (the next pass's
// tick): a read right after the start may still see the last run's "complete" on the virtual
// fabric, with the new run's sources selected. It is also how often the loop looks while it
// polls: a run under way, captures for time curves, the monitor in charge.
constexpr int64_t PASS_PAUSE_US = 400;

// Between passes the loop sleeps until something is due: a signal from another thread (input,
// a browser's events and acknowledgements, a monitor come or gone, a remote command), or the
// earliest time a step asked for (a frame, a hold's end, the setup check). Without either it
// still looks every IDLE_LOOK_US.
constexpr int64_t IDLE_LOOK_US = 1000000;

// The fabric and the monitor have no way to wake the loop: while either is waited on it polls
// (a self-test's steps wait on the fabric too). A stalled engine is not polled: nothing changes
// for its curves before it is started again.
static bool polling_wanted()
{
  if (selftest_running())
    return true;
  if (graphs_go() && time_curves_alive > 0)
    return true;
  if (graphs_go() && !results_consumed)
  {
    const int64_t left = fft_stall_retry_us - monotonic_us();
    if (!fft_engine_stalled || left <= PASS_PAUSE_US)
      return true;
    main_loop_wake_within(left);
  }
  display* p = the_displays->primary();
  return the_displays->is_calibrating() || (p && p != static_cast<display*>(the_displays->web));
}

static void wait_until_due(bool run_started)
{
  // The full pause after a start, whatever arrives meanwhile: what does arrive stays signalled
  // for the wait of the next pass.
  if (run_started)
    usleep(PASS_PAUSE_US);
  else
    main_loop_wait(polling_wanted() ? PASS_PAUSE_US : IDLE_LOOK_US);
}

void main_loop_pass()
{
  // Only a time curve shows a capture; without one the capture's wait is dead time.
  if (graphs_go() && time_curves_alive > 0)
    trigger_capture();
  the_displays->process_input();
  // The corner touch areas follow the size of the output in charge.
  place_corner_areas(the_displays);
  // Graphs take finished FFT results; what they took waits to be shown before it runs again.
  if (graphs_go())
  {
    the_displays->tick();
    hold_taken_sources(monotonic_us());
  }
  the_displays->refresh();
  if (the_displays->frame_reached_a_viewer)
    release_held_sources();
  // Browsers' graph exports: copies are made here, where nothing changes the graphs.
  serve_graph_exports();
  const int64_t runs_before = fft_runs_started;
  if (graphs_go())
    data_update_step();
  step_selftest();
  keep_setup();
  wait_until_due(fft_runs_started != runs_before);
  note_main_loop_pass();
}
