#include "app/app_main.h"

#include "app/app_state.h"
#include "app/corner_areas.h"
#include "app/trigger.h"
#include "data/fft_scheduler.h"
#include "display/displays.h"

#include <unistd.h>

void main_loop_pass()
{
  // 1. Trigger capture when graphs run.
  if (graphs_running && !the_displays->is_calibrating())
    trigger_capture();
  // 2. Input from every display.
  the_displays->process_input();
  // 3. Corner touch areas follow the primary display's size.
  place_corner_areas(the_displays);
  // 4. Tick when graphs run: graphs take finished FFT results.
  if (graphs_running && !the_displays->is_calibrating())
    the_displays->tick();
  // 5. Refresh the primary display.
  the_displays->refresh();
  // 6. FFT scheduler step when graphs run.
  if (graphs_running && !the_displays->is_calibrating())
    data_update_step();
  // 7. Pause.
  usleep(400);
}
