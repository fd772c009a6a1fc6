#pragma once

// Commands of the qev_board tool. Each command lives in its own file of the qev_board program and
// registers itself with one static board_command_registration.
struct board_command
{
  const char* name;
  const char* arguments;  // for the usage text
  const char* summary;
  int (*run)(int argc, char** argv);  // argv[0] is the command's name
};

struct board_command_registration
{
  explicit board_command_registration(const board_command& command);
};

// Dispatches "qev_board <command> ..."; prints the usage and returns 20 for an unknown command.
int run_board_command(int argc, char** argv);
