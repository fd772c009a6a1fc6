#pragma once

#include "web/graph_export.h"

// A copy of "Graph N"'s curves as they are now, at full resolution, as the CSV export and the
// trace queries give them, or null when there is no such graph. Main thread.
export_table* copy_graph(int number);
