#include "app/app_main.h"

#include "app/app_state.h"
#include "app/corner_areas.h"
#include "app/trigger.h"
#include "data/fft_scheduler.h"
#include "display/displays.h"

#include <unistd.h>

void main_loop_pass()
{
  // While graphs run (and no touch calibration holds the screen): a fresh trigger capture.
  if (graphs_running && !the_displays->is_calibrating())
    trigger_capture();
  the_displays->process_input();
  // The corner touch areas follow the size of the output in charge.
  place_corner_areas(the_displays);
  // Graphs take their finished FFT results.
  if (graphs_running && !the_displays->is_calibrating())
    the_displays->tick();
  the_displays->refresh();
  // The FFT engine moves on to the next requested pair of sources.
  if (graphs_running && !the_displays->is_calibrating())
    data_update_step();
  usleep(400);
}
