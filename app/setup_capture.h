#pragma once

#include "setup_file/saved_setup.h"

// The setup as the menus and graphs hold it now, by name. Main thread, with the menus built.
saved_setup capture_setup();

// A list item's text without the blanks some items are padded with ("  0 dBFS").
std::string item_name(const char* text);
