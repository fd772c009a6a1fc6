#pragma once

#include "toolkit/multiwindow.h"
#include "toolkit/touch_hints.h"
#include "toolkit/window.h"

// One-pixel outline of the rectangle (x, y, w, h) in the touch-area green.
void draw_outline(window* on, int x, int y, int w, int h);
