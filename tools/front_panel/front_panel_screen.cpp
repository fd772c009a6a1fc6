/*
 * Brackets each display update in the MIO lock and sleeps after the unlock, so others who want the
 * pins wait for a draw, not for a hold.
 */
#include "tools/front_panel/front_panel_screen.h"

#include <unistd.h>

void sleep_seconds(double seconds)
{
  // Negative times must not reach the cast to an unsigned type; 0.5 becomes 500000.
  if (seconds > 0)
    usleep((useconds_t)(seconds * 1e6));
}

void front_panel_screen::show(const char* line_1, bool centered_1, const char* line_2,
                              bool centered_2, double seconds)
{
  mio->lock();
  display->set_line_1(line_1, centered_1);
  display->set_line_2(line_2, centered_2);
  display->draw();
  mio->unlock();
  sleep_seconds(seconds);
}

void front_panel_screen::show_line_2(const char* line_2, double seconds)
{
  mio->lock();
  display->set_line_2(line_2, true);
  display->draw();
  mio->unlock();
  sleep_seconds(seconds);
}

void front_panel_screen::blank()
{
  mio->lock();
  display->clear();
  mio->unlock();
  sleep_seconds(0.5);
}
