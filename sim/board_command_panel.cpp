/*
 * Draws the front-panel display as a text box from its saved state; the load result is ignored
 * because a failed load fills in the power-up state, which prints as blank lines marked "display
 * off".
 */
#include "sim/board_command.h"
#include "sim/character_display_model.h"

#include <cstdio>

namespace {

int print_panel(int, char**)
{
  character_display_model_state state;
  load_character_display_model_state(&state);
  char line_1[17], line_2[17];
  character_display_text(state, line_1, line_2);
  printf("+----------------+\n|%s|\n|%s|\n+----------------+%s\n", line_1, line_2,
         state.display_on ? "" : "  (display off)");
  return 0;
}

board_command_registration registration({"panel", "",
                                         "Prints the two lines of the front-panel display.",
                                         print_panel});

}  // namespace
