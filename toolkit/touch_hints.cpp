/*
 * Defines the shared touch-outline state, which starts switched off.
 */
#include "toolkit/touch_hints.h"

bool show_touch_areas = false;
int64_t show_touch_areas_start_us = 0;
