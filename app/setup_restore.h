#pragma once

#include <string>

#include "setup_file/saved_setup.h"

// Whether every name of a setup exists on this board and in these menus and every number lies
// within what its setting takes; false with a one-line reason. Changes nothing.
bool check_setup(const saved_setup& setup, std::string* error);

// Puts a checked setup into the menus, the converters and the graph pane, replacing the graph
// entries there are. The generators' settings come back with their outputs off. Main thread,
// holding the multiplexer's lock, with the menus built and shown on their display.
void apply_setup(const saved_setup& setup);
