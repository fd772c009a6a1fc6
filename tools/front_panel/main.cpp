/*
 * Starts the endless front-panel cycle; it takes no command-line arguments.
 */
#include "tools/front_panel/front_panel_program.h"

int main()
{
  return front_panel_main();
}
