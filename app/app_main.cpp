#include "app/app_main.h"

#include "app/app_config.h"
#include "app/app_state.h"
#include "app/command_line.h"
#include "app/main_menu.h"
#include "app/start_display.h"

#include <cstdio>
#include <cstring>

static void choose_board(const std::string& command_line_board)
{
  if (command_line_board == "unknown")
    printf("Using config file board name \"%s\".\n", board_name.c_str());
  else
  {
    printf("Using command line board name \"%s\".\n", command_line_board.c_str());
    board_name = command_line_board;
  }
  board_is_zcu111 = board_name == "ZCU111";
  board_is_rfsoc4x2 = board_name == "RFSoC4x2";
  fflush(stdout);
}

int qev_main(int argc, char** argv)
{
  // Kept for the re-execution that restarts the program, and printed for the log.
  saved_argc = argc;
  saved_argv = argv;
  print_invocation(argc, argv);

  command_line_options options = parse_command_line(argc, argv);
  web_port = options.port;

  // The selected configuration loads the fabric.
  app_config_set* set = new app_config_set;
  parse_config_file(*set, options.config_file.c_str());
  the_app_config_set = set;
  select_configuration(options.config_number);

  choose_board(options.board);

  // The start screen shows while the clocks and converters come up.
  start_display();
  run_clock_config_command();

  // Not here yet, in this order after the sampling clocks: the clock monitor, the data
  // subsystem, the converter driver and its inventory, application control of the converters,
  // the check that every tile runs with the exit and interrupt handling; after the menus, trigger
  // detection and the ready state.
  build_menus();

  for (;;)
    main_loop_pass();
}
