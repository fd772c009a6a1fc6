// Markers on a shown graph's curves, and the readouts as numbers: a spectrum's peak and the ADC
// figures of merit, worked out as the status lines work them out; a transfer curve's delay.

#include <cmath>

#include "control/control_internal.h"
#include "core/app_config.h"
#include "data/freq2_data.h"
#include "data/graph_types.h"
#include "data/spectrum_metrics.h"
#include "data/xfer_data.h"
#include "graph/graph.h"
#include "graph/graph_data.h"

namespace {

// What a measurement query answers when there is nothing to measure (SCPI's 9.91E+37), with its
// error queued: a script waiting for a reply gets one.
constexpr double NO_VALUE = NAN;

// Sends the whole answer, error and value, so the caller returns right after it without replying
// again.
void no_value(scpi_call& call, int code, const char* detail)
{
  call.error(code, detail);
  call.reply_double(NO_VALUE);
}

// Turns the command's two suffixes into a graph and a zero-based marker index: GRAPh2:MARKer3
// gives shown graph 2 and index 2. False means an error is already queued, so handlers just
// return. Handlers test it first in their conditions, so that no parameter is read for a graph
// that cannot be used.
bool marker_graph(scpi_call& call, graph** g, int* m)
{
  *g = shown_graph(call, call.suffix[0]);
  *m = call.suffix[1] - 1;
  if (*g && !(*g)->data->takes_markers())
  {
    call.error(SCPI_SETTINGS_CONFLICT, "this graph takes no markers");
    *g = nullptr;
  }
  return *g != nullptr;
}

// Run after an edit of the places: it reads the markers again at once, so the readings match the
// new places without waiting for a drawing.
void changed(graph* g)
{
  g->markers.read(*g);
  g->request_redraw();
}

// ON leaves a marker that is already placed where it is. OFF clears only the placed flag; curve
// and position stay in the place until the marker is put down again.
scpi_result state_set(scpi_call& call)
{
  graph* g;
  int m;
  bool on;
  if (!marker_graph(call, &g, &m) || !call.boolean(0, on))
    return SCPI_DONE;
  marker_place& p = g->markers.places[m];
  // A place holds its position as x divided by the step, not in x units: a view from 100 to 300
  // with a step of 2 gives 200 / 2 = 100.
  if (on && !p.placed)
    // In the middle of the view, on the first curve.
    p = marker_place{true, 0, (g->view_xmin + g->view_xmax) / 2 / g->data->x_data_step, 0};
  else if (!on)
    p.placed = false;
  changed(g);
  return SCPI_DONE;
}

scpi_result state_query(scpi_call& call)
{
  graph* g;
  int m;
  if (marker_graph(call, &g, &m))
    call.reply_boolean(g->markers.places[m].placed);
  return SCPI_DONE;
}

// Also places a marker that was off, then on the first curve; a placed one keeps its curve.
scpi_result x_set(scpi_call& call)
{
  graph* g;
  int m;
  double x;
  // No limits are given here, so the test against the curve's own range below decides and names
  // the error.
  if (!marker_graph(call, &g, &m) || !call.number(0, x, SCPI_UNIT_NONE, -HUGE_VAL, HUGE_VAL, 0))
    return SCPI_DONE;
  graph_data_base& d = *g->data;
  double first = d.x_data_start, last = d.x_data_start + (d.num_points - 1) * d.x_data_step;
  // The ends are ordered first because the step may be negative. With start 0, step 0.5 and 101
  // points the range is 0 to 50: 60 is refused, 20 is stored as position 40. The negated test
  // refuses a NaN as well.
  if (!(x >= std::fmin(first, last) && x <= std::fmax(first, last)))
  {
    call.error(SCPI_DATA_OUT_OF_RANGE, "beyond the curve");
    return SCPI_DONE;
  }
  marker_place& p = g->markers.places[m];
  p = marker_place{true, p.placed ? p.curve : 0, x / d.x_data_step, 0};
  changed(g);
  return SCPI_DONE;
}

// The marker's reading now; -221 for a marker not placed.
const marker_reading* reading(scpi_call& call, graph* g, int m)
{
  // Read afresh, because shown_graph has just processed new data that the last drawing may not
  // have seen. A placed marker can still lack a valid reading, which gives the same error.
  g->markers.read(*g);
  const marker_reading& r = g->markers.readings[m];
  if (!g->markers.places[m].placed || !r.valid)
  {
    no_value(call, SCPI_SETTINGS_CONFLICT, "marker not placed");
    return nullptr;
  }
  return &r;
}

scpi_result x_query(scpi_call& call)
{
  graph* g;
  int m;
  if (marker_graph(call, &g, &m))
    if (const marker_reading* r = reading(call, g, m))
      call.reply_double(r->x);
  return SCPI_DONE;
}

// Takes a new reading of its own, so with the graphs running an X? and a Y? sent one after the
// other can come from different updates.
scpi_result y_query(scpi_call& call)
{
  graph* g;
  int m;
  if (marker_graph(call, &g, &m))
    if (const marker_reading* r = reading(call, g, m))
      call.reply_double(r->y);
  return SCPI_DONE;
}

// The marker's distance from marker 1, in x or in y. Asked of marker 1 itself it gives 0.
scpi_result delta_query(scpi_call& call, bool x)
{
  graph* g;
  int m;
  if (!marker_graph(call, &g, &m))
    return SCPI_DONE;
  const marker_reading* r = reading(call, g, m);
  if (!r)
    return SCPI_DONE;
  // Reached only when marker m has a reading, so a missing marker is answered once even if marker
  // 1 is missing too.
  if (const marker_reading* first = reading(call, g, 0))
    call.reply_double(x ? r->x - first->x : r->y - first->y);
  return SCPI_DONE;
}

scpi_result delta_x_query(scpi_call& c)
{
  return delta_query(c, true);
}
scpi_result delta_y_query(scpi_call& c)
{
  return delta_query(c, false);
}

// Curves count from 1 for the client and from 0 in the place. A marker that was off is first put
// in the middle of the view; a placed one keeps its x position and only changes curve.
scpi_result curve_set(scpi_call& call)
{
  graph* g;
  int m;
  int64_t k;
  if (!marker_graph(call, &g, &m) || !call.integer(0, k, 1, g->num_curves, 1))
    return SCPI_DONE;
  marker_place& p = g->markers.places[m];
  if (!p.placed)
    p = marker_place{true, 0, (g->view_xmin + g->view_xmax) / 2 / g->data->x_data_step, 0};
  p.curve = (int32_t)k - 1;
  changed(g);
  return SCPI_DONE;
}

// Answers for a marker that is off as well, with the curve its place still holds.
scpi_result curve_query(scpi_call& call)
{
  graph* g;
  int m;
  if (marker_graph(call, &g, &m))
    call.reply_integer(g->markers.places[m].curve + 1);
  return SCPI_DONE;
}

// "Peak Marker" and "Next Peak": marker 1.
scpi_result peak_search(scpi_call& call, bool (graph_markers::*search)(graph&), const char* none)
{
  graph* g;
  int m;
  if (!marker_graph(call, &g, &m))
    return SCPI_DONE;
  // The searches take no marker index, so another marker's suffix is refused instead of silently
  // moving marker 1.
  if (m != 0)
    call.error(SCPI_SUFFIX_OUT_OF_RANGE, "the peak search moves marker 1");
  else if (!(g->markers.*search)(*g))
    call.error(SCPI_DATA_STALE, none);
  changed(g);
  return SCPI_DONE;
}

scpi_result peak(scpi_call& call)
{
  return peak_search(call, &graph_markers::peak, "no curve data in view");
}

scpi_result next_peak(scpi_call& call)
{
  return peak_search(call, &graph_markers::next_peak, "no lower peak in view");
}

// The pattern has no marker number, hence shown_graph directly: suffix[1] must not be read here.
scpi_result all_off(scpi_call& call)
{
  graph* g = shown_graph(call, call.suffix[0]);
  if (g)
  {
    g->markers.clear();
    changed(g);
  }
  return SCPI_DONE;
}

// ---- readouts ----

// The spectrum of curve k of a shown spectrum graph, or null with its error.
freq2_data<float>* spectrum_curve(scpi_call& call, graph** shown)
{
  graph* g = shown_graph(call, call.suffix[0]);
  *shown = g;
  if (!g)
    return nullptr;
  // Null for a graph whose data is not of float curves; the type test then tells spectra from the
  // other float graphs.
  auto* d = dynamic_cast<graph_data<float>*>(g->data);
  int k = call.suffix[1] - 1;
  if (!d || !is_spectrum_type(d->type))
  {
    call.error(SCPI_SETTINGS_CONFLICT, "not a spectrum graph");
    return nullptr;
  }
  // The suffix range allows more curves than a graph may have, so the index is checked before
  // curves[k] is touched.
  if (k >= d->num_curves)
  {
    call.error(SCPI_SUFFIX_OUT_OF_RANGE, "the graph has fewer curves");
    return nullptr;
  }
  auto* c = dynamic_cast<freq2_data<float>*>(d->curves[k]);
  if (c && c->update_count == 0)
  {
    no_value(call, SCPI_DATA_STALE, "no result yet");
    return nullptr;
  }
  return c;
}

// The last member is the bin width in Hz, half the ADC rate spread over the points. It must stay
// the same formula as in frequency_of.
spectrum_layout layout_of(const freq2_data<float>& c)
{
  return spectrum_layout{c.power, c.num_points, c.type == GRAPH_BAND1,
                         spectral_gain_db - SPECTRUM_OFFSET_DB,
                         adc_rate_mhz * 1e6 / (2.0 * c.num_points)};
}

// A component's frequency in Hz: band 2 shows bin b at the rate minus b bins.
double frequency_of(const freq2_data<float>& c, double bin)
{
  // At 100 MHz and 1000 points a bin is 50 kHz wide, so bin 200 is 10 MHz in band 1 and 100 - 10 =
  // 90 MHz in band 2.
  double bin_hz = adc_rate_mhz * 1e6 / (2.0 * c.num_points);
  return c.type == GRAPH_BAND1 ? bin * bin_hz : adc_rate_mhz * 1e6 - bin * bin_hz;
}

// The values index the table in figure_query, so a new figure needs its entry at the same place
// there.
enum figure
{
  PEAK_FREQUENCY,
  PEAK_LEVEL,
  FUNDAMENTAL_FREQUENCY,
  FUNDAMENTAL_LEVEL,
  SNR,
  SINAD,
  ENOB,
  SFDR,
  SPUR_FREQUENCY,
  THD,
  NSD,
};

scpi_result figure_query(scpi_call& call, figure f)
{
  graph* g;
  freq2_data<float>* c = spectrum_curve(call, &g);
  if (!c)
    return SCPI_DONE;
  spectrum_layout s = layout_of(*c);
  // The peak is answered before measure_spectrum, as it needs no valid fundamental.
  if (f == PEAK_FREQUENCY || f == PEAK_LEVEL)
  {
    spectrum_component p = spectrum_peak(s);
    // Negated so that a NaN power counts as no peak too, and the logarithm below gets no zero.
    if (!(p.power > 0))
    {
      no_value(call, SCPI_DATA_STALE, "no peak");
      return SCPI_DONE;
    }
    // The level as the "Peak" readout shows it, in the graph's y units.
    double y = g->data->y_scale_factor;
    if (f == PEAK_FREQUENCY)
      call.reply_double(frequency_of(*c, p.bin));
    else
      call.reply_double(10 * std::log10(y * p.power) - SPECTRUM_OFFSET_DB + y * spectral_gain_db);
    return SCPI_DONE;
  }
  spectrum_metrics m = measure_spectrum(s);
  if (!m.valid)
  {
    no_value(call, SCPI_DATA_STALE, "no fundamental");
    return SCPI_DONE;
  }
  // Indexed by figure: the two zeros hold the places of the peak figures, answered above, so SNR,
  // value 4, picks m.snr_db.
  double v[] = {0,
                0,
                frequency_of(*c, m.fundamental.bin),
                m.fundamental_dbfs,
                m.snr_db,
                m.sinad_db,
                m.enob_bits,
                m.sfdr_dbc,
                frequency_of(*c, m.spur.bin),
                m.thd_db,
                m.nsd_dbfs_per_hz};
  // THD is not a number when every harmonic falls on DC or the fundamental.
  call.reply_double(std::isfinite(v[f]) ? v[f] : NO_VALUE);
  return SCPI_DONE;
}

// A handler gets nothing but the call, so each figure needs a function of its own to pass its enum
// value on.
#define FIGURE(name, which)           \
  scpi_result name(scpi_call& call)   \
  {                                   \
    return figure_query(call, which); \
  }
FIGURE(peak_frequency, PEAK_FREQUENCY)
FIGURE(peak_level, PEAK_LEVEL)
FIGURE(fundamental_frequency, FUNDAMENTAL_FREQUENCY)
FIGURE(fundamental_level, FUNDAMENTAL_LEVEL)
FIGURE(snr, SNR)
FIGURE(sinad, SINAD)
FIGURE(enob, ENOB)
FIGURE(sfdr, SFDR)
FIGURE(spur_frequency, SPUR_FREQUENCY)
FIGURE(thd, THD)
FIGURE(nsd, NSD)
#undef FIGURE

// The average delay over the good phase run of a transfer curve, in seconds, as the status
// line "Average delay" shows it in ns.
scpi_result delay_query(scpi_call& call)
{
  graph* g = shown_graph(call, call.suffix[0]);
  if (!g)
    return SCPI_DONE;
  auto* d = dynamic_cast<graph_data<float>*>(g->data);
  xfer_data<float>* x = nullptr;
  // Stops at the first transfer curve; the delay of further ones is not reported. Without float
  // data the loop does not run and x stays null.
  for (int k = 0; d && k < d->num_curves && !x; k++)
    x = dynamic_cast<xfer_data<float>*>(d->curves[k]);
  if (!x || is_magnitude_type(x->type))
  {
    call.error(SCPI_SETTINGS_CONFLICT, "not a phase or group delay graph");
    return SCPI_DONE;
  }
  // A slope of exactly 0 stands for no result here, so it is not reported as a delay of 0.
  if (x->process_count == 0 || x->avg_slope == 0)
  {
    no_value(call, SCPI_DATA_STALE, "no good phases in the middle of the view");
    return SCPI_DONE;
  }
  // The quotient is in ns, the last factor makes it seconds: a slope of -0.002 with 0.1 MHz bins
  // gives 0.002 * 1000 / 0.1 = 20 ns, sent as 2e-8.
  call.reply_double(-x->avg_slope * 1000 / xfer_data<float>::delay_bin_mhz() * 1e-9);
  return SCPI_DONE;
}

}  // namespace

// The range count must match the number signs in the pattern, since the handlers read suffix[0]
// and suffix[1] by position.
void register_markers(scpi_table& t)
{
  const scpi_suffix_range* G = GRAPH_RANGE;
  const scpi_suffix_range* GM = GRAPH_MARKER_RANGE;
  const scpi_suffix_range* GC = GRAPH_CURVE_RANGE;
  add_setting(t, "GRAPh#:MARKer#[:STATe]", state_set, 1, 1, GM, 2);
  add_query(t, "GRAPh#:MARKer#[:STATe]?", state_query, 0, 0, GM, 2);
  add_setting(t, "GRAPh#:MARKer#:X", x_set, 1, 1, GM, 2);
  add_query(t, "GRAPh#:MARKer#:X?", x_query, 0, 0, GM, 2);
  add_query(t, "GRAPh#:MARKer#:Y?", y_query, 0, 0, GM, 2);
  add_setting(t, "GRAPh#:MARKer#:TRACe", curve_set, 1, 1, GM, 2);
  add_query(t, "GRAPh#:MARKer#:TRACe?", curve_query, 0, 0, GM, 2);
  add_query(t, "GRAPh#:MARKer#:DELTa:X?", delta_x_query, 0, 0, GM, 2);
  add_query(t, "GRAPh#:MARKer#:DELTa:Y?", delta_y_query, 0, 0, GM, 2);
  // The searches take no parameter, but they move a marker, so they are settings and respect the
  // lock; 0, 0 replaces the default of one parameter.
  add_setting(t, "GRAPh#:MARKer#:MAXimum[:PEAK]", peak, 0, 0, GM, 2);
  add_setting(t, "GRAPh#:MARKer#:MAXimum:NEXT", next_peak, 0, 0, GM, 2);
  add_setting(t, "GRAPh#:MARKer:AOFF", all_off, 0, 0, G, 1);

  add_query(t, "GRAPh#:TRACe#:PEAK:FREQuency?", peak_frequency, 0, 0, GC, 2);
  add_query(t, "GRAPh#:TRACe#:PEAK:LEVel?", peak_level, 0, 0, GC, 2);
  add_query(t, "GRAPh#:TRACe#:FUNDamental:FREQuency?", fundamental_frequency, 0, 0, GC, 2);
  add_query(t, "GRAPh#:TRACe#:FUNDamental:LEVel?", fundamental_level, 0, 0, GC, 2);
  add_query(t, "GRAPh#:TRACe#:SNR?", snr, 0, 0, GC, 2);
  add_query(t, "GRAPh#:TRACe#:SINad?", sinad, 0, 0, GC, 2);
  add_query(t, "GRAPh#:TRACe#:ENOB?", enob, 0, 0, GC, 2);
  add_query(t, "GRAPh#:TRACe#:SFDR?", sfdr, 0, 0, GC, 2);
  add_query(t, "GRAPh#:TRACe#:SFDR:FREQuency?", spur_frequency, 0, 0, GC, 2);
  add_query(t, "GRAPh#:TRACe#:THD?", thd, 0, 0, GC, 2);
  add_query(t, "GRAPh#:TRACe#:NSD?", nsd, 0, 0, GC, 2);
  add_query(t, "GRAPh#:DELay?", delay_query, 0, 0, G, 1);
}
