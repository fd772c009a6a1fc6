/*
 * Turns the program's arguments into a command_line_options record, starting from the default
 * configuration file. Options are handled left to right, so a repeated one overrides the earlier
 * value. An unknown option, a missing value or a bad port ends the program with
 * EXIT_ENVIRONMENT_FAILURE.
 */
#include "core/command_line.h"

#include "core/app_config.h"
#include "util/exit_status.h"

#include <cstdio>
#include <cstdlib>

void print_invocation(int argc, char** argv)
{
  printf("QevApp called as ");
  for (int i = 0; i < argc; i++)
    printf("\"%s\"%c", argv[i], i == argc - 1 ? '.' : ' ');
  printf(".\n");
  fflush(stdout);
}

// Never returns, so callers use the value after their null check without an else.
[[noreturn]] static void missing_value(const char* option)
{
  printf("ERROR:  \"%s\" takes an argument.\n", option);
  exit(EXIT_ENVIRONMENT_FAILURE);
}

// Whole decimal numbers from 1 to 65535 only.
static bool parse_port(const char* text, int& port)
{
  long value = 0;
  if (!*text)
    return false;
  for (const char* p = text; *p; p++)
  {
    if (*p < '0' || *p > '9')
      return false;
    value = value * 10 + (*p - '0');
    // Checked after each digit, so a long string of digits cannot overflow value: "65536" fails at
    // its last digit, when 6553 * 10 + 6 exceeds the limit.
    if (value > 65535)
      return false;
  }
  if (value < 1)
    return false;
  // Written on success only; a rejected text leaves the caller's port as it was.
  port = (int)value;
  return true;
}

command_line_options parse_command_line(int argc, char** argv)
{
  command_line_options options;
  options.config_file = DEFAULT_CONFIG_FILE;
  // Steps over an option and its value together. For "-selftest -port 8080", i is 1, drops to 0,
  // and the step brings it to 2, where -port stands.
  for (int i = 1; i < argc; i += 2)
  {
    std::string option = argv[i];
    // Null when the option is the last argument; each branch that needs a value tests this first.
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (option == "-selftest")
    {
      options.selftest = true;
      i--;  // takes no value
    }
    else if (option == "-board")
    {
      if (!value)
        missing_value("-board");
      options.board = value;
    }
    else if (option == "-configfile")
    {
      if (!value)
        missing_value("-configfile");
      options.config_file = value;
      printf("Setting configuration file to \"%s\"\n", value);
    }
    else if (option == "-config")
    {
      if (!value)
        missing_value("-config");
      options.config_number = (int)strtol(value, nullptr, 10);
      printf("Setting configuration to #%d\n", options.config_number);
    }
    else if (option == "-port")
    {
      if (!value)
        missing_value("-port");
      if (!parse_port(value, options.port))
      {
        printf("ERROR:  \"-port\" takes a port number from 1 to 65535, not \"%s\".\n", value);
        exit(EXIT_ENVIRONMENT_FAILURE);
      }
      printf("Setting web server port to %d\n", options.port);
    }
    else
    {
      printf("ERROR:  Illegal argument \"%s\".\n", argv[i]);
      exit(EXIT_ENVIRONMENT_FAILURE);
    }
  }
  fflush(stdout);
  return options;
}
