// What the corner areas read of the main menu and the graphs, which this target does not build:
// no graph is numbered and no DAC menu exists.
#include "app/main_menu.h"
#include "graph/graph.h"

graph* numbered_graphs[GRAPH_MAX_NUMBERED];
menu_dac_control* dac_control_menus[8];
