#pragma once

#include "data/graph_config.h"

class graph;

// Turns a configuration into curves, their graph data and a graph window. The window keeps the
// addresses of cfg.xmin and cfg.xmax and writes its visible x range there, so cfg must outlive it.
graph* create_graph(graph_config& cfg);
