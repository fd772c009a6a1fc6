#include "data/freq2_data.h"

#include "core/app_config.h"
#include "core/app_state.h"
#include "data/averaging.h"
#include "data/fft_run_copy.h"
#include "data/fft_scheduler.h"
#include "data/graph_types.h"

#include <algorithm>
#include <cmath>

// Each averaged power carries this floor, so the logarithm of an empty bin stays finite.
static constexpr double POWER_FLOOR = 1e-7;

template <typename T>
freq2_data<T>::freq2_data(int32_t points, int32_t averaging, int32_t source, int32_t graph_type,
                          double y_scale_factor)
    : base_data<T>(points),
      coefficient(averaging_coefficient(averaging)),
      infinite_peak_hold(averaging == AVERAGING_INFINITE_PEAK_HOLD),
      brief_peak_hold(averaging == AVERAGING_BRIEF_PEAK_HOLD),
      source_number(source),
      type(graph_type),
      y_scale((float)y_scale_factor)
{
  this->owns_values = true;
  this->direct_access = true;
  this->values = new T[points]();
  this->has_result = false;
  fft_block = map_fft_engine();
  layout = read_fft_result_layout(fft_block);
  results = map_fft_results(layout);
  power_buffers[0] = new double[points];
  power_buffers[1] = new double[points];
  power = power_buffers[0];
  history = brief_peak_hold ? new double[(size_t)HISTORY_BLOCKS * points] : nullptr;
  reset();
}

template <typename T>
freq2_data<T>::~freq2_data()
{
  unmap_fft_results(results, layout);
  unmap_fft_engine(fft_block);
  delete[] power_buffers[0];
  delete[] power_buffers[1];
  delete[] history;
}

template <typename T>
void freq2_data<T>::acquire()
{
  if (!graphs_running)
    return;
  // Only the curves of the selected sources wait for the engine: with sixteen curves, each
  // waiting up to 2 ms for a late run held the main loop for tens of milliseconds a pass. A late
  // run is left for the next pass; the selection waits for it.
  const bool delivered = source_number == selected_first ||
                         (source_number == selected_second && selected_second_wanted);
  if (!delivered || !wait_for_fft_results(fft_block))
  {
    request_source(source_number);
    return;
  }
  renew_source(source_number);
  update_count++;
  new_data = true;

  const int32_t n = this->num_points;
  if (brief_peak_hold && ++history_updates > UPDATES_PER_BLOCK - 1)
  {
    history_updates = 0;
    history_index = (history_index + 1) % HISTORY_BLOCKS;
    std::fill(history + (size_t)history_index * n, history + (size_t)(history_index + 1) * n,
              POWER_FLOOR);
  }

  const int channel = source_number == selected_second ? 1 : 0;
  const double* m = fft_run_magnitudes(results, layout, channel, type == GRAPH_BAND1, n);
  const double w = infinite_peak_hold || brief_peak_hold
                       ? 0
                       : startup_weight(0.96, update_count, coefficient, &settled);
  const double* old_power = power;
  double* p = writable_power();
  if (brief_peak_hold)
  {
    double* block = history + (size_t)history_index * n;
    for (int32_t i = 0; i < n; i++)
      block[i] = std::max(block[i], m[i]);
    for (int32_t i = 0; i < n; i++)
    {
      double held = m[i];
      for (int k = 0; k < HISTORY_BLOCKS; k++)
        held = std::max(held, history[(size_t)k * n + i]);
      p[i] = held;
    }
  }
  else if (infinite_peak_hold)
    for (int32_t i = 0; i < n; i++)
      p[i] = std::max(old_power[i], m[i]);
  else
    for (int32_t i = 0; i < n; i++)
      p[i] = old_power[i] + w * (m[i] + POWER_FLOOR - old_power[i]);
  mark_results_consumed();
}

template <typename T>
double* freq2_data<T>::writable_power()
{
  if (power == shown_power)
    power = power == power_buffers[0] ? power_buffers[1] : power_buffers[0];
  return power;
}

template <typename T>
T freq2_data<T>::shown_value(double p) const
{
  const double s = y_scale;
  return (T)((10 * std::log10(s * p) - SPECTRUM_OFFSET_DB) / s + shown_gain_db);
}

template <typename T>
void freq2_data<T>::process()
{
  process_for_drawing();
  if (values_stale)
    update_values();
}

template <typename T>
void freq2_data<T>::process_for_drawing()
{
  if (!new_data)
    return;
  new_data = false;
  shown_power = power;
  shown_gain_db = spectral_gain_db;
  values_stale = true;
  kept_step = 0;
  this->has_result = true;
}

template <typename T>
void freq2_data<T>::update_values()
{
  values_stale = false;
  for (int32_t i = 0; i < this->num_points; i++)
    this->values[i] = shown_value(shown_power[i]);
}

template <typename T>
T freq2_data<T>::value(int i)
{
  if (values_stale)
    update_values();
  return this->values[i];
}

// The dB scale rises with the power, so a column's extremes in dB are those of its power.
template <typename T>
bool freq2_data<T>::column_extremes(int64_t first, int64_t last, int64_t step, float* pairs)
{
  if (!shown_power)
    return false;
  const int64_t columns = (last - first) / step + 1;
  if (step == kept_step && first == kept_first && last == kept_last)
  {
    std::copy(kept_columns.begin(), kept_columns.begin() + 2 * columns, pairs);
    return true;
  }
  const double* p = shown_power;
  int n = 0;
  for (int64_t i = first; i <= last; i += step, n++)
  {
    const int64_t end = i + step - 1 < last ? i + step - 1 : last;
    double lo = p[i], hi = p[i];
    for (int64_t j = i + 1; j <= end; j++)
    {
      lo = p[j] < lo ? p[j] : lo;
      hi = p[j] > hi ? p[j] : hi;
    }
    pairs[2 * n] = (float)shown_value(lo);
    pairs[2 * n + 1] = lo == hi ? pairs[2 * n] : (float)shown_value(hi);
  }
  if ((int64_t)kept_columns.size() < 2 * columns)
    kept_columns.resize((size_t)(2 * columns));
  std::copy(pairs, pairs + 2 * columns, kept_columns.begin());
  kept_first = first;
  kept_last = last;
  kept_step = step;
  return true;
}

template <typename T>
void freq2_data<T>::reset()
{
  new_data = false;
  double* p = writable_power();
  std::fill(p, p + this->num_points, POWER_FLOOR);
  update_count = 0;
  settled = false;
  if (brief_peak_hold)
  {
    std::fill(history, history + (size_t)HISTORY_BLOCKS * this->num_points, POWER_FLOOR);
    history_index = 0;
    history_updates = 0;
  }
  restart_fft_selection();
}

template <typename T>
void freq2_data<T>::get_y_range(double* ymin, double* ymax)
{
  *ymin = -110 / y_scale;
  *ymax = -10 / y_scale;
}

template class freq2_data<float>;
