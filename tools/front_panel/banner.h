#pragma once

#include "tools/front_panel/front_panel_screen.h"

constexpr const char* BANNER_MAKER_LINE = "Qev Instruments";

// The opening animation: the maker's name flies in word by word, the slogan beats twice, the web
// address blinks. Ends with the maker's name on line 1.
void play_banner(front_panel_screen* screen);
