/*
 * Keeps a scrolling history of a spectrum as a ring of rows, one value and one colour level per
 * pixel column. New results are folded by maximum into a pending row, which enters the ring once
 * the row period has passed or the x view changes. Drawing supplies the graph and the plot size
 * that this needs, so no row is collected before the first draw. Values are stored without the y
 * scale factor, while ranges given to or taken from the graph include it.
 */
#include "graph/waterfall_data.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "util/time_of_day.h"

namespace {

// Atomic, so pictures get distinct ids even when objects are constructed on several threads.
std::atomic<int32_t> next_id{1};

}  // namespace

// Takes ownership of the spectrum, which the destructor deletes. Results it already holds count as
// seen and make no row; the next update does.
waterfall_data::waterfall_data(freq2_data<float>* spectrum, int32_t type, double x_data_start,
                               double x_data_step, double y_scale_factor)
    : spectrum(spectrum), id(next_id++)
{
  this->type = type;
  num_curves = 1;
  num_points = spectrum->num_points;
  this->x_data_start = x_data_start;
  this->x_data_step = x_data_step;
  this->y_scale_factor = y_scale_factor;
  seen_updates = spectrum->update_count;
}

waterfall_data::~waterfall_data()
{
  delete spectrum;
}

void waterfall_data::acquire()
{
  spectrum->acquire();
  if (spectrum->update_count == seen_updates)
    return;
  seen_updates = spectrum->update_count;
  spectrum->process();
  take_spectrum(time_of_day_us());
}

// Divides the view's limits by the scale factor so that they compare directly with stored values.
// Until a draw has set the owner, -110 to -10 stands in.
void waterfall_data::colour_scale(float* lo, float* hi) const
{
  double a = owner ? owner->view_ymin : -110, b = owner ? owner->view_ymax : -10;
  *lo = (float)(a / y_scale_factor);
  *hi = (float)(b / y_scale_factor);
}

void waterfall_data::take_spectrum(int64_t now_us)
{
  if (width <= 0 || height <= 0 || !owner || !spectrum->has_result)
    return;
  // Columns of the view as it is now; a row keeps the mapping it was begun with.
  const double dx = (owner->view_xmax - owner->view_xmin) / width;
  // The start is the centre of column 0: a view from 0 to 100 on 200 columns gives a step of 0.5
  // and a start of 0.25.
  const double x0 = owner->view_xmin + dx / 2;
  // A row has a single start and step, so a zoom or pan closes the pending row early instead of
  // mixing two mappings in it.
  if (pending_any && (x0 != pending_x_start || dx != pending_x_step))
    commit_row(now_us);
  if (!pending_any)
  {
    std::fill(pending.begin(), pending.end(), NAN);
    pending_x_start = x0;
    pending_x_step = dx;
    pending_any = true;
  }
  const float* v = spectrum->values;
  const int32_t n = num_points;
  for (int32_t j = 0; j < width; j++)
  {
    // Bins whose x lies in the column; none (zoomed in past the bins): the nearest one.
    double left = (x0 - dx / 2 + j * dx - x_data_start) / x_data_step;
    double right = left + dx / x_data_step;
    // The column is half open, so a bin on an edge belongs to one column only: 2.0 to 4.0 takes
    // bins 2 and 3. From 2.3 to 2.6 there is none, and the middle, 2.45, picks bin 2.
    int64_t first = (int64_t)std::ceil(left), last = (int64_t)std::ceil(right) - 1;
    if (last < first)
      first = last = (int64_t)std::floor((left + right) / 2 + 0.5);
    // For a column wholly off the data, clipping leaves first above last; the loop is skipped and
    // m stays NaN.
    if (first < 0)
      first = 0;
    if (last > n - 1)
      last = n - 1;
    float m = NAN;
    for (int64_t i = first; i <= last; i++)
      if (std::isfinite(v[i]) && !(m >= v[i]))
        m = v[i];
    // The negated comparison is also true when either side is NaN: an empty column takes its first
    // value, and a NaN maximum leaves the column as it was.
    if (!(pending[j] >= m))
      pending[j] = std::isnan(m) ? pending[j] : m;
  }
  // Tested only when a spectrum arrives, so spectra slower than the row period give one row each.
  if (now_us - last_row_us >= row_period_us)
    commit_row(now_us);
}

void waterfall_data::commit_row(int64_t now_us)
{
  if (!pending_any)
    return;
  // Once the ring is full this step lands on the oldest row, which is overwritten.
  newest = (newest + 1) % height;
  std::copy(pending.begin(), pending.end(), values.begin() + (int64_t)newest * width);
  times[newest] = now_us;
  x_starts[newest] = pending_x_start;
  x_steps[newest] = pending_x_step;
  // Must follow the copy, since the levels are computed from the stored row.
  level_row(newest);
  rows_held = std::min(rows_held + 1, height);
  rows_made++;
  pending_any = false;
  last_row_us = now_us;
}

void waterfall_data::level_row(int32_t r)
{
  float lo, hi;
  colour_scale(&lo, &hi);
  const float* v = values.data() + (int64_t)r * width;
  uint8_t* l = levels.data() + (int64_t)r * width;
  for (int32_t j = 0; j < width; j++)
    l[j] = waterfall_level(v[j], lo, hi);
}

// Reallocates the ring and carries over the newest rows that fit, recoloured for the current
// range. The pending row is dropped, as its columns match the old width.
void waterfall_data::resize(int32_t w, int32_t h)
{
  std::vector<float> old_values;
  old_values.swap(values);
  std::vector<int64_t> old_times = times;
  std::vector<double> old_starts = x_starts, old_steps = x_steps;
  const int32_t old_w = width, old_h = height, old_newest = newest;
  const int32_t keep = std::min(rows_held, h);

  width = w;
  height = h;
  values.assign((size_t)w * h, NAN);
  levels.assign((size_t)w * h, WATERFALL_NO_DATA);
  times.assign(h, 0);
  x_starts.assign(h, 0);
  x_steps.assign(h, 0);
  pending.assign(w, NAN);
  pending_any = false;
  // The kept rows, newest at ring row keep - 1, each spread over the new width.
  for (int age = 0; age < keep; age++)
  {
    // Adding the old height keeps the index from going negative: with height 5 and newest 1, age 3
    // is row 3.
    int32_t from = (old_newest - age + old_h) % old_h, to = keep - 1 - age;
    const float* src = old_values.data() + (int64_t)from * old_w;
    float* dst = values.data() + (int64_t)to * w;
    for (int32_t j = 0; j < w; j++)
      dst[j] = src[(int64_t)j * old_w / w];
    times[to] = old_times[from];
    // The row must still cover the same x range, so its left edge is kept and the centre
    // recomputed. Going from 200 to 100 columns, start 0.25 and step 0.5 become 0.5 and 1.
    x_steps[to] = old_steps[from] * old_w / w;
    x_starts[to] = old_starts[from] - old_steps[from] / 2 + x_steps[to] / 2;
    level_row(to);
  }
  newest = keep > 0 ? keep - 1 : 0;
  rows_held = keep;
  // Marks that the whole ring was rearranged, which the unchanged rows_made does not show.
  generation++;
}

waterfall_picture waterfall_data::picture(float left, float top) const
{
  waterfall_picture p;
  p.id = id;
  p.width = width;
  p.height = height;
  // Borrowed, not copied: a later resize can invalidate the pointer.
  p.levels = levels.data();
  p.newest = newest;
  p.rows_held = rows_held;
  p.rows_made = rows_made;
  p.generation = generation;
  p.left = left;
  p.top = top;
  return p;
}

double waterfall_data::ms_per_row() const
{
  if (rows_held < 2)
    return row_period_us / 1000.0;
  // Divides by the gaps between rows, not the rows: 11 rows spanning 1.1 s give 110 ms.
  return (times[newest] - times[ring_row(rows_held - 1)]) / 1000.0 / (rows_held - 1);
}

void waterfall_data::draw(graph& g)
{
  owner = &g;
  if (g.warning_text[0])
  {
    draw_graph_warning(g);
    return;
  }
  subpanel* p = g.plot_area;
  // Comes before the picture is taken, so the ring matches the plot area pixel for pixel.
  if (p->width != width || p->height != height)
    resize(p->width, p->height);
  point origin = g.absolute_origin();
  g.get_display()->draw_waterfall(
      picture((float)(origin.x + p->x_offset), (float)(origin.y + p->y_offset)));

  // The newest row's extent for the automatic range.
  float lo = INFINITY, hi = -INFINITY;
  if (rows_held > 0)
  {
    const float* v = values.data() + (int64_t)newest * width;
    for (int32_t j = 0; j < width; j++)
      if (std::isfinite(v[j]))
      {
        lo = std::min(lo, v[j]);
        hi = std::max(hi, v[j]);
      }
  }
  propose_y_range(g, lo, hi, y_scale_factor);

  const double ms = ms_per_row();
  // In white: the source's colour is hard to read over the picture's own colours.
  snprintf(status, sizeof status, "%c%.0f ms per row, %.1f s shown of %.1f s",
           (char)(10 + WATERFALL_STATUS_COLOR), ms, rows_held * ms / 1000, height * ms / 1000);
  g.status_texts[0] = status;
}

// Pools the finite values of the newest rows. The bottom is a chosen share of the way up their
// sorted order and the top is their maximum, at least 1 apart before scaling. With no values yet,
// the spectrum's own range is used.
void waterfall_data::get_y_range(double* ymin, double* ymax)
{
  std::vector<float> seen;
  for (int age = 0; age < rows_held && age < WATERFALL_RANGE_ROWS; age++)
  {
    const float* v = values.data() + (int64_t)ring_row(age) * width;
    for (int32_t j = 0; j < width; j++)
      if (std::isfinite(v[j]))
        seen.push_back(v[j]);
  }
  double lo, hi;
  if (seen.empty())
    spectrum->get_y_range(&lo, &hi);
  else
  {
    auto floor_at = seen.begin() + (int64_t)(WATERFALL_RANGE_FLOOR_SHARE * (seen.size() - 1));
    std::nth_element(seen.begin(), floor_at, seen.end());
    lo = *floor_at;
    // Needs its own search, as nth_element leaves the values above the floor unsorted.
    hi = *std::max_element(seen.begin(), seen.end());
    if (hi - lo < 1)
      hi = lo + 1;
  }
  *ymin = lo * y_scale_factor;
  *ymax = hi * y_scale_factor;
}

// Exports read rows through export_waterfall (below), not points.
float waterfall_data::point_value(int, int i)
{
  // Reads the spectrum's latest result, not the ring, and gives NaN outside it.
  return spectrum->has_result && i >= 0 && i < num_points ? spectrum->values[i] : NAN;
}

int waterfall_data::side_bar_width(int tick_font)
{
  return std::max(8, tick_font);
}

void waterfall_data::draw_side_bar(graph& g, int x)
{
  const int w = side_bar_width(g.tick_font);
  const int h = g.plot_height();
  const double lo = g.view_ymin, hi = g.view_ymax;
  // Bands from the top, each the colour of the value the y axis puts at its middle, so the tick
  // labels beside it read as its scale. A band's rectangle ends on the next band's first row: a
  // browser fills up to that row, the monitor also fills it and the next band paints it again.
  const int bands = std::max(1, std::min(h / 2, WATERFALL_BAR_BANDS));
  for (int k = 0; k < bands; k++)
  {
    // Computing both edges from the full height leaves no gaps: height 103 in 4 bands gives edges
    // at 0, 25, 51, 77 and 103.
    const int top = g.plot_top + (int)((int64_t)h * k / bands);
    const int next = g.plot_top + (int)((int64_t)h * (k + 1) / bands);
    const double v = hi + (lo - hi) * (k + 0.5) / bands;
    // Value and limits are all in the graph's units here, so no scale factor is applied.
    uint8_t level = waterfall_level((float)v, (float)lo, (float)hi);
    g.fill_rectangle(waterfall_color(level), {x, top}, {x + w, next});
  }
  g.draw_line(GRAPH_BORDER_COLOR, (float)x - 1, (float)g.plot_top - 1, (float)(x + w),
              (float)g.plot_top - 1);
  g.draw_line(GRAPH_BORDER_COLOR, (float)x - 1, (float)g.plot_bottom, (float)(x + w),
              (float)g.plot_bottom);
  g.draw_line(GRAPH_BORDER_COLOR, (float)x - 1, (float)g.plot_top - 1, (float)x - 1,
              (float)g.plot_bottom);
  g.draw_line(GRAPH_BORDER_COLOR, (float)(x + w), (float)g.plot_top - 1, (float)(x + w),
              (float)g.plot_bottom);
}
