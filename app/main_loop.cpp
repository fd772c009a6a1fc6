#include "app/app_main.h"

#include "app/app_state.h"

#include <unistd.h>

void main_loop_pass()
{
  // 1. Trigger capture when graphs run.
  // 2. Input from every display.
  // 3. Corner touch areas follow the primary display's size.
  // 4. Tick when graphs run.
  // 5. Refresh the primary display.
  // 6. FFT scheduler step when graphs run.
  // 7. Pause.
  usleep(400);
}
