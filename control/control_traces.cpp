// Trace data at full resolution, as the CSV export gives it: a curve's values, the x values,
// a waterfall's rows; ASCII or IEEE 488.2 blocks of 32- or 64-bit floats.

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "control/control_internal.h"
#include "control/graph_copy.h"
#include "data/cross_spectrum.h"
#include "data/freq2_data.h"
#include "data/xfer_data.h"
#include "graph/graph.h"
#include "graph/graph_data.h"
#include "graph/waterfall_data.h"

namespace {

// What SCPI answers for a value that is not a number.
constexpr const char* NOT_A_NUMBER_TEXT = "9.91E+37";

template <typename T>
void put(unsigned char* out, T value, bool swapped)
{
  unsigned char b[sizeof(T)];
  memcpy(b, &value, sizeof b);
  // The host is little-endian: NORMal (big-endian) reverses.
  for (size_t i = 0; i < sizeof b; i++)
    out[i] = swapped ? b[i] : b[sizeof b - 1 - i];
}

// Values value(0) ... value(count - 1) in the client's format; with none, not a number beside
// -230, so a script waiting for a reply gets one.
template <typename F>
void reply_values(scpi_call& call, int64_t count, F value)
{
  const client_settings& s = settings_of(call.client);
  if (count <= 0)
  {
    call.error(SCPI_DATA_STALE, "nothing to answer yet");
    call.reply_double(NAN);
    return;
  }
  if (s.format == TRACE_ASCII)
  {
    std::string text;
    text.reserve((size_t)count * 14);
    char number[32];
    for (int64_t i = 0; i < count; i++)
    {
      if (i)
        text += ',';
      double v = value(i);
      if (!std::isfinite(v))
      {
        text += NOT_A_NUMBER_TEXT;
        continue;
      }
      // A curve's float as the export writes it; x values as doubles.
      std::to_chars_result r = v == (double)(float)v
                                   ? std::to_chars(number, number + sizeof number, (float)v)
                                   : std::to_chars(number, number + sizeof number, v);
      text.append(number, r.ptr);
    }
    call.reply_text(text.c_str());
    return;
  }
  size_t size = s.format == TRACE_REAL32 ? 4 : 8;
  unsigned char* out = call.reply_block_space((size_t)count * size);
  if (!out)
    return;
  for (int64_t i = 0; i < count; i++)
    if (size == 4)
      put(out + i * 4, (float)value(i), s.swapped);
    else
      put(out + i * 8, value(i), s.swapped);
}

bool curve_number(scpi_call& call, graph& g, int* k)
{
  *k = call.suffix[1] - 1;
  if (dynamic_cast<waterfall_data*>(g.data))
  {
    call.error(SCPI_SETTINGS_CONFLICT, "a waterfall has rows (WATerfall:DATA?)");
    return false;
  }
  if (*k >= g.data->num_curves)
  {
    call.error(SCPI_SUFFIX_OUT_OF_RANGE, "the graph has fewer curves");
    return false;
  }
  return true;
}

scpi_result data_query(scpi_call& call)
{
  graph* g = shown_graph(call, call.suffix[0]);
  int k;
  if (!g || !curve_number(call, *g, &k))
    return SCPI_DONE;
  graph_data_base& d = *g->data;
  // As the export writes it: the curve's value times the y scale, as a float.
  reply_values(call, d.num_points, [&](int64_t i) {
    float v = d.point_value(k, (int)i);
    return (double)(d.y_scale_factor != 1 ? (float)(v * d.y_scale_factor) : v);
  });
  return SCPI_DONE;
}

scpi_result x_data_query(scpi_call& call)
{
  graph* g = shown_graph(call, call.suffix[0]);
  if (!g)
    return SCPI_DONE;
  if (auto* w = dynamic_cast<waterfall_data*>(g->data))
  {
    std::unique_ptr<export_table> t(copy_graph(call.suffix[0] - 1));
    double start = t->x_start, step = t->x_step;
    reply_values(call, w->rows_held > 0 ? t->columns : 0,
                 [&](int64_t j) { return start + j * step; });
    return SCPI_DONE;
  }
  graph_data_base& d = *g->data;
  reply_values(call, d.num_points, [&](int64_t i) { return d.x_data_start + i * d.x_data_step; });
  return SCPI_DONE;
}

scpi_result points_query(scpi_call& call)
{
  if (graph* g = shown_graph(call, call.suffix[0]))
    call.reply_integer(g->data->num_points);
  return SCPI_DONE;
}

scpi_result curves_query(scpi_call& call)
{
  if (graph* g = shown_graph(call, call.suffix[0]))
    call.reply_integer(g->data->num_curves);
  return SCPI_DONE;
}

// The curves' names as the export's header gives them.
scpi_result curve_names_query(scpi_call& call)
{
  graph* g = shown_graph(call, call.suffix[0]);
  for (int k = 0; g && k < g->data->num_curves && k < GRAPH_MAX_CURVES; k++)
    call.reply_string(g->curve_labels[k] ? g->curve_labels[k] : g->y_label);
  return SCPI_DONE;
}

// Results a curve has taken since its average last started; time curves count none.
scpi_result updates_query(scpi_call& call)
{
  graph* g = shown_graph(call, call.suffix[0]);
  int k = call.suffix[1] - 1;
  if (!g)
    return SCPI_DONE;
  if (auto* w = dynamic_cast<waterfall_data*>(g->data))
  {
    call.reply_integer(w->spectrum->update_count);
    return SCPI_DONE;
  }
  if (!curve_number(call, *g, &k))
    return SCPI_DONE;
  auto* d = dynamic_cast<graph_data<float>*>(g->data);
  base_data<float>* c = d ? d->curves[k] : nullptr;
  if (auto* s = dynamic_cast<freq2_data<float>*>(c))
    call.reply_integer(s->update_count);
  else if (auto* x = dynamic_cast<xfer_data<float>*>(c))
    call.reply_integer(x->spectrum->update_count);
  else if (auto* f = dynamic_cast<xfer_data_interp<float>*>(c); f && d->num_curves > 1)
    call.reply_integer(static_cast<xfer_data<float>*>(d->curves[1])->spectrum->update_count);
  else
    call.reply_integer(0);
  return SCPI_DONE;
}

waterfall_data* shown_waterfall(scpi_call& call)
{
  graph* g = shown_graph(call, call.suffix[0]);
  if (!g)
    return nullptr;
  auto* w = dynamic_cast<waterfall_data*>(g->data);
  if (!w)
    call.error(SCPI_SETTINGS_CONFLICT, "not a waterfall");
  return w;
}

scpi_result rows_query(scpi_call& call)
{
  if (waterfall_data* w = shown_waterfall(call))
    call.reply_integer(w->rows_held);
  return SCPI_DONE;
}

// Row times, oldest first, in seconds of the time of day.
scpi_result row_times_query(scpi_call& call)
{
  if (!shown_waterfall(call))
    return SCPI_DONE;
  std::unique_ptr<export_table> t(copy_graph(call.suffix[0] - 1));
  reply_values(call, t->rows, [&](int64_t i) { return t->row_times[i]; });
  return SCPI_DONE;
}

// Row r (1 the oldest held, as the export's rows run), on the newest row's columns.
scpi_result row_query(scpi_call& call)
{
  waterfall_data* w = shown_waterfall(call);
  int64_t r;
  if (!w || !call.integer(0, r, 1, w->rows_held > 0 ? w->rows_held : 1, 1))
    return SCPI_DONE;
  if (w->rows_held == 0)
  {
    call.error(SCPI_DATA_STALE, "no row yet (rows are made while a display shows the waterfall)");
    call.reply_double(NAN);
    return SCPI_DONE;
  }
  std::unique_ptr<export_table> t(copy_graph(call.suffix[0] - 1));
  const float* row = t->values + (size_t)(r - 1) * t->columns;
  reply_values(call, t->columns, [&](int64_t j) {
    float v = row[j];
    return (double)(t->y_scale != 1 ? (float)(v * t->y_scale) : v);
  });
  return SCPI_DONE;
}

}  // namespace

void register_traces(scpi_table& t)
{
  const scpi_suffix_range* G = GRAPH_RANGE;
  const scpi_suffix_range* GC = GRAPH_CURVE_RANGE;
  add_query(t, "GRAPh#:TRACe#[:DATA]?", data_query, 0, 0, GC, 2);
  add_query(t, "GRAPh#:XDATa?", x_data_query, 0, 0, G, 1);
  add_query(t, "GRAPh#:TRACe#:UPDates?", updates_query, 0, 0, GC, 2);
  add_query(t, "GRAPh#:POINts?", points_query, 0, 0, G, 1);
  add_query(t, "GRAPh#:TRACe:COUNt?", curves_query, 0, 0, G, 1);
  add_query(t, "GRAPh#:TRACe:LIST?", curve_names_query, 0, 0, G, 1);
  add_query(t, "GRAPh#:WATerfall:ROWS?", rows_query, 0, 0, G, 1);
  add_query(t, "GRAPh#:WATerfall:TIMes?", row_times_query, 0, 0, G, 1);
  add_query(t, "GRAPh#:WATerfall:DATA?", row_query, 1, 1, G, 1);
}
