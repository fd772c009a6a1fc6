#pragma once

#include <cstdint>

// Paces the FFT engine to the frames the displays take. Once a curve has taken a source's
// results, that source is held: the update step serves no request of it until a frame has
// shown those results, so no run is read (and averaged) only to be overwritten unseen. On the
// board each run read is thousands of uncached bus reads, which is what the program can least
// afford. A source held longer than FFT_HOLD_LIMIT_US is served again all the same, so averages
// and waterfall rows keep moving while a display is slow or has stopped taking frames, or while
// nobody watches (then that is all the engine runs).

constexpr int64_t FFT_HOLD_LIMIT_US = 50000;

// After the curves took results: the sources they took since the last call (fft_sources_fresh)
// are held from now, and holds older than the limit end.
void hold_taken_sources(int64_t now_us);

// A frame reached a viewer: every held source has been shown.
void release_held_sources();
