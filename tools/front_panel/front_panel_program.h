#pragma once

#include "tools/front_panel/front_panel_screen.h"

// One pass through the screens, banner to temperatures.
void run_front_panel_cycle(front_panel_screen* screen);

// malvero_RFSoC4x2: cycles the screens for ever.
int front_panel_main();
