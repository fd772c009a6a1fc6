/*
 * Hands the command line to run_board_command and exits with its result.
 */
#include "sim/board_command.h"

int main(int argc, char** argv)
{
  return run_board_command(argc, argv);
}
