#pragma once

#include <cstdint>

// The pause that ends a main-loop pass doubles as the wait for the FFT engine: a run that
// completes within it is taken by the curves at once and the next run started, so the sources
// beyond the engine's two channels need no pass of their own. Bounded in runs, and no run is
// waited for past the pause, so input and drawing keep their turn.

// Pauses pause_us microseconds; while a started run is unread, runs complete within the pause
// are given to take (which lets the curves read them) and the next update step follows, at most
// max_runs times, and not for a run whose two sources were both taken in this pass already (so a
// screen costs one update per source). A run nobody takes ends it: its timeout counts update
// steps of whole passes. Clears fft_sources_taken for the next pass. Returns the runs taken.
int pause_taking_fft_runs(int64_t pause_us, int max_runs, void (*take)(void*), void* context);
