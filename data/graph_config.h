#pragma once

#include "util/axis_scale.h"

#include <cstdint>

// One thing the fabric can deliver: a time capture of an ADC, a spectrum band of an ADC or of
// the looped-back DAC, or a transfer function between two sources. x values are in index units.
struct hardware_data_source
{
  int32_t type;
  int32_t source_number;  // 0-7 an ADC by software number, 8 + n the looped-back DAC
  int32_t zero;           // always 0
  int32_t data_type;      // 0 time (16-bit samples), 3 float values
  int32_t num_points;
  int32_t word_count;  // 1 for time sources, 4 for the others; carried along, never used
  double x_data_start;
  double xmin, xmax;
  double ymin, ymax;  // both 0: the curve data proposes the range
};

constexpr int MAX_GRAPH_SOURCES = 13;

// A graph's markers as its setup remembers them. x is kept in x steps (x / x_data_step), so a
// change of units keeps the marker where it was; a spectrum marker looks for its peak `reach`
// points either side of there.
constexpr int GRAPH_MAX_MARKERS = 4;
struct marker_place
{
  bool placed;
  int32_t curve;
  double x_steps;
  int32_t reach;
};

// Everything a graph is made from; copied by value.
struct graph_config
{
  int32_t type;
  int32_t data_type;
  int32_t num_hw_sources;
  int32_t source_list_number[MAX_GRAPH_SOURCES];  // positions in hardware_data_sources
  int32_t reference;  // transfer types: source number of the reference ("From")
  int32_t num_points;
  int32_t word_count;
  double x_data_start;
  double x_data_step;
  double y_scale_factor;
  char title[200];
  char x_label[200];
  char y_label[200];
  double xmin, xmax;
  double ymin, ymax;  // equal: take the range the curve data proposes
  int32_t averaging;  // averaging choice, 0-7
  int32_t readout;    // spectrum types: READOUT_NONE, READOUT_PEAK or READOUT_ADC_METRICS
  marker_place markers[GRAPH_MAX_MARKERS];
};

// What a spectrum graph's status lines read off each curve.
constexpr int READOUT_CHOICES = 3;
constexpr int32_t READOUT_NONE = 0;
constexpr int32_t READOUT_PEAK = 1;
constexpr int32_t READOUT_ADC_METRICS = 2;
inline constexpr const char* readout_names[READOUT_CHOICES] = {"None", "Peak", "ADC Metrics"};

constexpr int MAX_HARDWARE_DATA_SOURCES = 200;
constexpr int MAX_X_AXIS_SCALES = 100;
constexpr int MAX_Y_AXIS_SCALES = 50;

// The catalogues, filled at start-up from the current configuration.
extern hardware_data_source hardware_data_sources[MAX_HARDWARE_DATA_SOURCES];
extern int32_t num_hardware_data_sources;
extern axis_scale x_axis_scales[MAX_X_AXIS_SCALES];
extern int32_t num_x_axis_scales;
extern axis_scale y_axis_scales[MAX_Y_AXIS_SCALES];
extern int32_t num_y_axis_scales;

// Each empties its catalogue and builds it again from the current configuration; the x scales
// are rebuilt after a sampling-rate change.
void build_hardware_data_sources();
void build_x_axis_scales();
void build_y_axis_scales();

// The default configuration of a new graph of that type, with no curves yet.
graph_config make_graph_config(int32_t type);
void print_graph_config(const graph_config& config);
