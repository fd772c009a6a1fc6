/*
 * Hands the command line to clock_config_main and returns its status.
 */
#include "tools/clock_config/clock_config_program.h"

int main(int argc, char** argv)
{
  return clock_config_main(argc, argv);
}
