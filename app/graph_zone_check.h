#pragma once

#include "data/graph_config.h"

class graph;

// Writes the graph's warning text when a source's converter is not in the Nyquist zone the
// graph type shows (band 1: zone 1, band 2: zone 2); time graphs and the types without sources
// are exempt. The first mismatch is reported: the reference of a transfer graph first.
void check_nyquist_zone(graph* g, const graph_config& cfg);
