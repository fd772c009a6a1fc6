#pragma once
// Process-wide request to outline every touchable area in green (after a
// press that nothing took). Set and cleared by the displays and dialogs.

#include <cstdint>

extern bool show_touch_areas;
extern int64_t show_touch_areas_start_us;  // time of day when it was set
