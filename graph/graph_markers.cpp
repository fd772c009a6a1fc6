#include "graph/graph_markers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/app_config.h"
#include "data/graph_types.h"
#include "data/spectrum_window.h"
#include "toolkit/display.h"
#include "graph/graph.h"
#include "graph/graph_data.h"
#include "util/time_of_day.h"

namespace {

constexpr int L = spectrum_window::MAIN_LOBE_HALF_WIDTH;
// A marker placed by hand looks at least this many pixels either side for its peak: a finger
// is not as fine as a column.
constexpr double REACH_PIXELS = 5;

bool is_spectrum(const graph& g)
{
  return g.data->type == GRAPH_BAND1 || g.data->type == GRAPH_BAND2;
}

// Point i of curve k in the graph's units (NaN where there is none).
double value_at(graph& g, int k, int64_t i)
{
  if (i < 0 || i >= g.num_points)
    return NAN;
  return (double)g.data->point_value(k, (int)i) * g.data->y_scale_factor;
}

// Where x = x_steps * step lies among the points, fractionally.
double point_index(const graph& g, double x_steps)
{
  return x_steps - g.data->x_data_start / g.data->x_data_step;
}

// The point nearest x_steps. A marker kept in a setup file may lie anywhere a double reaches,
// beyond what an integer holds: far outside it stays far outside (a trillion points away, where
// neither its reach nor any curve gets to), without overflowing.
int64_t nearest_point(const graph& g, double x_steps)
{
  constexpr double FAR = 1e12;
  const double at = point_index(g, x_steps);
  if (!(at > -FAR))  // NaN too
    return (int64_t)-FAR;
  return std::llround(std::min(at, g.num_points + FAR));
}

// The points a spectrum marker may stand on: not the bins beside DC, which the engine's offset
// fills (band 2 shows them at its top end).
void usable_points(const graph& g, int64_t* lo, int64_t* hi)
{
  int64_t n = g.num_points;
  if (!is_spectrum(g))
  {
    *lo = 0;
    *hi = n - 1;
    return;
  }
  *lo = g.data->type == GRAPH_BAND1 ? L + 1 : 1;
  *hi = g.data->type == GRAPH_BAND1 ? n - 1 : n - L - 1;
}

// The points in view, within the usable ones.
void points_in_view(const graph& g, int64_t* lo, int64_t* hi)
{
  usable_points(g, lo, hi);
  double a = std::ceil((g.view_xmin - g.data->x_data_start) / g.data->x_data_step);
  double b = std::floor((g.view_xmax - g.data->x_data_start) / g.data->x_data_step);
  if (a > *lo)
    *lo = a > (double)*hi ? *hi + 1 : (int64_t)a;
  if (b < *hi)
    *hi = b < (double)*lo ? *lo - 1 : (int64_t)b;
}

// The highest point of curve k among lo ... hi, or -1.
int64_t highest_point(graph& g, int k, int64_t lo, int64_t hi)
{
  int64_t best = -1;
  double top = -INFINITY;
  for (int64_t i = lo; i <= hi; i++)
  {
    double v = value_at(g, k, i);
    if (v > top)
    {
      top = v;
      best = i;
    }
  }
  return best;
}

// How far a spectrum marker placed now looks for its peak: two drawn columns, and no fewer
// points than a few pixels hold.
int32_t reach_now(const graph& g)
{
  double visible = (g.view_xmax - g.view_xmin) / g.data->x_data_step;
  int64_t column = 1;
  for (double span = visible; span > GRAPH_MAX_COLUMNS; span /= 2)
    column *= 2;
  double per_pixel = g.plot_width() > 0 ? visible / g.plot_width() : 1;
  return (int32_t)std::max<double>({2.0 * column, std::ceil(REACH_PIXELS * per_pixel), 2.0});
}

double power_of(double decibels)
{
  return std::pow(10.0, decibels / 10);
}

// The mean power of the points lo ... hi of curve k (within the usable ones), or -1 for none.
double mean_power(graph& g, int k, int64_t lo, int64_t hi)
{
  int64_t a, z;
  usable_points(g, &a, &z);
  lo = std::max(lo, a);
  hi = std::min(hi, z);
  double sum = 0;
  int count = 0;
  for (int64_t i = lo; i <= hi; i++)
  {
    double v = value_at(g, k, i);
    if (std::isfinite(v))
    {
      sum += power_of(v);
      count++;
    }
  }
  return count ? sum / count : -1;
}

// A spectrum's component around point m as the "Peak" readout takes it: the power of its main
// lobe above the noise, at the lobe's power-weighted centre, in the graph's units. The noise is
// the quieter side of the lobe's surroundings, so a neighbour on one side does not count.
marker_reading spectrum_component_at(graph& g, int k, int64_t m)
{
  marker_reading r;
  int64_t a, z;
  usable_points(g, &a, &z);
  double below = mean_power(g, k, m - 3 * L, m - L - 1);
  double above = mean_power(g, k, m + L + 1, m + 3 * L);
  double noise = below < 0 ? above : above < 0 ? below : std::min(below, above);
  if (noise < 0)
    noise = 0;
  double weight = 0, moment = 0, total = 0;
  int count = 0;
  for (int64_t i = std::max(m - L, a); i <= std::min(m + L, z); i++)
  {
    double v = value_at(g, k, i);
    if (!std::isfinite(v))
      continue;
    double p = power_of(v);
    total += p;
    count++;
    double over = std::max(p - noise, 0.0);
    weight += over;
    moment += over * (double)i;
  }
  double highest = power_of(value_at(g, k, m));
  if (!(highest > 0))
    return r;
  double lobe = (total - noise * count) / spectrum_window::NOISE_BINS;
  bool stands_out = lobe >= 0.5 * (highest - noise) && weight > 0;
  double at = stands_out ? moment / weight : (double)m;
  r.valid = true;
  r.x = g.data->x_data_start + at * g.data->x_data_step;
  r.y = 10 * std::log10(stands_out ? lobe : highest);
  return r;
}

// A spectrum marker takes the peak within its reach only when that peak stands out of the
// noise: its highest point at least this far above the mean power of its surroundings (the
// quieter side, beyond the main lobe). Otherwise it stays at its x and reads the curve as drawn
// there, so in the noise it neither wanders nor reads a level the trace does not show.
constexpr double MARKER_PEAK_DB = 15;

// The point a spectrum marker stands on: the highest within its reach when it stands out of the
// noise, else -1.
int64_t spectrum_point(graph& g, const marker_place& p)
{
  int64_t a, z;
  usable_points(g, &a, &z);
  int64_t centre = nearest_point(g, p.x_steps);
  int64_t reach = std::max(p.reach, 1);
  int64_t m = highest_point(g, p.curve, std::max(centre - reach, a), std::min(centre + reach, z));
  if (m < 0)
    return -1;
  double below = mean_power(g, p.curve, m - 3 * L, m - L - 1);
  double above = mean_power(g, p.curve, m + L + 1, m + 3 * L);
  double noise = below < 0 ? above : above < 0 ? below : std::min(below, above);
  double top = value_at(g, p.curve, m);
  if (noise > 0 && !(top >= 10 * std::log10(noise) + MARKER_PEAK_DB))
    return -1;
  return m;
}

// The curve's value at the marker's x as the graph draws it: between points by a straight line
// where each point is drawn, the top of the drawn column where columns gather several points.
marker_reading drawn_reading(graph& g, const marker_place& p)
{
  marker_reading r;
  double at = point_index(g, p.x_steps);
  int64_t first, last, step;
  if (!(at >= 0 && at <= g.num_points - 1) ||
      !g.data->drawn_columns(g.view_xmin, g.view_xmax, &first, &last, &step))
    return r;
  // Out of view there is no drawn column: the curve's own value there.
  int64_t column = std::llround((at - (double)first) / (double)step);
  int64_t lo = std::max<int64_t>(first + column * step, 0);
  double y = NAN;
  if (step == 1 || lo > last || at < (double)first)
  {
    double base = std::floor(at);
    int64_t i = (int64_t)base;
    double f = at - base;
    y = value_at(g, p.curve, i);
    if (f > 0)
      y += f * (value_at(g, p.curve, i + 1) - y);
  }
  else
  {
    int64_t hi = std::min(lo + step - 1, std::min<int64_t>(last, g.num_points - 1));
    for (int64_t i = lo; i <= hi; i++)
    {
      double v = value_at(g, p.curve, i);
      if (std::isfinite(v) && !(y >= v))
        y = v;
    }
  }
  if (!std::isfinite(y))
    return r;
  r.valid = true;
  r.x = p.x_steps * g.data->x_data_step;
  r.y = y;
  return r;
}

marker_reading reading_of(graph& g, const marker_place& p)
{
  if (is_spectrum(g))
  {
    int64_t m = spectrum_point(g, p);
    if (m >= 0)
      return spectrum_component_at(g, p.curve, m);
  }
  return drawn_reading(g, p);
}

// Enough decimals to show a twentieth of the x step.
int x_decimals(double step)
{
  double d = std::ceil(-std::log10(std::fabs(step) / 20));
  return d < 0 ? 0 : d > 6 ? 6 : (int)d;
}

// Decibel levels differ in dB; other units in themselves.
const char* difference_unit(const char* y_label)
{
  return strstr(y_label, "dB") ? "dB" : y_label;
}

// A frequency in the unit that suits it.
void format_frequency(char* out, size_t size, double hz)
{
  static const char* units[] = {"Hz", "kHz", "MHz", "GHz"};
  int u = 0;
  double v = std::fabs(hz);
  while (u < 3 && v >= 1000)
  {
    v /= 1000;
    hz /= 1000;
    u++;
  }
  snprintf(out, size, "%.6g %s", hz, units[u]);
}

// Seconds per x unit of a time graph: its step is x units per sample.
double seconds_per_unit(const graph& g)
{
  return 1 / (adc_rate_mhz * 1e6 * g.data->x_data_step);
}

// Plot pixel of a reading.
void pixel_of(const graph& g, const marker_reading& r, double* px, double* py)
{
  *px = (r.x - g.view_xmin) * g.plot_width() / (g.view_xmax - g.view_xmin);
  *py = (g.view_ymax - r.y) * g.plot_height() / (g.view_ymax - g.view_ymin);
}

int symbol_size(const graph& g)
{
  return std::max(2 * g.tick_font / 3, 8);
}

// The curve whose value at x lies nearest plot row py.
int nearest_curve(graph& g, double x_steps, double py)
{
  int best = -1;
  double distance = INFINITY;
  for (int k = 0; k < g.num_curves; k++)
  {
    marker_place probe{true, k, x_steps, reach_now(g)};
    marker_reading r = reading_of(g, probe);
    if (!r.valid)
      continue;
    double rx, ry;
    pixel_of(g, r, &rx, &ry);
    if (std::fabs(ry - py) < distance)
    {
      distance = std::fabs(ry - py);
      best = k;
    }
  }
  return best;
}

}  // namespace

graph_markers::graph_markers(marker_place* remembered)
    : places(remembered ? remembered : own_places)
{}

int graph_markers::count() const
{
  int n = 0;
  for (int m = 0; m < GRAPH_MAX_MARKERS; m++)
    n += places[m].placed;
  return n;
}

void graph_markers::clear()
{
  for (int m = 0; m < GRAPH_MAX_MARKERS; m++)
    places[m] = marker_place{};
  state = gesture_state::idle;
  moving = -1;
}

void graph_markers::read(graph& g)
{
  line_count = 0;
  const double step = g.data->x_data_step;
  const int xd = x_decimals(step);
  for (int m = 0; m < GRAPH_MAX_MARKERS; m++)
  {
    marker_place& p = places[m];
    if (p.placed && (p.curve < 0 || p.curve >= g.num_curves || !g.data->takes_markers()))
      p = marker_place{};
    readings[m] = p.placed ? reading_of(g, p) : marker_reading{};
  }
  const marker_reading& first = readings[0];
  for (int m = 0; m < GRAPH_MAX_MARKERS; m++)
  {
    const marker_reading& r = readings[m];
    if (!r.valid)
      continue;
    char* out = lines[line_count++];
    int n = snprintf(out, MARKER_LINE_BYTES, "%cM%d  %.*f %s  %.2f %s",
                     (char)(10 + places[m].curve), m + 1, xd, r.x, g.x_label, r.y, g.y_label);
    if (m == 0 || !first.valid || n < 0 || n >= MARKER_LINE_BYTES)
      continue;
    double dx = r.x - first.x;
    n += snprintf(out + n, MARKER_LINE_BYTES - n, "  delta %.*f %s  %.2f %s", xd, dx, g.x_label,
                  r.y - first.y, difference_unit(g.y_label));
    if (is_time_type(g.data->type) && dx != 0 && n < MARKER_LINE_BYTES)
    {
      char f[40];
      format_frequency(f, sizeof f, 1 / (std::fabs(dx) * seconds_per_unit(g)));
      snprintf(out + n, MARKER_LINE_BYTES - n, "  1/delta %s", f);
    }
  }
}

void graph_markers::draw(graph& g)
{
  subpanel* p = g.plot_area;
  const int s = symbol_size(g);
  const int w = p->width, h = p->height;
  char number[4];
  p->set_font_size(g.tick_font);
  for (int m = 0; m < GRAPH_MAX_MARKERS; m++)
  {
    const marker_reading& r = readings[m];
    if (!r.valid)
      continue;
    double px, py;
    pixel_of(g, r, &px, &py);
    if (!(px >= 0 && px <= w))
      continue;
    py = std::clamp(py, 0.0, (double)h);
    color c = g.colors[places[m].curve];
    snprintf(number, sizeof number, "%d", m + 1);
    // A triangle pointing at the point and the number beyond it; below the point near the top.
    if (py >= s + g.tick_font)
    {
      p->draw_triangle(c, (float)px, (float)py, (float)(px - s / 2.0), (float)(py - s),
                       (float)(px + s / 2.0), (float)(py - s));
      p->draw_text(number, c, (int)px, (int)(py - s - 2), DRAW_TEXT_X_CENTER | DRAW_TEXT_Y_BOTTOM);
    }
    else
    {
      p->draw_triangle(c, (float)px, (float)py, (float)(px - s / 2.0), (float)(py + s),
                       (float)(px + s / 2.0), (float)(py + s));
      p->draw_text(number, c, (int)px, (int)(py + s + 2), DRAW_TEXT_X_CENTER | DRAW_TEXT_Y_TOP);
    }
  }
}

int graph_markers::place(graph& g, double px, double py)
{
  if (!g.data->takes_markers())
    return -1;
  int m = 0;
  while (m < GRAPH_MAX_MARKERS && places[m].placed)
    m++;
  if (m == GRAPH_MAX_MARKERS)
    return -1;
  double x_steps = g.x_at(px) / g.data->x_data_step;
  int k = nearest_curve(g, x_steps, py);
  if (k < 0)
    return -1;
  places[m] = marker_place{true, k, x_steps, reach_now(g)};
  readings[m] = reading_of(g, places[m]);
  return m;
}

void graph_markers::move(graph& g, int m, double px)
{
  if (m < 0 || m >= GRAPH_MAX_MARKERS || !places[m].placed)
    return;
  places[m].x_steps = g.x_at(px) / g.data->x_data_step;
  places[m].reach = reach_now(g);
  readings[m] = reading_of(g, places[m]);
}

int graph_markers::marker_at(graph& g, double px, double py)
{
  const int s = symbol_size(g);
  const double near = std::max(s, 12);
  int best = -1;
  double distance = INFINITY;
  for (int m = 0; m < GRAPH_MAX_MARKERS; m++)
  {
    if (!places[m].placed || !readings[m].valid)
      continue;
    double mx, my;
    pixel_of(g, readings[m], &mx, &my);
    my = std::clamp(my, 0.0, (double)g.plot_height());
    // The symbol and its number stand on one side of the point.
    double centre = my >= s + g.tick_font ? my - s : my + s;
    double d = std::hypot(px - mx, py - centre);
    if (d <= near + s && d < distance)
    {
      distance = d;
      best = m;
    }
  }
  return best;
}

// Marker 1 onto point i of curve k, for spectra at the component there.
static void put_first(graph& g, graph_markers& mk, int k, int64_t i)
{
  double x_steps = i + g.data->x_data_start / g.data->x_data_step;
  int32_t reach = 2;
  if (is_spectrum(g))
  {
    marker_reading r = spectrum_component_at(g, k, i);
    if (r.valid)
      x_steps = r.x / g.data->x_data_step;
  }
  else
  {
    reach = 0;
  }
  mk.places[0] = marker_place{true, k, x_steps, reach};
  mk.readings[0] = reading_of(g, mk.places[0]);
}

bool graph_markers::peak(graph& g)
{
  int k = places[0].placed ? places[0].curve : 0;
  if (k >= g.num_curves || !g.data->takes_markers())
    return false;
  int64_t lo, hi;
  points_in_view(g, &lo, &hi);
  int64_t i = highest_point(g, k, lo, hi);
  if (i < 0)
    return false;
  put_first(g, *this, k, i);
  return true;
}

bool graph_markers::next_peak(graph& g)
{
  if (!places[0].placed || !g.data->takes_markers())
    return peak(g);
  const int k = places[0].curve;
  const bool spectrum = is_spectrum(g);
  int64_t now = spectrum ? spectrum_point(g, places[0]) : -1;
  if (now < 0)
    now = nearest_point(g, places[0].x_steps);
  double level = value_at(g, k, now);
  if (!std::isfinite(level))
    return false;
  // A peak is the highest point of its neighbourhood: a spectrum's main lobe, or the next
  // points either side elsewhere.
  const int64_t half = spectrum ? L : 1;
  int64_t lo, hi;
  points_in_view(g, &lo, &hi);
  int64_t best = -1;
  double best_level = -INFINITY;
  for (int64_t i = lo; i <= hi; i++)
  {
    double v = value_at(g, k, i);
    if (!(v < level) || !(v > best_level) || std::llabs(i - now) <= half)
      continue;
    bool top = true;
    for (int64_t j = i - half; j <= i + half && top; j++)
      top = j == i || !(value_at(g, k, j) > v);
    if (top)
    {
      best = i;
      best_level = v;
    }
  }
  if (best < 0)
    return false;
  put_first(g, *this, k, best);
  return true;
}

bool graph_markers::handle(hotspot<graph>* spot, event* e)
{
  graph* g = spot->target;
  if (state == gesture_state::idle)
  {
    bool one = e->is_mouse ? e->buttons == 1 : e->touch_count == 1;
    if (e->type != EVENT_PRESS || !one)
      return false;
    double px = g->plot_px(e, 0), py = g->plot_py(e, 0);
    spot->capture_events(nullptr);
    moving = marker_at(*g, px, py);
    if (moving >= 0)
    {
      state = gesture_state::moving;
      return true;
    }
    state = gesture_state::pending;
    press_px = px;
    press_py = py;
    // A browser's mouse gives no time; a touch's press may come late, with its start time.
    press_us = e->time_us > 0 ? e->time_us : time_of_day_us();
    check_hold(spot);
    return true;
  }
  switch (e->type)
  {
    case EVENT_HOLD:
      check_hold(spot);
      return true;
    case EVENT_DRAG:
    {
      double px = g->plot_px(e, 0), py = g->plot_py(e, 0);
      if (state == gesture_state::moving)
      {
        move(*g, moving, px);
        return true;
      }
      if (std::fabs(px - press_px) > MARKER_STILL_PIXELS ||
          std::fabs(py - press_py) > MARKER_STILL_PIXELS)
      {
        // A one-finger drag off the markers is no gesture of the plot.
        state = gesture_state::idle;
        spot->get_display()->beep_entry_rejected();
        spot->release_events(nullptr);
        spot->ignore_rest_of_touch();
      }
      return true;
    }
    case EVENT_RELEASE:
    {
      bool tap = state == gesture_state::pending;
      state = gesture_state::idle;
      moving = -1;
      spot->release_events(nullptr);
      if (tap)
        graph_plot_tap(spot);
      return true;
    }
    case EVENT_PRESS:
      // The release of the last gesture went elsewhere: start again.
      state = gesture_state::idle;
      spot->release_events(nullptr);
      return handle(spot, e);
    default:
      return false;
  }
}

void graph_markers::check_hold(hotspot<graph>* spot)
{
  if (state != gesture_state::pending || time_of_day_us() - press_us < MARKER_HOLD_US)
    return;
  graph* g = spot->target;
  moving = place(*g, press_px, press_py);
  // Held on: a slide goes on to set the new marker's place.
  state = gesture_state::moving;
  if (moving >= 0)
    spot->get_display()->beep_entry_accepted();
  else
    spot->get_display()->beep_entry_rejected();
}
