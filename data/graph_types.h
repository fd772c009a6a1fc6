#pragma once

#include <cstdint>

// Graph type codes and their families.
enum graph_type_code : int32_t
{
  GRAPH_TIME = 0,
  GRAPH_BAND1 = 1,
  GRAPH_BAND1_XFER_MAG = 2,
  GRAPH_BAND1_XFER_PHASE = 3,
  GRAPH_BAND1_XFER_GROUP_DELAY = 4,
  GRAPH_BAND2 = 5,
  GRAPH_BAND2_XFER_MAG = 6,
  GRAPH_BAND2_XFER_PHASE = 7,
  GRAPH_BAND2_XFER_GROUP_DELAY = 8,
  GRAPH_IMPULSE_RESPONSE = 9,
  GRAPH_REFLECTIONS = 10,
  GRAPH_BAND1_XFER_PHASE_DEBUG = -10,
  GRAPH_BAND2_XFER_PHASE_DEBUG = -9,
  // Later additions take new codes and later positions, so stored setups keep their meaning.
  GRAPH_BAND1_WATERFALL = 11,
  GRAPH_BAND2_WATERFALL = 12,
};

constexpr int GRAPH_TYPE_COUNT = 15;
// Display names by position; graph_type_code_at gives the code of a position.
extern const char* const graph_type_names[GRAPH_TYPE_COUNT];
int32_t graph_type_code_at(int position);
// Position of a code in graph_type_names, or -1 for no graph type.
int graph_type_position(int32_t type);

bool is_time_type(int32_t type);
bool is_spectrum_type(int32_t type);
bool is_transfer_type(int32_t type);
bool is_magnitude_type(int32_t type);
bool is_phase_type(int32_t type);
bool is_group_delay_type(int32_t type);
bool is_phase_debug_type(int32_t type);
// Spectra of one source over time (11, 12).
bool is_waterfall_type(int32_t type);
// Band-1 transfer types (2, 3, 4, -10).
bool is_band1_transfer_type(int32_t type);
// Types shown over the second Nyquist band (5, 6, 7, 8, -9, 12).
bool is_band2_type(int32_t type);
// The spectrum type whose sources a transfer type uses as its reference: 1 or 5.
int32_t reference_spectrum_type(int32_t transfer_type);
// The spectrum type a waterfall type shows over time: 1 or 5.
int32_t waterfall_spectrum_type(int32_t waterfall_type);
