#pragma once

#include <cmath>
#include <cstdint>

// What a curve may ask of the graph window that shows it. The graph window implements it; the
// curves know nothing else of graphs.
class curve_graph
{
 public:
  // The visible x range, in displayed units.
  virtual void curve_view_x(double* xmin, double* xmax) = 0;
  // x of point 0 and the x distance between points, in displayed units.
  virtual double curve_x_data_start() = 0;
  virtual double curve_x_data_step() = 0;
  // Another graph on the same measurement moved the window: show xmin ... xmax, remember it in
  // the graph's configuration and redraw.
  virtual void curve_adopt_view_x(double xmin, double xmax) = 0;
  // The curve's status text (the graph shows it as its first status text) changed.
  virtual void curve_post_status(const char* text) = 0;

 protected:
  ~curve_graph() = default;
};

// One curve: its values, their storage layout and the graph showing it.
template <typename T>
class base_data
{
 public:
  bool owns_values = false;
  bool direct_access = false;
  int32_t num_points;
  // Point i is element (i mod points_per_slot) + (i div points_per_slot) * slot_size.
  int32_t slot_size = 1;
  int32_t points_per_slot = 1;
  curve_graph* graph = nullptr;
  T* values = nullptr;
  // False while the values are only the zeros the curve started with: nothing measured is
  // there to draw (a zero line would read as a full-scale signal).
  bool has_result = true;

  explicit base_data(int32_t points) : num_points(points) {}
  base_data(const base_data&) = delete;
  base_data& operator=(const base_data&) = delete;

  virtual T value(int i) { return values[i % points_per_slot + i / points_per_slot * slot_size]; }
  virtual void unused_hook() {}
  // Fetches new hardware data when this curve's source is the one just delivered.
  virtual void acquire() {}
  // Restarts averaging.
  virtual void reset() {}
  // Turns accumulated data into values.
  virtual void process() {}
  // The smallest and largest finite value, or -1 and 1 when there is none.
  virtual void get_y_range(double* ymin, double* ymax)
  {
    bool found = false;
    double lo = 0, hi = 0;
    for (int i = 0; i < num_points; i++)
    {
      double v = (double)value(i);
      if (!std::isfinite(v))
        continue;
      if (!found || v < lo)
        lo = v;
      if (!found || v > hi)
        hi = v;
      found = true;
    }
    *ymin = found ? lo : -1;
    *ymax = found ? hi : 1;
  }
  // process() as the drawing code needs it: a curve that draws from column_extremes may leave
  // its values to be worked out when they are asked for.
  virtual void process_for_drawing() { process(); }
  // The minimum and maximum value of points first ... last in groups of step, as (min, max) float
  // pairs, when the curve can give them cheaper than its values can be scanned; false when it
  // cannot (the drawing code then scans the values).
  virtual bool column_extremes(int64_t /*first*/, int64_t /*last*/, int64_t /*step*/,
                               float* /*pairs*/)
  {
    return false;
  }
  virtual ~base_data()
  {
    if (owns_values)
      delete[] values;
  }
};
