#pragma once

#include "board/mio_ctrl.h"
#include "board/newhaven_display_spi.h"

// The display and its pins as the front-panel program uses them: every update under the MIO lock,
// every hold without it, so a clock configuration can run between any two screens.
class front_panel_screen
{
 public:
  mio_ctrl* mio;
  newhaven_display_spi* display;
  char selftest_seen[200] = "";  // the self-test status last shown (its three lines)

  // Holds the screen for seconds, looking for self-test news ten times a second; news cuts the
  // hold short once shown.
  void hold(double seconds);
  // Shows what is new in QevApp's self-test status file: "SELF TEST" over "Running" for as long
  // as it runs (at most 5 minutes; drawn again every half second, as the clock program may draw
  // over it), then over "PASS" or "FAIL" for 10 s, then the screen it interrupted again. False
  // when nothing is new.
  bool show_selftest_news();

  // Both lines, drawn under the lock, then held for seconds without it.
  void show(const char* line_1, bool centered_1, const char* line_2, bool centered_2,
            double seconds);
  // Line 2 only; line 1 stays as it is.
  void show_line_2(const char* line_2, double seconds);
  // Clears the display and holds it blank for half a second.
  void blank();
};

void sleep_seconds(double seconds);
