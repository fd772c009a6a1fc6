#include "app/app_main.h"

#include "core/app_state.h"
#include "app/corner_areas.h"
#include "app/graph_exports.h"
#include "app/remote_control.h"
#include "app/trigger_detection.h"
#include "core/trigger.h"
#include "app/setup_keeper.h"
#include "data/fft_pacing.h"
#include "data/fft_scheduler.h"
#include "display/displays.h"
#include "util/pass_times.h"
#include "util/time_of_day.h"

#include <unistd.h>

// Capture, tick and FFT steps rest while the graphs are stopped or the touch screen is being
// calibrated. Asked before each step: the input of this pass may start or stop the graphs.
static bool graphs_go()
{
  return graphs_running && !the_displays->is_calibrating();
}

// The pause that ends a pass. It is also what lies between a run's start (the update step) and
// its first status read (the next pass's tick): a read right after the start may still see the
// last run's "complete" on the virtual fabric, with the new run's sources selected.
constexpr int64_t PASS_PAUSE_US = 400;

void main_loop_pass()
{
  // Only a time curve shows a capture; without one the capture's wait is dead time.
  if (graphs_go() && time_curves_alive > 0)
    trigger_capture();
  the_displays->process_input();
  // SCPI messages run where input events do.
  remote_control_step();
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
  if (graphs_go())
    data_update_step();
  keep_setup();
  usleep(PASS_PAUSE_US);
  note_main_loop_pass();
}
