#include "data/fft_run_copy.h"

#include <cstddef>
#include <vector>

int64_t fft_runs_started = 0;

namespace {

struct run_copy
{
  int64_t run = -1;
  int channel = 0;
  bool band1 = true;
  int32_t points = 0;
  std::vector<double> magnitudes;
};

// Two channels, two bands: four copies cover every curve a run serves.
run_copy copies[4];
int next_slot = 0;

void read_run(run_copy& c, volatile const int32_t* results, const fft_result_layout& layout)
{
  c.magnitudes.resize((size_t)c.points);
  double* m = c.magnitudes.data();
  // Row by row: each row's real parts, then its imaginary parts, in one pass over the memory.
  const int32_t per_row = layout.bins_per_row;
  for (int32_t b0 = 0; b0 < c.points; b0 += per_row)
  {
    volatile const int32_t* re = results + layout.real_index(c.channel, b0);
    volatile const int32_t* im = re + layout.row_stride;
    const int32_t end = b0 + per_row < c.points ? b0 + per_row : c.points;
    for (int32_t b = b0; b < end; b++)
    {
      const double r = re[b - b0];
      const double i = im[b - b0];
      const double power = r * r + i * i;
      // Point i shows bin spectrum_bin(i): band 1 point b, band 2 point points - b; bin 1 (band
      // 1) or points - 1 (band 2) also stands at point 0.
      if (c.band1)
      {
        if (b >= 1)
          m[b] = power;
        if (b == 1)
          m[0] = power;
      }
      else
      {
        if (b >= 1)
          m[c.points - b] = power;
        if (b == c.points - 1)
          m[0] = power;
      }
    }
  }
}

}  // namespace

const double* fft_run_magnitudes(volatile const int32_t* results, const fft_result_layout& layout,
                                 int channel, bool band1, int32_t points)
{
  // Each curve maps the results on its own: a copy made through another curve's mapping of the
  // same memory serves as well.
  for (run_copy& c : copies)
    if (c.run == fft_runs_started && c.channel == channel && c.band1 == band1 && c.points == points)
      return c.magnitudes.data();
  run_copy& c = copies[next_slot];
  next_slot = (next_slot + 1) % 4;
  c.run = fft_runs_started;
  c.channel = channel;
  c.band1 = band1;
  c.points = points;
  read_run(c, results, layout);
  return c.magnitudes.data();
}
