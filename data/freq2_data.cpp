#include "data/freq2_data.h"

#include "core/app_config.h"
#include "core/app_state.h"
#include "data/averaging.h"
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
  power = new double[points];
  history = brief_peak_hold ? new double[(size_t)HISTORY_BLOCKS * points] : nullptr;
  reset();
}

template <typename T>
freq2_data<T>::~freq2_data()
{
  unmap_fft_results(results, layout);
  unmap_fft_engine(fft_block);
  delete[] power;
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
  if ((source_number != selected_first && source_number != selected_second) ||
      !wait_for_fft_results(fft_block))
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
  const bool band1 = type == GRAPH_BAND1;
  const double w = infinite_peak_hold || brief_peak_hold
                       ? 0
                       : startup_weight(0.96, update_count, coefficient, &settled);
  for (int32_t i = 0; i < n; i++)
  {
    const int32_t b = spectrum_bin(i, n, band1);
    const double re = results[layout.real_index(channel, b)];
    const double im = results[layout.imag_index(channel, b)];
    const double m = re * re + im * im;
    if (brief_peak_hold)
    {
      double& slot = history[(size_t)history_index * n + i];
      slot = std::max(slot, m);
      double held = m;
      for (int k = 0; k < HISTORY_BLOCKS; k++)
        held = std::max(held, history[(size_t)k * n + i]);
      power[i] = held;
    }
    else if (infinite_peak_hold)
      power[i] = std::max(power[i], m);
    else
      power[i] += w * (m + POWER_FLOOR - power[i]);
  }
  mark_results_consumed();
}

template <typename T>
void freq2_data<T>::process()
{
  if (!new_data)
    return;
  new_data = false;
  const double s = y_scale;
  for (int32_t i = 0; i < this->num_points; i++)
    this->values[i] =
        (T)((10 * std::log10(s * power[i]) - SPECTRUM_OFFSET_DB) / s + spectral_gain_db);
  this->has_result = true;
}

template <typename T>
void freq2_data<T>::reset()
{
  new_data = false;
  std::fill(power, power + this->num_points, POWER_FLOOR);
  update_count = 0;
  settled = false;
  if (brief_peak_hold)
  {
    std::fill(history, history + (size_t)HISTORY_BLOCKS * this->num_points, POWER_FLOOR);
    history_index = 0;
    history_updates = 0;
  }
  selected_first = -1;
  selected_second = -1;
}

template <typename T>
void freq2_data<T>::get_y_range(double* ymin, double* ymax)
{
  *ymin = -110 / y_scale;
  *ymax = -10 / y_scale;
}

template class freq2_data<float>;
