/*
 * Translates between graph type codes and positions in the list of names, and sorts codes into
 * families. The names and the codes are parallel tables, so a new type needs an entry at the same
 * position in both. The family tests are stateless comparisons, and the broader ones build on the
 * narrower, so a code added to one family can change the answer of another.
 */
#include "data/graph_types.h"

const char* const graph_type_names[GRAPH_TYPE_COUNT] = {"Time",
                                                        "Band 1",
                                                        "Band 1 Xfer Mag",
                                                        "Band 1 Xfer Phase",
                                                        "Band 1 Xfer Group Delay",
                                                        "Band 2",
                                                        "Band 2 Xfer Mag",
                                                        "Band 2 Xfer Phase",
                                                        "Band 2 Xfer Group Delay",
                                                        "Impulse Response",
                                                        "Reflections",
                                                        "Band 1 Xfer Phase Debug",
                                                        "Band 2 Xfer Phase Debug",
                                                        "Band 1 Waterfall",
                                                        "Band 2 Waterfall"};

// Positions and codes agree only up to 10: position 11 is code -10 and position 13 is code 11.
static const int32_t CODES[GRAPH_TYPE_COUNT] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -10, -9, 11, 12};

// The position indexes the table directly, so it must lie within 0 ... GRAPH_TYPE_COUNT - 1.
int32_t graph_type_code_at(int position)
{
  return CODES[position];
}

// Searches the table because codes are neither contiguous nor in order: -9 gives 12, while 13
// gives -1.
int graph_type_position(int32_t type)
{
  for (int i = 0; i < GRAPH_TYPE_COUNT; i++)
    if (CODES[i] == type)
      return i;
  return -1;
}

bool is_time_type(int32_t type)
{
  return type == GRAPH_TIME;
}

// Waterfalls do not count here, although they show spectra.
bool is_spectrum_type(int32_t type)
{
  return type == GRAPH_BAND1 || type == GRAPH_BAND2;
}

bool is_magnitude_type(int32_t type)
{
  return type == GRAPH_BAND1_XFER_MAG || type == GRAPH_BAND2_XFER_MAG;
}

bool is_phase_debug_type(int32_t type)
{
  return type == GRAPH_BAND1_XFER_PHASE_DEBUG || type == GRAPH_BAND2_XFER_PHASE_DEBUG;
}

// Includes the debug variants, which thereby count as transfer types too.
bool is_phase_type(int32_t type)
{
  return type == GRAPH_BAND1_XFER_PHASE || type == GRAPH_BAND2_XFER_PHASE ||
         is_phase_debug_type(type);
}

bool is_group_delay_type(int32_t type)
{
  return type == GRAPH_BAND1_XFER_GROUP_DELAY || type == GRAPH_BAND2_XFER_GROUP_DELAY;
}

bool is_transfer_type(int32_t type)
{
  return is_magnitude_type(type) || is_phase_type(type) || is_group_delay_type(type);
}

bool is_band1_transfer_type(int32_t type)
{
  return type == GRAPH_BAND1_XFER_MAG || type == GRAPH_BAND1_XFER_PHASE ||
         type == GRAPH_BAND1_XFER_GROUP_DELAY || type == GRAPH_BAND1_XFER_PHASE_DEBUG;
}

// Covers spectrum, transfer and waterfall types alike, unlike the band-1 test above, which accepts
// transfer types only.
bool is_band2_type(int32_t type)
{
  return type == GRAPH_BAND2 || type == GRAPH_BAND2_XFER_MAG || type == GRAPH_BAND2_XFER_PHASE ||
         type == GRAPH_BAND2_XFER_GROUP_DELAY || type == GRAPH_BAND2_XFER_PHASE_DEBUG ||
         type == GRAPH_BAND2_WATERFALL;
}

bool is_waterfall_type(int32_t type)
{
  return type == GRAPH_BAND1_WATERFALL || type == GRAPH_BAND2_WATERFALL;
}

// Any code other than the band-2 waterfall yields band 1, so check the family first.
int32_t waterfall_spectrum_type(int32_t waterfall_type)
{
  return waterfall_type == GRAPH_BAND2_WATERFALL ? GRAPH_BAND2 : GRAPH_BAND1;
}

int32_t reference_spectrum_type(int32_t transfer_type)
{
  return is_band2_type(transfer_type) ? GRAPH_BAND2 : GRAPH_BAND1;
}
