#pragma once
// How often a browser is sent a frame that only redraws the overlay: the configuration's
// web_frame_rate frames a second (1 ... 1000), or 0 for no limit, so that only the browser's
// acknowledgements pace the frames. On a host the environment may set it for a test or a
// benchmark (QEV_WEB_FRAME_RATE=N; how the benchmarks measure the program's own ceiling).

#include <cstdint>

constexpr long WEB_FRAME_RATE_MAX = 1000;

// The period in microseconds for a rate; -1 when it is out of range.
int64_t frame_period_for_rate(long rate);

// The same for a setting's text; -1 when the text is no such number.
int64_t frame_period_for_setting(const char* text);

// The period of the configured rate, or of override_text (the host's environment) when that is
// given. A setting that is no such number is reported and the default kept.
int64_t choose_frame_period(long configured_rate, const char* override_text);
