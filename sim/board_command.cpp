/*
 * Collects the tool's commands in one fixed table and hands the command line to the one it names.
 * Registrations fill the table as static objects are constructed, which has to happen before
 * run_board_command looks up a name.
 */
#include "sim/board_command.h"

#include "util/exit_status.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const int MAX_COMMANDS = 32;

struct command_table
{
  board_command commands[MAX_COMMANDS];
  int count = 0;
};

command_table& table()
{
  // Made on first use, so it exists whichever file's registration is constructed first.
  static command_table t;
  return t;
}

int usage(const char* program)
{
  command_table& t = table();
  printf("\nUsage: %s <command> [arguments]\n\n", program);
  for (int i = 0; i < t.count; i++)
    printf("  %s %s\n      %s\n", t.commands[i].name, t.commands[i].arguments,
           t.commands[i].summary);
  printf("\n");
  return EXIT_ENVIRONMENT_FAILURE;
}

}  // namespace

board_command_registration::board_command_registration(const board_command& command)
{
  command_table& t = table();
  if (t.count == MAX_COMMANDS)
  {
    printf("Too many qev_board commands.\n");
    abort();
  }
  // Copies the pointers only, so the strings must outlive the table.
  t.commands[t.count++] = command;
}

int run_board_command(int argc, char** argv)
{
  if (argc < 2)
    return usage(argv[0]);
  command_table& t = table();
  for (int i = 0; i < t.count; i++)
    if (strcmp(argv[1], t.commands[i].name) == 0)
      return t.commands[i].run(argc - 1, argv + 1);
  printf("Unknown command \"%s\".\n", argv[1]);
  return usage(argv[0]);
}
