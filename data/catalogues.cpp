/*
 * Builds the tables of data sources and axis scales from the current configuration, and derives a
 * new graph's starting configuration from them. All three builders must have run before
 * make_graph_config, which aborts when a type has no source or no scale. Ranges are kept in
 * samples, bins and raw values in the source table and become displayed units only when multiplied
 * by a scale's factor. The scales depend on the ADC rate and the FFT size, so they hold only until
 * either changes.
 */
#include "core/app_config.h"
#include "core/app_state.h"
#include "data/graph_config.h"
#include "data/graph_types.h"
#include "util/exit_status.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Only the first num_hardware_data_sources entries are valid; graph configurations refer to them
// by position. The scale tables below have counts of their own.
hardware_data_source hardware_data_sources[MAX_HARDWARE_DATA_SOURCES];
int32_t num_hardware_data_sources;
axis_scale x_axis_scales[MAX_X_AXIS_SCALES];
int32_t num_x_axis_scales;
axis_scale y_axis_scales[MAX_Y_AXIS_SCALES];
int32_t num_y_axis_scales;

static void add_source(int32_t type, int32_t source, bool time)
{
  // Tested before the count goes up, so a full table ends the program instead of being overrun.
  if (num_hardware_data_sources >= MAX_HARDWARE_DATA_SOURCES)
  {
    printf("ERROR:  More hardware data sources than are allowed for in data_update.\n");
    exit(EXIT_ENVIRONMENT_FAILURE);
  }
  const double f = current_config.fft_output_size;
  const bool band2 = is_band2_type(type);
  hardware_data_source& s = hardware_data_sources[num_hardware_data_sources++];
  s = {};
  s.type = type;
  s.source_number = source;
  s.data_type = time ? 0 : 3;
  s.num_points = time ? current_config.time_capture_length : current_config.fft_output_size;
  s.word_count = time ? 1 : 4;
  // Band 2 bins are numbered on from band 1: with F = 1000 they run from 1000 to 1999, so one
  // scale factor serves both bands.
  s.x_data_start = band2 ? f : 0;
  // A time graph opens on the whole capture (the trigger a quarter in) at the ADC's full scale.
  const int32_t e = current_config.time_capture_length;
  // For e = 1000 the window is -250 ... 749. Subtracting the rounded 3 * e / 4 keeps it e points
  // wide when e is not a multiple of 4: e = 10 gives -3 ... 6.
  s.xmin = time ? -(e - 3 * e / 4) : (band2 ? f : 0);
  s.xmax = time ? 3 * e / 4 - 1 : (band2 ? 2 * f - 1 : f - 1);
  s.ymin = time ? -32768 : 0;
  s.ymax = time ? 32767 : 0;
}

// The order of these loops fixes each source's position. With 8 ADCs, 8 DACs and loopback there
// are 24 ADC sources, 16 DAC sources, 64 transfer sources and 32 waterfalls, 136 in all, which the
// table must hold. Without loopback the transfer sources start at 24 instead of 40, so positions
// depend on the configuration as well.
void build_hardware_data_sources()
{
  num_hardware_data_sources = 0;
  const int adcs = board_is_rfsoc4x2 ? 4 : 8;
  const int dacs = board_is_rfsoc4x2 ? 2 : 8;
  for (int n = 0; n < adcs; n++)
    add_source(GRAPH_TIME, n, true);
  for (int n = 0; n < adcs; n++)
    add_source(GRAPH_BAND1, n, false);
  for (int n = 0; n < adcs; n++)
    add_source(GRAPH_BAND2, n, false);
  if (current_config.dac_loopback)
  {
    for (int n = 0; n < dacs; n++)
      add_source(GRAPH_BAND1, 8 + n, false);
    for (int n = 0; n < dacs; n++)
      add_source(GRAPH_BAND2, 8 + n, false);
  }
  // Each row is one transfer quantity in band 1 and band 2. These sources exist for ADCs only.
  const int32_t pairs[4][2] = {{GRAPH_BAND1_XFER_MAG, GRAPH_BAND2_XFER_MAG},
                               {GRAPH_BAND1_XFER_PHASE, GRAPH_BAND2_XFER_PHASE},
                               {GRAPH_BAND1_XFER_GROUP_DELAY, GRAPH_BAND2_XFER_GROUP_DELAY},
                               {GRAPH_BAND1_XFER_PHASE_DEBUG, GRAPH_BAND2_XFER_PHASE_DEBUG}};
  for (const auto& pair : pairs)
    for (int32_t type : pair)
      for (int n = 0; n < adcs; n++)
        add_source(type, n, false);
  // Waterfalls come last so that the positions stored setups name keep their sources.
  for (int32_t type : {GRAPH_BAND1_WATERFALL, GRAPH_BAND2_WATERFALL})
  {
    for (int n = 0; n < adcs; n++)
      add_source(type, n, false);
    if (current_config.dac_loopback)
      for (int n = 0; n < dacs; n++)
        add_source(type, 8 + n, false);
  }
}

// Appends one scale to either table. The factor turns one sample, bin or raw unit into the
// displayed unit, and the caller supplies the message for a full table.
static void add_scale(axis_scale* table, int32_t* count, int limit, const char* overflow,
                      int32_t type, const char* name, double factor, bool is_default)
{
  if (*count >= limit)
  {
    printf("%s", overflow);
    exit(EXIT_ENVIRONMENT_FAILURE);
  }
  axis_scale& a = table[(*count)++];
  a = {};
  a.type = type;
  snprintf(a.name, sizeof a.name, "%s", name);
  a.factor = factor;
  a.is_default = is_default;
}

static void add_x(int32_t type, const char* name, double factor, bool is_default = false)
{
  add_scale(x_axis_scales, &num_x_axis_scales, MAX_X_AXIS_SCALES,
            "ERROR:  More x axis scale possibiliities than are allowed for in data_update.\n", type,
            name, factor, is_default);
}

static void add_y(int32_t type, const char* name, double factor, bool is_default = false)
{
  add_scale(y_axis_scales, &num_y_axis_scales, MAX_Y_AXIS_SCALES,
            "ERROR:  More y axis scale possibiliities than are allowed for in data_update.\n", type,
            name, factor, is_default);
}

void build_x_axis_scales()
{
  num_x_axis_scales = 0;
  // A rate in MHz is also samples per microsecond, so a sample lasts 1 / r microseconds: 0.25 ns
  // at 4000 MHz.
  const double r = adc_rate_mhz;
  const double f = current_config.fft_output_size;
  add_x(GRAPH_TIME, "Samples", 1);
  add_x(GRAPH_TIME, "Milliseconds", 0.001 / r);
  add_x(GRAPH_TIME, "Microseconds", 1 / r, true);
  add_x(GRAPH_TIME, "Nanoseconds", 1000 / r);
  // Bins are rate / (2 F) apart: band 1 spans 0 ... rate / 2 in F bins.
  for (int32_t type : {1, 5, 2, 6, 3, 7, 4, 8, -10, -9, 11, 12})
  {
    add_x(type, "Bins", 1);
    add_x(type, "GHz", r / f / 1000 * 0.5);
    // At r = 4000 and F = 1000 a bin is 2 MHz wide, and the 1000 bins of a band cover 2000 MHz.
    add_x(type, "MHz", r / f * 0.5, true);
    add_x(type, "kHz", r / f * 1000 * 0.5);
  }
}

void build_y_axis_scales()
{
  num_y_axis_scales = 0;
  add_y(GRAPH_TIME, "Raw Value", 1, true);
  // One count is 1 / 65536 V, so 32768 counts read as 0.5 V, or 500 in the millivolt scale.
  add_y(GRAPH_TIME, "Volts", 0.0000152587890625);
  add_y(GRAPH_TIME, "Millivolts", 0.0152587890625);
  for (int32_t type : {1, 5})
  {
    add_y(type, "dBFS", 1, true);
    add_y(type, "~dBm", 1.265625);
  }
  for (int32_t type : {2, 6})
    add_y(type, "dB", 1, true);
  for (int32_t type : {3, 7})
  {
    add_y(type, "Cycles", 1, true);
    add_y(type, "Degrees", 360);
  }
  for (int32_t type : {4, 8})
  {
    add_y(type, "Nanoseconds", 1, true);
    // Converts from nanoseconds: at 4000 MHz one nanosecond is 4 samples.
    add_y(type, "Samples", adc_rate_mhz / 1000);
  }
  for (int32_t type : {-10, -9})
  {
    add_y(type, "Cycles", 1, true);
    add_y(type, "Degrees", 360);
  }
  // A waterfall's y range is its colour scale.
  for (int32_t type : {11, 12})
  {
    add_y(type, "dBFS", 1, true);
    add_y(type, "~dBm", 1.265625);
  }
}

// The first scale of the type, replaced by a later one marked default.
static const axis_scale* preferred_scale(const axis_scale* table, int32_t count, int32_t type)
{
  // For a time graph's x axis "Samples" is taken first, then "Microseconds" replaces it as the
  // default; "Nanoseconds" comes later but is not marked. Null means the type has no scale. The
  // result points into the table, so a rebuild changes what it refers to.
  const axis_scale* taken = nullptr;
  for (int i = 0; i < count; i++)
    if (table[i].type == type && (!taken || table[i].is_default))
      taken = &table[i];
  return taken;
}

graph_config make_graph_config(int32_t type)
{
  graph_config c = {};
  c.type = type;
  // A waterfall shows each spectrum as it comes: averaging would smear what it is there to show.
  c.averaging = is_waterfall_type(type) ? 0 : 4;
  const hardware_data_source* source = nullptr;
  // Stops at the first source of the type, so the lowest position wins.
  for (int i = 0; i < num_hardware_data_sources && !source; i++)
    if (hardware_data_sources[i].type == type)
    {
      source = &hardware_data_sources[i];
      c.source_list_number[0] = i;
    }
  if (!source)
  {
    printf("ERROR: no source matching graph type.\n");
    // abort() need not flush stdio buffers, so the message is pushed out first.
    fflush(stdout);
    abort();
  }
  c.data_type = source->data_type;
  c.num_points = source->num_points;
  c.word_count = source->word_count;
  // Slot 0 already names a source, but none is counted yet; print_graph_config therefore lists
  // none for a fresh configuration.
  c.num_hw_sources = 0;
  c.reference = 0;
  snprintf(c.title, sizeof c.title, "Graph with no Specified Sources");

  const axis_scale* x = preferred_scale(x_axis_scales, num_x_axis_scales, type);
  if (!x)
  {
    printf("ERROR: graph source has no allowable x-axis scales.\n");
    fflush(stdout);
    abort();
  }
  // Step, start and window share one factor so that they stay in the same unit. Band 2 with F =
  // 1000 at 4000 MHz opens on 2000 ... 3998 MHz in steps of 2.
  c.x_data_step = x->factor;
  c.x_data_start = source->x_data_start * x->factor;
  c.xmin = source->xmin * x->factor;
  c.xmax = source->xmax * x->factor;
  snprintf(c.x_label, sizeof c.x_label, "%s", x->name);

  const axis_scale* y = preferred_scale(y_axis_scales, num_y_axis_scales, type);
  if (!y)
  {
    printf("ERROR: graph source has no allowable y-axis scales.\n");
    fflush(stdout);
    abort();
  }
  c.y_scale_factor = y->factor;
  // Limits of 0 and 0, as the spectral sources have, stay 0 whatever the factor.
  c.ymin = source->ymin * y->factor;
  c.ymax = source->ymax * y->factor;
  snprintf(c.y_label, sizeof c.y_label, "%s", y->name);
  return c;
}

void print_graph_config(const graph_config& c)
{
  printf(
      "graph_config contents:\n  type              = %d\n  data_type         = %d\n"
      "  num_hw_sources    = %d\n",
      c.type, c.data_type, c.num_hw_sources);
  // Bounded by MAX_GRAPH_SOURCES as well, whatever the count says. The one reference is printed
  // beside every source because it belongs to the graph.
  for (int i = 0; i < c.num_hw_sources && i < MAX_GRAPH_SOURCES; i++)
    printf("    source_list_number[%d] = 0x%08x with reference 0x%08x\n", i,
           c.source_list_number[i], c.reference);
  printf(
      "  num_points        = %d\n  x_data_start      = %f\n  x_data_step       = %f\n"
      "  y_scale_factor    = %f\n  title             = \"%s\"\n  x_label           = \"%s\"\n"
      "  y_label           = \"%s\"\n  xmin              = %f\n  xmax              = %f\n"
      "  ymin              = %f\n  ymax              = %f\n\n",
      c.num_points, c.x_data_start, c.x_data_step, c.y_scale_factor, c.title, c.x_label, c.y_label,
      c.xmin, c.xmax, c.ymin, c.ymax);
}
