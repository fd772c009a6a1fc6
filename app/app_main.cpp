#include "app/app_main.h"

#include "app/app_config.h"
#include "app/app_state.h"
#include "app/check_clocks.h"
#include "app/command_line.h"
#include "app/converter_inventory.h"
#include "app/converter_shutdown.h"
#include "app/main_menu.h"
#include "app/rfdc_control.h"
#include "app/start_display.h"
#include "app/trigger.h"
#include "data/fft_scheduler.h"
#include "display/displays.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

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

  // 9. Clock monitor; it waits for the first measurement.
  new check_clocks;

  // 10. Catalogues and the FFT engine.
  data_init();

  // 11. Converter driver and inventory.
  printf("Configuring ADC/DAC\n");
  fflush(stdout);
  rfdc_driver_init();

  // 12. Reset and start every tile.
  printf("Setting up application control of ADC/DAC\n");
  fflush(stdout);
  the_rfdc_control = new rfdc_control;
  printf("Application control of ADC/DAC established.\n");
  fflush(stdout);

  // 13. Tiles that do not run end the program; the start screen shows why meanwhile.
  if (!the_rfdc_control->all_running(true))
  {
    printf("Failed to initialize the ADCs and DACs.\n");
    adc_dac_init_failed = true;
    the_displays->refresh();
    printf("Waiting 10 seconds, then restarting.\n");
    fflush(stdout);
    sleep(10);
    exit(20);
  }

  // 14. The converters are shut down however the program ends.
  adc_dac_initialized = true;
  the_displays->refresh();
  printf("ADCs and DACs initialized.\n\n");
  fflush(stdout);
  install_converter_shutdown();

  // 15. Menus.
  build_menus();

  // 16. Trigger detection.
  setup_trigger_detection();

  // 17. Ready.
  the_displays->beep_entry_accepted();
  demo_ready = true;
  printf("Demo is Ready.\n\n");
  fflush(stdout);
  the_displays->refresh();

  // 18. Main loop, forever.
  for (;;)
    main_loop_pass();
}
