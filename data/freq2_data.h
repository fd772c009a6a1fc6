#pragma once

#include "data/base_data.h"
#include "data/fft_engine.h"

#include <vector>

// Turns the squared magnitude of the engine's integer results into dB relative to full scale.
constexpr double SPECTRUM_OFFSET_DB = 131.1;

// Points first ... last of a curve in groups of step.
struct spectrum_columns
{
  int64_t first = -1, last = -1, step = 0;

  bool operator==(const spectrum_columns& o) const
  {
    return first == o.first && last == o.last && step == o.step;
  }
  int64_t count() const { return (last - first) / step + 1; }
};

// The band-1 or band-2 power spectrum of one source in dB, averaged or peak-held.
template <typename T>
class freq2_data : public base_data<T>
{
 public:
  static constexpr int HISTORY_BLOCKS = 10;
  static constexpr int UPDATES_PER_BLOCK = 5;

  double coefficient;
  bool infinite_peak_hold;
  bool brief_peak_hold;
  int32_t source_number;
  int32_t type;  // 1 or 5
  volatile uint32_t* fft_block;
  fft_result_layout layout;
  volatile int32_t* results;
  double* power;
  double* history;  // HISTORY_BLOCKS x num_points, brief peak hold only
  int32_t history_index = 0;
  int32_t history_updates = 0;
  float y_scale;
  int32_t update_count = 0;
  bool settled = false;
  bool new_data = false;
  // The values are worked out from the power of the last process only when asked for (value,
  // exports); drawing works from that power, turning only each column's extremes into dB.
  // shown_power is never written by acquire: it writes into the other buffer instead.
  double* shown_power = nullptr;
  double* power_buffers[2] = {};
  double shown_gain_db = 0;
  bool values_stale = false;
  // The columns column_extremes last worked out, kept until a new result is shown: a frame that
  // redraws the curve without one (another source's run came, the graphs are stopped, a marker
  // moved) copies them.
  std::vector<float> kept_columns;
  int64_t kept_first = -1, kept_last = -1, kept_step = 0;
  // acquire takes the power extremes of the columns last drawn while it averages, each value
  // still in a register, so drawing a new result only turns them into dB. One set per power
  // buffer, for the columns of power_columns[b] (step 0: none).
  spectrum_columns drawn_columns;
  // Set when columns are drawn: with nobody watching, runs come with no drawing between them
  // and take no extremes.
  bool columns_drawn = false;
  spectrum_columns power_columns[2];
  std::vector<double> power_extremes[2];

  freq2_data(int32_t points, int32_t averaging, int32_t source, int32_t graph_type,
             double y_scale_factor);
  ~freq2_data() override;

  void acquire() override;
  void process() override;
  void reset() override;
  void get_y_range(double* ymin, double* ymax) override;
  void process_for_drawing() override;
  T value(int i) override;
  bool column_extremes(int64_t first, int64_t last, int64_t step, float* pairs) override;

  // The value of a power as process shows it.
  T shown_value(double p) const;

 private:
  double* writable_power();
  int buffer_of(const double* p) const { return p == power_buffers[1] ? 1 : 0; }
  void update_values();
};

extern template class freq2_data<float>;

// The result-memory bin shown at point i: band 1 runs upward from bin 1 (bin 0 carries the
// offset), band 2 downward from the top.
inline int32_t spectrum_bin(int32_t i, int32_t points, bool band1)
{
  if (band1)
    return i == 0 ? 1 : i;
  return i == 0 ? points - 1 : points - i;
}
