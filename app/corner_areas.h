#pragma once
// The two invisible corner touch areas present on every screen: top-left opens the main menu,
// bottom-left starts and stops graph updating (and, held, turns the screen into a sketch pad).

#include "toolkit/display.h"
#include "toolkit/widgets/hotspot.h"

class displays;

extern hotspot<display>* menu_hotspot;
extern hotspot<display>* run_hotspot;

// Drawing mode of the run corner.
extern bool drawing_mode;
extern bool skip_next_move;
extern point last_point;

bool menu_hotspot_handler(hotspot<display>* spot, event* e, void* argument);
bool run_hotspot_handler(hotspot<display>* spot, event* e, void* argument);

// Side of a corner area and the top edge of the bottom one for a display of this size.
void corner_area_geometry(int width, int height, int* side, int* bottom_y);

// A corner area of display d: the menu's (a mark on the graph screen) or the run corner's (the
// RUN or FROZEN badge and which DAC outputs are on, on the graph screen).
hotspot<display>* make_corner_area(display* d, bool menu);
// Creates both areas for the multiplexer, placed for its current size.
void create_corner_areas(displays* d);
// Places both areas for the multiplexer's current size (every main-loop pass).
void place_corner_areas(displays* d);
