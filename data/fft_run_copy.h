#pragma once

#include "data/fft_engine.h"

#include <cstdint>

// The fabric's result memory is device memory on the board: every word read there is an uncached
// bus read. Each engine run is therefore read once per channel and band into ordinary memory, as
// the squared magnitude re² + im² of every point in the curve's order, and every spectrum curve of
// that channel works from the copy.

// Counts engine starts: a copy belongs to the run that was current when it was made.
extern int64_t fft_runs_started;

// The squared magnitudes of points 0 ... points - 1 of a channel's block in the order of band 1
// or band 2 (spectrum_bin), read from results on the first call for this run.
const double* fft_run_magnitudes(volatile const int32_t* results, const fft_result_layout& layout,
                                 int channel, bool band1, int32_t points);
