#include "app/app_main.h"

#include "core/app_state.h"
#include "app/corner_areas.h"
#include "app/graph_exports.h"
#include "app/trigger_detection.h"
#include "app/setup_keeper.h"
#include "data/fft_scheduler.h"
#include "display/displays.h"
#include "util/pass_times.h"

#include <unistd.h>

// Capture, tick and FFT steps rest while the graphs are stopped or the touch screen is being
// calibrated. Asked before each step: the input of this pass may start or stop the graphs.
static bool graphs_go()
{
  return graphs_running && !the_displays->is_calibrating();
}

void main_loop_pass()
{
  if (graphs_go())
    trigger_capture();
  the_displays->process_input();
  // The corner touch areas follow the size of the output in charge.
  place_corner_areas(the_displays);
  // Graphs take finished FFT results.
  if (graphs_go())
    the_displays->tick();
  the_displays->refresh();
  // Browsers' graph exports: copies are made here, where nothing changes the graphs.
  serve_graph_exports();
  if (graphs_go())
    data_update_step();
  keep_setup();
  usleep(400);
  note_main_loop_pass();
}
