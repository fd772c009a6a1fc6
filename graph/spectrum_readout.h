#pragma once
// The "Peak" and "ADC Metrics" readouts of a spectrum graph: a block of status lines per curve,
// in the curve's colour, worked out from the curve's averaged power whenever it has taken new
// results.

#include <cstdint>

#include "data/freq2_data.h"
#include "data/graph_config.h"
#include "graph/graph.h"

constexpr int READOUT_MAX_CURVES = 4;
constexpr int READOUT_LINE_BYTES = 160;

class spectrum_readout : public graph_readout
{
 public:
  int32_t choice;  // READOUT_PEAK or READOUT_ADC_METRICS
  int32_t count = 0;
  freq2_data<float>* curves[READOUT_MAX_CURVES] = {};  // not owned: the graph's data owns them
  const char* labels[READOUT_MAX_CURVES] = {};
  int32_t seen_updates[READOUT_MAX_CURVES] = {};
  int32_t line_count[READOUT_MAX_CURVES] = {};
  char lines[READOUT_MAX_CURVES][2][READOUT_LINE_BYTES] = {};

  explicit spectrum_readout(int32_t choice) : choice(choice) {}
  // Curve k of the graph; curves past the fourth get no readout.
  void add_curve(freq2_data<float>* curve, const char* label);
  void refresh(graph& g) override;

  // The lines of curve k from its power as it is now.
  void write_lines(int k, const graph& g);
};
