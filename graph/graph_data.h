#pragma once
// The curves of a graph: fetched and processed on request, reduced to at most
// 2000 vertical min/max columns per curve and handed to the display.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/trigger.h"
#include "data/base_data.h"
#include "toolkit/display.h"
#include "graph/graph.h"

constexpr int GRAPH_MAX_COLUMNS = 2000;
constexpr color NO_TRIGGER_COLOR = 0x9CF3;
constexpr int NO_TRIGGER_FRAMES = 20;

// What the graph window knows of its data. The axis fields are the same for
// every element type, so they live here where the window can read them.
class graph_data_base
{
 public:
  int32_t type = 0;  // graph type code
  int32_t num_curves = 0;
  int32_t num_points = 0;
  double x_data_start = 0;  // x of point 0, displayed units
  double x_data_step = 1;   // x distance between points
  double y_scale_factor = 1;

  virtual void acquire() {}
  virtual void process() {}
  virtual void draw(graph& g) = 0;
  virtual void get_y_range(double* ymin, double* ymax) = 0;
  // Restarts every curve's averaging and peak hold.
  virtual void reset() {}
  virtual ~graph_data_base() = default;
  // Point i of curve k as the curve holds it (before y_scale_factor).
  virtual float point_value(int, int) { return NAN; }

  // The points a draw of the view xmin … xmax covers, first … last, in columns of `step`
  // points from `first`; false when nothing is drawn.
  bool drawn_columns(double xmin, double xmax, int64_t* first, int64_t* last, int64_t* step) const
  {
    // Visible index range, with a margin so the ends join the neighbours.
    double f = std::floor((xmin - x_data_start) / x_data_step) - 1;
    double l = std::floor((xmax - x_data_start) / x_data_step) + 17;
    if (!(f < num_points) || !(l >= 0))
      return false;
    *first = f < 0 ? 0 : (int64_t)f;
    *first &= ~int64_t{1};
    *last = l > num_points - 1 ? num_points - 1 : (int64_t)l;
    if (*first >= num_points || *first >= *last)
      return false;
    int64_t span = *last - *first + 1;
    *step = 1;
    while (span > GRAPH_MAX_COLUMNS)
    {
      span /= 2;
      *step *= 2;
    }
    return true;
  }
  // A strip between the y tick labels and the plot (a waterfall's colour bar): its width at
  // this tick font, 0 for none, and its drawing at x … x + width - 1 beside the plot.
  virtual int side_bar_width(int /*tick_font*/) { return 0; }
  virtual void draw_side_bar(graph& /*g*/, int /*x*/) {}
  // Whether markers can stand on the curves (a waterfall's picture has no curve to read).
  virtual bool takes_markers() const { return true; }
};

// Element type codes.
template <class T>
constexpr int32_t element_type_code();
template <>
constexpr int32_t element_type_code<short>()
{
  return 0;
}
template <>
constexpr int32_t element_type_code<int>()
{
  return 1;
}
template <>
constexpr int32_t element_type_code<double>()
{
  return 2;
}
template <>
constexpr int32_t element_type_code<float>()
{
  return 3;
}

// Draws a warning text centred in the plot area, as large as the title allows
// while it stays narrower than 4/5 of the plot.
// The y range the curve data proposes, from its lowest and highest value (none: -1 … 1; one
// value: half a unit either side), in the graph's units.
inline void propose_y_range(graph& g, double lo, double hi, double y_scale_factor)
{
  if (!(lo <= hi))
  {
    lo = -1;
    hi = 1;
  }
  if (lo == hi)
  {
    lo -= 0.5 / y_scale_factor;
    hi += 0.5 / y_scale_factor;
  }
  g.data_ymin = lo * y_scale_factor;
  g.data_ymax = hi * y_scale_factor;
}

void draw_graph_warning(graph& g);
// Draws the light grey "No Trigger" notice centred in the plot area.
void draw_no_trigger_notice(graph& g);

template <class T>
class graph_data : public graph_data_base
{
 public:
  base_data<T>** curves;  // owned, num_curves owned curves
  int32_t element_type = element_type_code<T>();
  int32_t no_trigger_frames = 0;

  // One reduction buffer per element type, reused by every draw on the main thread.
  static inline float reduction[2 * (GRAPH_MAX_COLUMNS + 1)];

  graph_data(int32_t type, int32_t num_curves, int32_t num_points, double x_data_start,
             double x_data_step, double y_scale_factor)
      : curves(new base_data<T>*[num_curves > 0 ? num_curves : 1]())
  {
    this->type = type;
    this->num_curves = num_curves;
    this->num_points = num_points;
    this->x_data_start = x_data_start;
    this->x_data_step = x_data_step;
    this->y_scale_factor = y_scale_factor;
  }

  ~graph_data() override
  {
    for (int k = 0; k < num_curves; k++)
      delete curves[k];
    delete[] curves;
  }

  void acquire() override
  {
    for (int k = 0; k < num_curves; k++)
      curves[k]->acquire();
  }

  void process() override
  {
    for (int k = 0; k < num_curves; k++)
      curves[k]->process_for_drawing();
  }

  void reset() override
  {
    for (int k = 0; k < num_curves; k++)
      curves[k]->reset();
  }

  float point_value(int k, int i) override
  {
    return curves[k]->has_result ? (float)curves[k]->value(i) : NAN;
  }

  void get_y_range(double* ymin, double* ymax) override
  {
    double lo = INFINITY, hi = -INFINITY;
    for (int k = 0; k < num_curves; k++)
    {
      double a = NAN, b = NAN;
      curves[k]->get_y_range(&a, &b);
      if (!std::isfinite(a) || !std::isfinite(b))
        continue;
      if (a < lo)
        lo = a;
      if (b > hi)
        hi = b;
    }
    if (num_points <= 0 || !(lo <= hi))
    {
      lo = -1;
      hi = 1;
    }
    *ymin = lo * y_scale_factor;
    *ymax = hi * y_scale_factor;
  }

  void draw(graph& g) override
  {
    if (num_curves <= 0)
      return;
    process();
    if (g.warning_text[0])
    {
      draw_graph_warning(g);
      return;
    }
    if (type == 0)
    {
      if (!trigger_found)
      {
        if (no_trigger_frames < NO_TRIGGER_FRAMES)
          no_trigger_frames++;
        if (no_trigger_frames < NO_TRIGGER_FRAMES)
          return;
        draw_no_trigger_notice(g);
        return;
      }
      no_trigger_frames = 0;
      x_data_start = trigger_offset * x_data_step;
    }

    int64_t first, last, step;
    if (!drawn_columns(g.view_xmin, g.view_xmax, &first, &last, &step))
      return;

    point origin = g.absolute_origin();
    float left = (float)(origin.x + g.plot_area->x_offset);
    float top = (float)(origin.y + g.plot_area->y_offset);
    display* d = g.get_display();
    double lo_all = INFINITY, hi_all = -INFINITY;
    for (int k = 0; k < num_curves; k++)
    {
      int n = reduce(curves[k], first, last, step, &lo_all, &hi_all);
      d->draw_graph_data(g.colors[k], n, reduction, (float)(x_data_start + first * x_data_step),
                         (float)(x_data_step * step), (float)g.view_xmin, (float)g.view_xmax,
                         (float)(g.view_ymin / y_scale_factor),
                         (float)(g.view_ymax / y_scale_factor), left, top,
                         (float)g.plot_area->width, (float)g.plot_area->height);
    }
    propose_y_range(g, lo_all, hi_all, y_scale_factor);
  }

 private:
  // Fills `reduction` with the min/max pairs of points first … last in groups
  // of `step`; returns the pair count. A curve without a result yet is all gaps.
  int reduce(base_data<T>* c, int64_t first, int64_t last, int64_t step, double* lo_all,
             double* hi_all)
  {
    int n = 0;
    if (!c->has_result)
    {
      for (int64_t i = first; i <= last; i += step, n++)
        reduction[2 * n] = reduction[2 * n + 1] = NAN;
      return n;
    }
    if (c->column_extremes(first, last, step, reduction))
    {
      for (int64_t i = first; i <= last; i += step, n++)
      {
        if (reduction[2 * n] < *lo_all)
          *lo_all = reduction[2 * n];
        if (reduction[2 * n + 1] > *hi_all)
          *hi_all = reduction[2 * n + 1];
      }
      return n;
    }
    const T* v = c->values;
    bool layout = false;
    int64_t per_slot = 1, slot = 1;
    if constexpr (sizeof(T) == 2)
    {
      if (!c->direct_access)
      {
        printf("ERROR: in graph_data performing direct access on data that doesn't support it.\n");
        fflush(stdout);
        abort();
      }
      per_slot = c->points_per_slot;
      slot = c->slot_size;
      layout = per_slot != slot && per_slot > 0;
    }
    for (int64_t i = first; i <= last; i += step)
    {
      int64_t end = i + step - 1 < last ? i + step - 1 : last;
      float mn = NAN, mx = NAN;
      for (int64_t j = i; j <= end; j++)
      {
        int64_t at = layout ? j % per_slot + j / per_slot * slot : j;
        float x = (float)v[at];
        if (!std::isfinite(x))
          continue;
        if (!(mn <= x))
          mn = x;
        if (!(mx >= x))
          mx = x;
      }
      reduction[2 * n] = mn;
      reduction[2 * n + 1] = mx;
      if (mn < *lo_all)
        *lo_all = mn;
      if (mx > *hi_all)
        *hi_all = mx;
      n++;
    }
    return n;
  }
};
