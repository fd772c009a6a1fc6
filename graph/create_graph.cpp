/*
 * Builds the window for one measurement: it looks up the sources, picks curve classes by graph
 * type, wraps the curves in graph data and gives that to a new graph. What needs the finished
 * window, such as labels, colours and back pointers, is filled in afterwards. The graph takes over
 * the data and the readout and deletes both in its destructor. An unknown type, or a wrong number
 * of sources for a type that takes exactly one, ends the process, so callers get no null to test
 * for.
 */
#include "graph/create_graph.h"

#include <cstdio>
#include <cstdlib>

#include "core/converter_numbering.h"
#include "core/fpga_addresses.h"
#include "data/freq2_data.h"
#include "data/graph_types.h"
#include "data/time_data.h"
#include "data/xfer_data.h"
#include "graph/graph.h"
#include "graph/graph_data.h"
#include "graph/spectrum_readout.h"
#include "graph/waterfall_data.h"

namespace {

// Flushes first because abort() need not write out buffered output, and the message could be lost.
[[noreturn]] void fail(const char* message)
{
  printf("%s", message);
  fflush(stdout);
  abort();
}

}  // namespace

graph* create_graph(graph_config& cfg)
{
  // The caller must keep this within MAX_GRAPH_SOURCES, the size of the array below.
  int n = cfg.num_hw_sources;
  int32_t sources[MAX_GRAPH_SOURCES];
  for (int k = 0; k < n; k++)
    sources[k] = hardware_data_sources[cfg.source_list_number[k]].source_number;

  graph_data_base* data;
  spectrum_readout* readout = nullptr;
  // Phase and group delay show the fitted line in curve 0 and the measurement in curve 1.
  bool with_fit = is_phase_type(cfg.type) || is_group_delay_type(cfg.type);
  base_data<float>** transfer_curves = nullptr;
  int transfer_count = 0;
  waterfall_data* waterfall = nullptr;
  if (cfg.type == GRAPH_TIME)
  {
    auto* d = new graph_data<short>(cfg.type, n, cfg.num_points, cfg.x_data_start, cfg.x_data_step,
                                    cfg.y_scale_factor);
    // Each curve reads its own converter's stretch of capture memory: hardware number 2 starts two
    // strides after the base.
    for (int k = 0; k < n; k++)
      d->curves[k] = new time_data<short>(
          CAPTURE_MEMORY_BASE_ADDRESS + CAPTURE_MEMORY_STRIDE * source_adc_hw(sources[k]),
          cfg.num_points);
    printf("Setting up time graph with length %d points.\n", cfg.num_points);
    data = d;
  }
  else if (is_spectrum_type(cfg.type))
  {
    auto* d = new graph_data<float>(cfg.type, n, cfg.num_points, cfg.x_data_start, cfg.x_data_step,
                                    cfg.y_scale_factor);
    // Made before the curves, so that the loop can register each one as it is created. For other
    // settings it stays null and the graph has no readout.
    if (cfg.readout == READOUT_PEAK || cfg.readout == READOUT_ADC_METRICS)
      readout = new spectrum_readout(cfg.readout);
    for (int k = 0; k < n; k++)
    {
      auto* curve = new freq2_data<float>(cfg.num_points, cfg.averaging, sources[k], cfg.type,
                                          cfg.y_scale_factor);
      d->curves[k] = curve;
      if (readout)
        readout->add_curve(curve, source_label(sources[k]));
    }
    data = d;
  }
  else if (is_magnitude_type(cfg.type))
  {
    auto* d = new graph_data<float>(cfg.type, n, cfg.num_points, cfg.x_data_start, cfg.x_data_step,
                                    cfg.y_scale_factor);
    for (int k = 0; k < n; k++)
      d->curves[k] = new xfer_data<float>(cfg.num_points, cfg.averaging, cfg.reference, sources[k],
                                          cfg.type, nullptr, cfg.y_scale_factor);
    transfer_curves = d->curves;
    transfer_count = n;
    data = d;
  }
  else if (with_fit)
  {
    // The fitted line takes curve 0, which leaves room for one measurement.
    if (n != 1)
      fail("ERROR: creating transfer phase or group delay graph with more than one curve.\n");
    auto* d = new graph_data<float>(cfg.type, 2, cfg.num_points, cfg.x_data_start, cfg.x_data_step,
                                    cfg.y_scale_factor);
    // Created before the measurement, whose constructor takes it as an argument.
    auto* fit = new xfer_data_interp<float>(cfg.num_points);
    d->curves[0] = fit;
    d->curves[1] = new xfer_data<float>(cfg.num_points, cfg.averaging, cfg.reference, sources[0],
                                        cfg.type, fit, cfg.y_scale_factor);
    // Points past the fitted line, so the loop near the end sets the graph of the measurement
    // only.
    transfer_curves = d->curves + 1;
    transfer_count = 1;
    data = d;
  }
  else if (is_waterfall_type(cfg.type))
  {
    if (n != 1)
      fail("ERROR: creating a waterfall graph with other than one source.\n");
    auto* spectrum = new freq2_data<float>(cfg.num_points, cfg.averaging, sources[0],
                                           waterfall_spectrum_type(cfg.type), cfg.y_scale_factor);
    waterfall = new waterfall_data(spectrum, cfg.type, cfg.x_data_start, cfg.x_data_step,
                                   cfg.y_scale_factor);
    data = waterfall;
  }
  else
  {
    fail("Error creating hardware graph data.\n");
  }

  graph* g =
      new graph(data, cfg.title, cfg.x_label, cfg.y_label, cfg.xmin, cfg.xmax, cfg.ymin, cfg.ymax);
  g->readout = readout;
  if (waterfall)
    waterfall->owner = g;
  // With a fit, the single source's label moves to entry 1, beside its curve.
  for (int k = 0; k < n; k++)
    g->curve_labels[with_fit ? k + 1 : k] = source_label(sources[k]);
  if (with_fit)
  {
    g->curve_labels[0] = "Fitted line";
    g->colors[0] = 0xFFFF;
    g->colors[1] = source_color(sources[0]);
  }
  else
  {
    for (int k = 0; k < n; k++)
      g->colors[k] = source_color(sources[k]);
  }
  // Byte 22 of the title and of the zone warning names the reference: in its own colour, not
  // in the unset entry's black on the dark background.
  if (is_transfer_type(cfg.type))
    g->colors[12] = source_color(cfg.reference);
  // These curves were built before the window existed, so their pointer to it can only be set now.
  for (int k = 0; k < transfer_count; k++)
    transfer_curves[k]->graph = g;
  g->markers.places = cfg.markers;
  g->xmin_store = &cfg.xmin;
  g->xmax_store = &cfg.xmax;
  // The stores were still null while the constructor set the first range, so the view it settled
  // on is copied by hand.
  cfg.xmin = g->view_xmin;
  cfg.xmax = g->view_xmax;
  return g;
}
