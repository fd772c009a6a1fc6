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
  // 1. The command line as called.
  saved_argc = argc;
  saved_argv = argv;
  print_invocation(argc, argv);

  // 2. Options.
  command_line_options options = parse_command_line(argc, argv);
  web_port = options.port;

  // 3. Configuration file; the selected configuration loads the fabric.
  app_config_set* set = new app_config_set;
  parse_config_file(*set, options.config_file.c_str());
  the_app_config_set = set;
  select_configuration(options.config_number);

  // 4. Board variant.
  choose_board(options.board);

  // 5-7. Display multiplexer, corner touch areas, start screen and its first draw.
  start_display();

  // 8. Sampling clocks.
  run_clock_config_command();

  // 9.  Clock monitor.
  // 10. Data subsystem.
  // 11. Converter driver and inventory.
  // 12. Application control of the converters.
  // 13-14. Tiles running check; exit and interrupt handling.
  // 15. Menus.
  build_menus();
  // 16. Trigger detection.
  // 17. Ready.

  // 18. Main loop, forever.
  for (;;)
    main_loop_pass();
}
