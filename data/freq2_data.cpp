#include "data/freq2_data.h"

#include "core/app_config.h"
#include "core/app_state.h"
#include "data/averaging.h"
#include "data/fft_run_copy.h"
#include "data/fft_scheduler.h"
#include "data/graph_types.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Each averaged power carries this floor, so the logarithm of an empty bin stays finite.
static constexpr double POWER_FLOOR = 1e-7;

namespace {

// Two powers in one register (SSE2 on the host, NEON on the board): the same IEEE operations
// lane by lane as one at a time, so the results are bit for bit those of a plain loop.
typedef double pair __attribute__((vector_size(16)));

pair load(const double* p)
{
  pair v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void store(double* p, pair v)
{
  std::memcpy(p, &v, sizeof v);
}

// The kinds of update: at(i) stores the new power of points i and i + 1 and returns it; one(i)
// does the same for point i alone. Each pair's loads come before its store, so the power may be
// averaged in place.
struct exponential_average
{
  double* p;
  const double* old;
  const double* m;
  double w;

  pair at(int64_t i) const
  {
    const pair o = load(old + i);
    const pair v = o + w * (load(m + i) + POWER_FLOOR - o);
    store(p + i, v);
    return v;
  }
  double one(int64_t i) const { return p[i] = old[i] + w * (m[i] + POWER_FLOOR - old[i]); }
};

struct infinite_hold
{
  double* p;
  const double* old;
  const double* m;

  pair at(int64_t i) const
  {
    const pair o = load(old + i), x = load(m + i);
    const pair v = o < x ? x : o;  // std::max(o, x)
    store(p + i, v);
    return v;
  }
  double one(int64_t i) const { return p[i] = std::max(old[i], m[i]); }
};

struct brief_hold
{
  double* p;
  const double* history;
  const double* m;
  int64_t n;
  int blocks;

  pair at(int64_t i) const
  {
    pair v = load(m + i);
    for (int b = 0; b < blocks; b++)
    {
      const pair h = load(history + b * n + i);
      v = v < h ? h : v;  // std::max(v, h)
    }
    store(p + i, v);
    return v;
  }
  double one(int64_t i) const
  {
    double v = m[i];
    for (int b = 0; b < blocks; b++)
      v = std::max(v, history[b * n + i]);
    return p[i] = v;
  }
};

// Only reads the power.
struct read_only
{
  const double* p;

  pair at(int64_t i) const { return load(p + i); }
  double one(int64_t i) const { return p[i]; }
};

template <class Update>
void update_points(const Update& u, int64_t a, int64_t e)
{
  int64_t i = a;
  for (; i + 1 <= e; i += 2)
    u.at(i);
  for (; i <= e; i++)
    u.one(i);
}

// Updates points a ... e and returns their smallest and largest new power. A power is never NaN,
// so the extremes do not depend on the order they are taken in.
template <class Update>
void update_extremes(const Update& u, int64_t a, int64_t e, double* lo_hi)
{
  pair lo0;
  int64_t i = a + 2;
  if (a < e)
    lo0 = u.at(a);
  else
  {
    const double v = u.one(a);
    lo0 = pair{v, v};
    i = a + 1;
  }
  pair hi0 = lo0, lo1 = lo0, hi1 = lo0;
  for (; i + 3 <= e; i += 4)
  {
    const pair v0 = u.at(i), v1 = u.at(i + 2);
    lo0 = v0 < lo0 ? v0 : lo0;
    hi0 = v0 > hi0 ? v0 : hi0;
    lo1 = v1 < lo1 ? v1 : lo1;
    hi1 = v1 > hi1 ? v1 : hi1;
  }
  if (i + 1 <= e)
  {
    const pair v = u.at(i);
    lo0 = v < lo0 ? v : lo0;
    hi0 = v > hi0 ? v : hi0;
    i += 2;
  }
  lo0 = lo1 < lo0 ? lo1 : lo0;
  hi0 = hi1 > hi0 ? hi1 : hi0;
  double lo = lo0[1] < lo0[0] ? lo0[1] : lo0[0];
  double hi = hi0[1] > hi0[0] ? hi0[1] : hi0[0];
  for (; i <= e; i++)
  {
    const double v = u.one(i);
    lo = v < lo ? v : lo;
    hi = v > hi ? v : hi;
  }
  lo_hi[0] = lo;
  lo_hi[1] = hi;
}

// Updates points 0 ... n - 1 (of those only the ones in columns c when skip_outside), taking the
// power extremes of the columns c (step 0: none) into lo_hi.
template <class Update>
void update_columns(const Update& u, int64_t n, const spectrum_columns& c, double* lo_hi,
                    bool skip_outside = false)
{
  if (c.step == 0)
  {
    update_points(u, 0, n - 1);
    return;
  }
  if (!skip_outside)
    update_points(u, 0, c.first - 1);
  for (int64_t i = c.first, k = 0; i <= c.last; i += c.step, k++)
    update_extremes(u, i, std::min(i + c.step - 1, c.last), lo_hi + 2 * k);
  if (!skip_outside)
    update_points(u, c.last + 1, n - 1);
}

}  // namespace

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
  // reset needs power and history in place. It fills only one of the two power buffers; the other
  // stays uninitialised until writable_power switches to it, and is then overwritten in full.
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
  // The extremes of the columns last drawn, if they still fit the curve and were drawn since
  // the last run.
  const int b = buffer_of(p);
  const spectrum_columns& c = drawn_columns;
  power_columns[b] = columns_drawn && c.step > 0 && c.last < n ? c : spectrum_columns{};
  columns_drawn = false;
  if (power_columns[b].step > 0 && (int64_t)power_extremes[b].size() < 2 * c.count())
    power_extremes[b].resize((size_t)(2 * c.count()));
  double* extremes = power_extremes[b].data();
  if (brief_peak_hold)
  {
    double* block = history + (size_t)history_index * n;
    for (int32_t i = 0; i < n; i++)
      block[i] = std::max(block[i], m[i]);
    update_columns(brief_hold{p, history, m, n, HISTORY_BLOCKS}, n, power_columns[b], extremes);
  }
  else if (infinite_peak_hold)
    update_columns(infinite_hold{p, old_power, m}, n, power_columns[b], extremes);
  else
    update_columns(exponential_average{p, old_power, m, w}, n, power_columns[b], extremes);
  mark_results_consumed();
}

// Moves power to the other buffer only if the current one is on show. Several acquires between two
// draws therefore keep updating the same buffer in place. Callers must write every point.
template <typename T>
double* freq2_data<T>::writable_power()
{
  if (power == shown_power)
    power = power == power_buffers[0] ? power_buffers[1] : power_buffers[0];
  return power;
}

// With a y scale of 1 and no gain, the floor power 1e-7 gives -70 - 131.1 = -201.1 dB.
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
  const spectrum_columns asked{first, last, step};
  const int64_t columns = asked.count();
  columns_drawn = true;
  if (step == kept_step && first == kept_first && last == kept_last)
  {
    std::copy(kept_columns.begin(), kept_columns.begin() + 2 * columns, pairs);
    return true;
  }
  // Later runs take these columns' extremes as they average.
  drawn_columns = asked;
  const int b = buffer_of(shown_power);
  if (!(power_columns[b] == asked))
  {
    if ((int64_t)power_extremes[b].size() < 2 * columns)
      power_extremes[b].resize((size_t)(2 * columns));
    update_columns(read_only{shown_power}, this->num_points, asked, power_extremes[b].data(), true);
    power_columns[b] = asked;
  }
  const double* lo_hi = power_extremes[b].data();
  for (int64_t k = 0; k < columns; k++)
  {
    const double lo = lo_hi[2 * k], hi = lo_hi[2 * k + 1];
    pairs[2 * k] = (float)shown_value(lo);
    pairs[2 * k + 1] = lo == hi ? pairs[2 * k] : (float)shown_value(hi);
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
  power_columns[buffer_of(p)] = {};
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
