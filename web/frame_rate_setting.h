#pragma once
// How often a browser is sent a frame that only redraws the overlay, from the environment:
// QEV_WEB_FRAME_RATE=N frames a second (1 ... 1000), or 0 for no limit, so that only the
// browser's acknowledgements pace the frames (how the benchmarks measure the program's own
// ceiling). Unset: WEB_OVERLAY_FRAME_PERIOD_US.

#include <cstdint>

// The period in microseconds for a setting's text; -1 when the text is no such number.
int64_t frame_period_for_setting(const char* text);

// The period the environment asks for; a setting that is no such number is reported and the
// default kept.
int64_t frame_period_from_environment();
