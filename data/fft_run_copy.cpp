#include "data/fft_run_copy.h"

#include "platform/device_memory.h"

#include <algorithm>
#include <cstddef>
#include <vector>

int64_t fft_runs_started = 0;

namespace {

struct channel_copy
{
  int64_t run = -1;
  int channel = 0;
  int32_t points = 0;
  std::vector<int32_t> re, im;
};

struct magnitude_copy
{
  int64_t run = -1;
  int channel = 0;
  bool band1 = true;
  int32_t points = 0;
  std::vector<double> magnitudes;
};

// Two channels of a run, and their magnitudes in both bands.
channel_copy channels[2];
magnitude_copy magnitudes[4];
int next_magnitudes = 0;

// Rows whose bins fill their slots are one stretch of memory, read in one go; otherwise row by
// row, a row's real parts, then its imaginary parts.
void read_channel(channel_copy& c, volatile const int32_t* results, const fft_result_layout& layout)
{
  c.re.resize((size_t)c.points);
  c.im.resize((size_t)c.points);
  const int32_t per_row = layout.bins_per_row;
  auto* block = (volatile const uint32_t*)(results + layout.real_index(c.channel, 0));
  if (per_row == layout.row_stride && c.points % per_row == 0)
  {
    static std::vector<int32_t> rows;
    rows.resize(2 * (size_t)c.points);
    read_device_words((uint32_t*)rows.data(), block, rows.size());
    for (int32_t b0 = 0; b0 < c.points; b0 += per_row)
    {
      const int32_t* row = &rows[2 * (size_t)b0];
      std::copy(row, row + per_row, &c.re[(size_t)b0]);
      std::copy(row + per_row, row + 2 * per_row, &c.im[(size_t)b0]);
    }
    return;
  }
  for (int32_t b0 = 0; b0 < c.points; b0 += per_row)
  {
    const int32_t n = b0 + per_row < c.points ? per_row : c.points - b0;
    auto* row = (volatile const uint32_t*)(results + layout.real_index(c.channel, b0));
    read_device_words((uint32_t*)&c.re[(size_t)b0], row, (size_t)n);
    read_device_words((uint32_t*)&c.im[(size_t)b0], row + layout.row_stride, (size_t)n);
  }
}

void work_out(magnitude_copy& m, const fft_channel_copy& bins)
{
  m.magnitudes.resize((size_t)m.points);
  double* out = m.magnitudes.data();
  const int32_t points = m.points;
  for (int32_t b = 1; b < points; b++)
  {
    const double r = bins.re[b];
    const double i = bins.im[b];
    // Point i shows bin spectrum_bin(i): band 1 point b, band 2 point points - b.
    out[m.band1 ? b : points - b] = r * r + i * i;
  }
  // Bin 1 (band 1) or points - 1 (band 2), the bin of point 1, also stands at point 0.
  if (points > 1)
    out[0] = out[1];
}

}  // namespace

fft_channel_copy fft_run_channel(volatile const int32_t* results, const fft_result_layout& layout,
                                 int channel, int32_t points)
{
  // Each curve maps the results on its own: a copy made through another curve's mapping of the
  // same memory serves as well.
  channel_copy& c = channels[channel];
  if (c.run != fft_runs_started || c.points != points)
  {
    c.run = fft_runs_started;
    c.channel = channel;
    c.points = points;
    read_channel(c, results, layout);
  }
  return {c.re.data(), c.im.data()};
}

const double* fft_run_magnitudes(volatile const int32_t* results, const fft_result_layout& layout,
                                 int channel, bool band1, int32_t points)
{
  for (magnitude_copy& m : magnitudes)
    if (m.run == fft_runs_started && m.channel == channel && m.band1 == band1 && m.points == points)
      return m.magnitudes.data();
  magnitude_copy& m = magnitudes[next_magnitudes];
  next_magnitudes = (next_magnitudes + 1) % 4;
  m.run = fft_runs_started;
  m.channel = channel;
  m.band1 = band1;
  m.points = points;
  work_out(m, fft_run_channel(results, layout, channel, points));
  return m.magnitudes.data();
}
