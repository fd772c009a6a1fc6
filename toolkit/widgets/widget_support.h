#pragma once

#include "toolkit/window.h"

// Position of the window's top-left corner in display coordinates.
void absolute_origin(window* w, int* x, int* y);

// One-pixel outline of the rectangle (x, y, w, h) in the touch-hint green.
void draw_outline(window* on, int x, int y, int w, int h);


