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
  std::vector<int32_t> words;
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
  const int32_t per_row = layout.bins_per_row;
  const int32_t rows = (c.points + per_row - 1) / per_row;
  c.words.resize((size_t)rows * 2 * layout.row_stride);
  auto* block = (volatile const uint32_t*)(results + layout.real_index(c.channel, 0));
  auto* to = (uint32_t*)c.words.data();
  if (per_row == layout.row_stride && c.points % per_row == 0)
  {
    read_device_words(to, block, c.words.size());
    return;
  }
  for (int32_t r = 0; r < rows; r++)
  {
    const int32_t n = (r + 1) * per_row <= c.points ? per_row : c.points - r * per_row;
    const size_t at = (size_t)r * 2 * layout.row_stride;
    read_device_words(to + at, block + at, (size_t)n);
    read_device_words(to + at + layout.row_stride, block + at + layout.row_stride, (size_t)n);
  }
}

// Row by row, each row's bins in one straight loop over the copy. Point 0 shows the bin of
// point 1 in both bands.
void work_out(magnitude_copy& m, const fft_result_layout& layout, const int32_t* words)
{
  m.magnitudes.resize((size_t)m.points);
  double* out = m.magnitudes.data();
  const int32_t per_row = layout.bins_per_row, points = m.points;
  const int64_t stride = layout.row_stride;
  int64_t row = 0;
  for (int32_t b0 = 0; b0 < points; b0 += per_row, row += 2 * stride)
  {
    const int32_t* re = words + row - b0;
    const int32_t* im = re + stride;
    const int32_t end = std::min(b0 + per_row, points);
    if (m.band1)
      for (int32_t b = std::max(b0, 1); b < end; b++)
      {
        const double r = re[b], i = im[b];
        out[b] = r * r + i * i;
      }
    else
      for (int32_t b = std::max(b0, 1); b < end; b++)
      {
        const double r = re[b], i = im[b];
        out[points - b] = r * r + i * i;
      }
  }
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
  return {c.words.data()};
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
  work_out(m, layout, fft_run_channel(results, layout, channel, points).words);
  return m.magnitudes.data();
}
