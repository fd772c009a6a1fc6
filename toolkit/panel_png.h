#pragma once
// Saves what a panel shows as an 8-bit RGB PNG (for tests and for looking at
// output). Works on any panel through get_pixel.

#include "toolkit/panel.h"

bool save_panel_png(panel* p, const char* file);
