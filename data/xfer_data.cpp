#include "data/xfer_data.h"

#include "core/app_config.h"
#include "core/app_state.h"
#include "core/converter_numbering.h"
#include "data/averaging.h"
#include "data/cross_spectrum.h"
#include "data/fft_run_copy.h"
#include "data/fft_scheduler.h"
#include "data/freq2_data.h"
#include "data/graph_types.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

static constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();
static constexpr double REFERENCE_FLOOR = 1e-30;
// Points below this index lie too close to DC for a usable phase or magnitude.
static constexpr int32_t LOW_POINTS = 500;
// Marks a bin whose first phase difference is already unusable.
static constexpr double NO_SLOPE = 100;
// The character that starts a status text in the graph's status colour.
static constexpr char STATUS_COLOR = 23;
// A bin carries a signal both sources see when their coherence |Sxy|^2 / (Sxx Syy) passes this;
// noise the two do not share averages down towards none. A transfer needs a few such bins in
// view, and an average of a few spectra before coherence means anything.
static constexpr double COHERENT = 0.5;
static constexpr int32_t MIN_COHERENT_BINS = 3;
static constexpr int32_t MIN_AVERAGED_SPECTRA = 8;

// Holds the fitted line; the process method of xfer_data writes these values and sets has_result.
template <typename T>
xfer_data_interp<T>::xfer_data_interp(int32_t points) : base_data<T>(points)
{
  this->owns_values = true;
  this->direct_access = true;
  this->values = new T[points]();
  this->has_result = false;
}

// The fitted line must not widen the automatic y range: the caller's outputs stay as preset.
template <typename T>
void xfer_data_interp<T>::get_y_range(double*, double*)
{}

template <typename T>
xfer_data<T>::xfer_data(int32_t points, int32_t averaging, int32_t reference_, int32_t source,
                        int32_t type_, xfer_data_interp<T>* fit, double y_scale_factor)
    : base_data<T>(points),
      reference(reference_),
      source_number(source),
      type(type_),
      y_scale((float)y_scale_factor),
      band1(is_band1_transfer_type(type_)),
      fit_curve(fit)
{
  this->owns_values = true;
  this->direct_access = true;
  this->values = new T[points]();
  phase = new double[points];
  slope = new double[points];
  badness = new double[points];
  bad = new uint8_t[points];
  // The accumulator may be shared, so it is handed back with release and never deleted here.
  spectrum = cross_spectrum::use(reference, source_number, band1, averaging_coefficient(averaging),
                                 points);
  // Gives the work arrays their first contents, so it must follow the allocations and the use
  // call.
  reset();
}

template <typename T>
xfer_data<T>::~xfer_data()
{
  // fit_curve is only borrowed and is not freed here.
  cross_spectrum::release(spectrum);
  delete[] phase;
  delete[] slope;
  delete[] badness;
  delete[] bad;
}

// The true spacing of the bins, rate / (2 F): band 1 spans 0 ... rate / 2 in F bins. Delays
// computed with rate / F read half their value.
template <typename T>
double xfer_data<T>::delay_bin_mhz()
{
  return adc_rate_mhz / (2.0 * current_config.fft_output_size);
}

template <typename T>
void xfer_data<T>::acquire()
{
  cross_spectrum& c = *spectrum;
  if (seen_update != c.update_count || !graphs_running)
    return;
  // An incomplete run is taken on a later pass, never the memory of the run before it.
  if (c.reference != selected_first || c.source_number != selected_second ||
      !fft_results_complete(c.fft_block))
  {
    request_pair(c.reference, c.source_number);
    return;
  }
  renew_pair(c.reference, c.source_number);
  c.power_count++;
  c.update_count++;
  const double w = startup_weight(0.9, c.power_count, c.coefficient, &c.settled);
  const int32_t n = c.num_points;
  const int32_t* ref = fft_run_channel(c.results, c.layout, 0, n).words;
  const int32_t* source = fft_run_channel(c.results, c.layout, 1, n).words;
  const int32_t stride = c.layout.row_stride;
  for_each_point_bin(c.layout, n, c.band1, [&](int32_t i, int64_t at) {
    const double t = ref[at];
    const double u = ref[at + stride];
    const double y = source[at];
    const double v = source[at + stride];
    c.ref_power[i] += w * (t * t + u * u + REFERENCE_FLOOR - c.ref_power[i]);
    c.source_power[i] += w * (y * y + v * v + REFERENCE_FLOOR - c.source_power[i]);
    c.cross_re[i] += w * (t * y + u * v - c.cross_re[i]);
    c.cross_im[i] += w * (t * v - u * y - c.cross_im[i]);
  });
  mark_results_consumed();
}

// The visible index range, and the zoom shared with the other graphs on the same accumulator.
template <typename T>
void xfer_data<T>::visible_window(int32_t* first, int32_t* last)
{
  *first = 0;
  *last = this->num_points - 1;
  // Without a graph the whole range counts as visible.
  curve_graph* g = this->graph;
  if (!g)
    return;
  double xmin, xmax;
  g->curve_view_x(&xmin, &xmax);
  const double start = g->curve_x_data_start();
  const double step = g->curve_x_data_step();
  cross_spectrum& c = *spectrum;
  // If this view stood still but the shared one differs, another graph was zoomed and its view is
  // adopted; if this view moved, it is published instead. The shared limits are in bins because
  // graphs may use different x units.
  const bool unchanged = xmin == last_view_xmin && xmax == last_view_xmax;
  const double shared_min = c.view_min_bins * step;
  const double shared_max = c.view_max_bins * step;
  // Compared as floats, so that rounding in the conversion to bins and back does not pass for a
  // zoom.
  if (unchanged && ((float)shared_min != (float)xmin || (float)shared_max != (float)xmax))
  {
    xmin = last_view_xmin = shared_min;
    xmax = last_view_xmax = shared_max;
    g->curve_adopt_view_x(xmin, xmax);
  }
  else if (!unchanged)
  {
    last_view_xmin = xmin;
    last_view_xmax = xmax;
    c.view_min_bins = xmin / step;
    c.view_max_bins = xmax / step;
  }
  *first = (int32_t)((xmin - start) / step);
  *last = (int32_t)((xmax - start) / step);
}

// Phase slope per bin from the widest symmetric span, up to 20 differences, whose phase steps
// stay small; NO_SLOPE where even neighbours differ too much.
template <typename T>
void xfer_data<T>::local_slopes()
{
  const int32_t n = this->num_points;
  slope[0] = 0;
  for (int32_t j = 1; j < n; j++)
  {
    double kept = 0;
    int32_t kept_count = 0;
    int32_t l = 0;
    // Phases are in turns. At a steady 0.01 turns per bin the spans of 1, 3, 5, 7 and 9 bins give
    // 0.01 to 0.09; the next gives 0.11 and stops the loop with l = 5, so the slope is 0.09 / 9 =
    // 0.01.
    for (;; l++)
    {
      if (j + l >= n || l == j)
        break;
      double d = phase[j + l] - phase[j - l - 1];
      if (d > 0.5)
        d -= 1;
      else if (d < -0.5)
        d += 1;
      if (std::fabs(d) > 0.1)
        break;
      kept = d;
      if (++kept_count == 20)
      {
        // Steps past the span just kept, as the other exits do, so that 2 * l - 1 is the width of
        // the last kept span in every case.
        l++;
        break;
      }
    }
    slope[j] = kept_count == 0 ? NO_SLOPE : kept / (2 * l - 1);
  }
}

// Marks points whose local delay jumps or whose slope is unusable; the badness persists from
// call to call, so a point changes class only after a few consistent verdicts.
template <typename T>
void xfer_data<T>::classify_points()
{
  const int32_t n = this->num_points;
  const double g = delay_bin_mhz();
  // The outermost points have too few neighbours for the smoothing below; fixed at 1, they feed
  // into it as bad.
  for (int32_t i : {0, 1, n - 2, n - 1})
  {
    bad[i] = 1;
    badness[i] = 1.0;
  }
  const int32_t low_end = std::min(n - 3, LOW_POINTS - 1);
  // Points near DC are drawn towards bad on every call, whatever their slope.
  for (int32_t i = 2; i <= low_end; i++)
  {
    badness[i] += (1 - badness[i]) * 0.5;
    badness[i] = 0.3 * (badness[i + 1] + badness[i - 1]) + 0.4 * badness[i];
    bad[i - 1] = bad[i] = 1;
  }
  // Turns per bin divided by MHz per bin gives microseconds, and 1000 makes that nanoseconds: a
  // slope of -0.001 at 0.1 MHz per bin is a delay of 10 ns.
  double p = -slope[std::max(low_end, 0)] * 1000 / g;
  for (int32_t i = std::max(low_end + 1, 2); i <= n - 3; i++)
  {
    const double d = -slope[i] * 1000 / g;
    // A jump of more than 100 ns from the point before, or a slope marked NO_SLOPE, is bad at
    // once. The jump lies between two points, so both are marked.
    const bool forced = std::fabs(d - p) > 100 || std::fabs(slope[i]) > 0.5;
    badness[i] += ((forced ? 1.0 : 0.0) - badness[i]) * 0.5;
    // The left neighbour already has this call's badness, the right one still has that of the
    // previous call.
    badness[i] = 0.3 * (badness[i + 1] + badness[i - 1]) + 0.4 * badness[i];
    p = d;
    if (forced)
    {
      bad[i - 1] = bad[i] = 1;
      continue;
    }
    // The offset adds hysteresis: a bad point turns good only below 0.1, a good one turns bad only
    // above 0.6, and in between the class stays.
    const double v = badness[i] + (bad[i] ? 0.1 : -0.1);
    if (v < 0.2)
      bad[i] = 0;
    else if (v > 0.5)
      bad[i] = 1;
  }
}

template <typename T>
void xfer_data<T>::group_delay()
{
  const int32_t n = this->num_points;
  const double g = delay_bin_mhz();
  for (int32_t i = 0; i < n; i++)
  {
    double value = NOT_A_NUMBER;
    if (!bad[i])
    {
      double sum = 0;
      int32_t count = 0;
      // Averages the good slopes up to 20 points either side. It starts at 1 because slope[0] has
      // no earlier bin to be measured from.
      for (int32_t l = std::max(i - 20, 1); l <= i + 20 && l < n; l++)
        if (!bad[l] && std::isfinite(slope[l]))
        {
          sum += slope[l];
          count++;
        }
      if (count > 0)
        value = sum / count * -1000 / g;
    }
    this->values[i] = (T)value;
  }
}

// The phase less the fitted line, unwrapped along the good points, near 0 where the run starts.
template <typename T>
void xfer_data<T>::phase_residual(int32_t a, double reference_phase)
{
  const int32_t n = this->num_points;
  // The fitted line carried back to bin 0, with whole turns removed.
  double base = reference_phase - a * avg_slope;
  base -= std::floor(base);
  double r = 0;
  double carried = 0;
  for (int32_t i = 0; i < n; i++)
  {
    double x = phase[i] - base + carried;
    // Moves x by whole turns to within half a turn of r, the last good value. Bad points are
    // placed this way too but never update r, so noise cannot pull the unwrapping off course.
    while (x - r < -0.5)
      x += 1;
    while (x - r > 0.5)
      x -= 1;
    if (i == a)
    {
      // At the start of the run, whole turns are taken off this point and every value already
      // written, which puts the run near 0 without a step at a.
      const double q = std::floor(x + 0.5);
      if (q != 0)
      {
        for (int32_t k = 0; k < a; k++)
          this->values[k] = (T)(this->values[k] - q);
        x -= q;
      }
    }
    if (!bad[i])
      r = x;
    this->values[i] = (T)(i < LOW_POINTS ? NOT_A_NUMBER : x);
    // Dropping whole turns from base and carrying those of r keeps the numbers small and the loops
    // above short; the value still lands next to r.
    base += avg_slope - std::floor(base);
    carried = std::floor(r);
  }
}

// Whether a signal both sources see shows in the bins lo ... hi; if not, the status names the
// reference, or the source when it is plainly the weaker.
template <typename T>
bool xfer_data<T>::signal_in_view(int32_t lo, int32_t hi)
{
  cross_spectrum& c = *spectrum;
  if (c.power_count < MIN_AVERAGED_SPECTRA)
    return true;
  int32_t coherent = 0;
  double ref_sum = 0, source_sum = 0;
  for (int32_t i = std::max(lo, LOW_POINTS); i <= hi; i++)
  {
    const double cross = c.cross_re[i] * c.cross_re[i] + c.cross_im[i] * c.cross_im[i];
    coherent += cross > COHERENT * c.ref_power[i] * c.source_power[i];
    ref_sum += c.ref_power[i];
    source_sum += c.source_power[i];
  }
  if (coherent >= MIN_COHERENT_BINS)
    return true;
  snprintf(status_text, sizeof status_text, "%cNo signal on %s: turn on a DAC output", STATUS_COLOR,
           source_label(2 * source_sum < ref_sum ? source_number : reference));
  return false;
}

template <typename T>
void xfer_data<T>::process()
{
  const int32_t n = this->num_points;
  const double g = delay_bin_mhz();
  const double s = y_scale;
  cross_spectrum& c = *spectrum;

  int32_t first, last;
  visible_window(&first, &last);
  const int32_t k = (last - first) * 15 / 100;
  const int32_t lo = std::clamp(first + k, 0, n - 1);
  const int32_t hi = std::clamp(last - k, 0, n - 1);

  if (seen_update == c.update_count)
    return;
  seen_update = c.update_count;
  process_count++;
  this->has_result = true;

  if (!signal_in_view(lo, hi))
  {
    // Numbers of noise would look like a measurement: say what is missing instead.
    for (int32_t i = 0; i < n; i++)
      this->values[i] = (T)NOT_A_NUMBER;
    if (fit_curve)
    {
      for (int32_t i = 0; i < n; i++)
        fit_curve->values[i] = (T)NOT_A_NUMBER;
      fit_curve->has_result = true;
    }
    if (this->graph)
      this->graph->curve_post_status(status_text);
    posted_no_signal = true;
    return;
  }
  // A magnitude has no status of its own: the notice goes with the signal's return.
  if (posted_no_signal && is_magnitude_type(type) && this->graph)
    this->graph->curve_post_status(nullptr);
  posted_no_signal = false;

  if (is_magnitude_type(type))
  {
    for (int32_t i = 0; i < n; i++)
    {
      if (i < LOW_POINTS)
      {
        this->values[i] = (T)NOT_A_NUMBER;
        continue;
      }
      const double m = std::sqrt(c.cross_re[i] * c.cross_re[i] + c.cross_im[i] * c.cross_im[i]);
      const double db = 20 * std::log10((m + REFERENCE_FLOOR) / c.ref_power[i] * s) / s;
      this->values[i] = (T)std::clamp(db, -100.0, 100.0);
    }
    return;
  }

  for (int32_t i = 0; i < n; i++)
  {
    phase[i] = std::atan2(c.cross_im[i], c.cross_re[i]) / (2 * M_PI);
    if (!band1)
      phase[i] = -phase[i];
  }
  local_slopes();
  classify_points();

  // The longest run of good points in the measurement window; the first of equal runs wins.
  int32_t a = lo, e = lo;
  int32_t best_length = 0;
  int32_t run_start = -1;
  for (int32_t i = lo; i < hi; i++)
  {
    if (bad[i])
    {
      run_start = -1;
      continue;
    }
    if (run_start < 0)
      run_start = i;
    if (i - run_start + 1 > best_length)
    {
      best_length = i - run_start + 1;
      a = run_start;
      e = i;
    }
  }

  double reference_phase = 0;
  if (a == e)
  {
    avg_slope = 0;
    snprintf(status_text, sizeof status_text, "%cPut good phases in center to measure delay",
             STATUS_COLOR);
  }
  else
  {
    double sum = 0;
    for (int32_t i = a + 1; i <= e; i++)
    {
      const double step = phase[i] - phase[i - 1];
      sum += step - std::floor(step + 0.5);
    }
    avg_slope = sum / (e - a);
    reference_phase = phase[a];
    snprintf(status_text, sizeof status_text, "%cAverage delay %.3fns", STATUS_COLOR,
             -avg_slope * 1000 / g);
  }
  if (this->graph)
    this->graph->curve_post_status(status_text);

  if (is_group_delay_type(type))
    group_delay();
  else
    phase_residual(a, reference_phase);

  if (fit_curve)
  {
    const double line = is_group_delay_type(type) ? -avg_slope * 1000 / g : 0;
    for (int32_t i = 0; i < n; i++)
      fit_curve->values[i] = (T)(i > a && i < e ? line : NOT_A_NUMBER);
    fit_curve->has_result = true;
  }

  if (is_phase_debug_type(type))
    for (int32_t i = 0; i < n; i++)
      this->values[i] = (T)(bad[i] ? NOT_A_NUMBER : -slope[i] * 1000 / g);
}

template <typename T>
void xfer_data<T>::reset()
{
  // Restarts the shared accumulator, so the other curves on it lose their averages as well.
  spectrum->restart();
  seen_update = 0;
  const int32_t n = this->num_points;
  std::fill(this->values, this->values + n, (T)0);
  this->has_result = false;
  // classify_points carries badness from call to call, so old verdicts must be cleared here.
  std::fill(badness, badness + n, 0.0);
  std::fill(slope, slope + n, 0.0);
  std::fill(phase, phase + n, 0.0);
  std::fill(bad, bad + n, (uint8_t)0);
  avg_slope = 0;
  process_count = 0;
}

template <typename T>
void xfer_data<T>::get_y_range(double* ymin, double* ymax)
{
  if (is_magnitude_type(type))
  {
    *ymin = -110 / y_scale;
    *ymax = -10 / y_scale;
  }
  else if (is_group_delay_type(type))
  {
    *ymin = 12.5;
    *ymax = 137.5;
  }
  else
  {
    *ymin = -1;
    *ymax = 1;
  }
}

template class xfer_data_interp<float>;
template class xfer_data<float>;
