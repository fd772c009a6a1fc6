#pragma once

#include "data/fft_engine.h"

#include <cstdint>

// The fabric's result memory is device memory on the board: every word read there is an uncached
// bus read. Each engine run is therefore read once per channel into ordinary memory, in wide
// loads (platform/device_memory.h), when the first curve of that channel asks for it; every
// curve of either band works from the copy, and a channel no curve takes is not read at all.

// Counts engine starts: a copy belongs to the run that was current when it was made.
extern int64_t fft_runs_started;

// A channel's block as the memory holds it (layout.real_index(0, b) and imag_index(0, b) of bin b),
// the rows of bins 0 ... points - 1; unused slots are not read.
struct fft_channel_copy
{
  const int32_t* words;
};

// The channel's bins of this run, read from results on the first call for this run.
fft_channel_copy fft_run_channel(volatile const int32_t* results, const fft_result_layout& layout,
                                 int channel, int32_t points);

// Calls f(i, at) for every point i of a curve of points points in band 1 or 2, with at the place
// of its bin spectrum_bin(i) in a channel copy (real part at at, imaginary at at + row_stride),
// in the order of the copy.
template <typename F>
void for_each_point_bin(const fft_result_layout& layout, int32_t points, bool band1, F f)
{
  const int32_t per_row = layout.bins_per_row;
  int64_t row = 0;
  for (int32_t b0 = 0; b0 < points; b0 += per_row, row += 2 * layout.row_stride)
    for (int32_t c = 0; c < per_row && b0 + c < points; c++)
    {
      const int32_t b = b0 + c;
      if (b == 0)
        continue;
      // Point i shows band 1's bin i or band 2's bin points - i; point 0 the bin of point 1.
      f(band1 ? b : points - b, row + c);
      if (b == (band1 ? 1 : points - 1))
        f(0, row + c);
    }
}

// The squared magnitudes of points 0 ... points - 1 of a channel's block in the order of band 1
// or band 2 (spectrum_bin), worked out from the channel's copy on the first call for this run.
const double* fft_run_magnitudes(volatile const int32_t* results, const fft_result_layout& layout,
                                 int channel, bool band1, int32_t points);
