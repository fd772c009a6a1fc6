/*
 * Reads the virtual clock outputs, has them formatted into a 512-byte buffer and prints that text,
 * ignoring its arguments.
 */
#include "sim/board_command.h"
#include "sim/virtual_clocks.h"

#include <cstdio>

namespace {

int print_clocks(int, char**)
{
  char text[512];
  format_virtual_clocks(read_virtual_clock_outputs(), text, sizeof text);
  printf("%s", text);
  return 0;
}

board_command_registration registration(
    {"clocks", "", "Prints the clock chips' lock state and the synthesizer outputs.",
     print_clocks});

}  // namespace
