#include "control/graph_copy.h"

#include <cmath>
#include <cstdio>

#include "graph/graph.h"
#include "graph/graph_data.h"
#include "graph/waterfall_data.h"

namespace {

// A label as the export keeps it, cut to its field (the graph's own labels are shorter).
void copy_label(char (&to)[EXPORT_LABEL_BYTES], const char* from)
{
  snprintf(to, sizeof to, "%.*s", EXPORT_LABEL_BYTES - 1, from);
}

// The rows held, oldest first, every row put on the newest row's columns (a row made before the
// x view last changed is read at the nearest of its own columns; beyond them it is empty).
export_table* export_waterfall(const waterfall_data& w)
{
  auto* t = new export_table;
  t->rows = w.rows_held;
  t->columns = w.width;
  t->y_scale = w.y_scale_factor;
  t->values = new float[(size_t)t->rows * t->columns + 1];
  t->row_times = new double[(size_t)t->rows + 1];
  if (t->rows > 0)
  {
    t->x_start = w.x_starts[w.newest];
    t->x_step = w.x_steps[w.newest];
  }
  for (int i = 0; i < t->rows; i++)
  {
    const int32_t r = w.ring_row(t->rows - 1 - i);
    t->row_times[i] = w.times[r] / 1e6;
    const float* v = w.values.data() + (int64_t)r * w.width;
    float* out = t->values + (size_t)i * t->columns;
    for (int j = 0; j < t->columns; j++)
    {
      double at = (t->x_start + j * t->x_step - w.x_starts[r]) / w.x_steps[r];
      int64_t k = (int64_t)std::floor(at + 0.5);
      out[j] = k >= 0 && k < w.width ? v[k] : NAN;
    }
  }
  return t;
}

}  // namespace

export_table* copy_graph(int number)
{
  if (number < 0 || number >= GRAPH_MAX_NUMBERED || !numbered_graphs[number])
    return nullptr;
  graph& g = *numbered_graphs[number];
  graph_data_base& d = *g.data;
  // What the curves took since they were last drawn: with nobody watching nothing draws them,
  // and their values would still be the empty ones they started with.
  d.process();
  if (auto* w = dynamic_cast<waterfall_data*>(&d))
    return export_waterfall(*w);
  auto* t = new export_table;
  t->rows = d.num_points > 0 ? d.num_points : 0;
  t->columns = d.num_curves < EXPORT_MAX_CURVES ? d.num_curves : EXPORT_MAX_CURVES;
  t->x_start = d.x_data_start;
  t->x_step = d.x_data_step;
  t->y_scale = d.y_scale_factor;
  copy_label(t->x_label, g.x_label);
  t->values = new float[(size_t)t->rows * t->columns + 1];
  for (int k = 0; k < t->columns; k++)
  {
    copy_label(t->labels[k], g.curve_labels[k] ? g.curve_labels[k] : g.y_label);
    float* column = t->values + (size_t)k * t->rows;
    for (int i = 0; i < t->rows; i++)
      column[i] = d.point_value(k, i);
  }
  copy_label(t->y_label, g.y_label);
  g.markers.read(g);
  for (int m = 0; m < GRAPH_MAX_MARKERS && t->marker_count < EXPORT_MAX_MARKERS; m++)
  {
    const marker_reading& r = g.markers.readings[m];
    if (r.valid)
      t->markers[t->marker_count++] = {m + 1, g.markers.places[m].curve, r.x, r.y};
  }
  return t;
}
