#pragma once

#include "data/fft_engine.h"

#include <cstdint>

// The fabric's result memory is device memory on the board: every word read there is an uncached
// bus read. Each engine run is therefore read once per channel into ordinary memory, in wide
// loads (platform/device_memory.h), when the first curve of that channel asks for it; every
// curve of either band works from the copy, and a channel no curve takes is not read at all.

// Counts engine starts: a copy belongs to the run that was current when it was made.
extern int64_t fft_runs_started;

// The real and imaginary parts of bins 0 ... points - 1 of a channel's block.
struct fft_channel_copy
{
  const int32_t* re;
  const int32_t* im;
};

// The channel's bins of this run, read from results on the first call for this run.
fft_channel_copy fft_run_channel(volatile const int32_t* results, const fft_result_layout& layout,
                                 int channel, int32_t points);

// The squared magnitudes of points 0 ... points - 1 of a channel's block in the order of band 1
// or band 2 (spectrum_bin), worked out from the channel's copy on the first call for this run.
const double* fft_run_magnitudes(volatile const int32_t* results, const fft_result_layout& layout,
                                 int channel, bool band1, int32_t points);
