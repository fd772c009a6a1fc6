#pragma once
// The program's one clock: microseconds from the time of day. Timers, hold-offs, gestures and
// the web protocol's flow control all compare values of it.

#include <cstdint>

int64_t time_of_day_us();

// Microseconds of a clock that never jumps, for the bounds of short waits on the fabric.
int64_t monotonic_us();
