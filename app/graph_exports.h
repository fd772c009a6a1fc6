#pragma once

// Answers the exports browsers have asked for since the last pass with copies of the graphs
// shown, and wakes the web server to send them. Main loop only.
void serve_graph_exports();
