#pragma once

#include <string>

// What the command line asks for.
class command_line_options
{
 public:
  std::string board = "unknown";  // -board
  std::string config_file;        // -configfile
  int config_number = 0;          // -config
  int port = 80;                  // -port
  bool selftest = false;          // -selftest (no value)
};

// Prints the program's arguments as called.
void print_invocation(int argc, char** argv);

// Reads the options in pairs after the program name (-selftest stands alone). A bad option prints
// its message and ends the program with status 20.
command_line_options parse_command_line(int argc, char** argv);
