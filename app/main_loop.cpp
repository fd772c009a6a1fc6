#include "app/app_main.h"

#include "app/app_state.h"
#include "app/corner_areas.h"
#include "display/displays.h"

#include <unistd.h>

void main_loop_pass()
{
  // Trigger capture, the tick and the FFT scheduler step join this pass with the graphs.
  the_displays->process_input();
  // The corner touch areas follow the size of the output in charge.
  place_corner_areas(the_displays);
  the_displays->refresh();
  usleep(400);
}
