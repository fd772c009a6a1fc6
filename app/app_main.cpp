#include "app/app_main.h"

#include "app/board_beeps.h"
#include "core/access_settings.h"
#include "core/app_config.h"
#include "core/app_state.h"
#include "core/check_clocks.h"
#include "core/command_line.h"
#include "core/converter_inventory.h"
#include "app/converter_shutdown.h"
#include "app/instance_lock.h"
#include "app/selftest_program.h"
#include "app/main_menu.h"
#include "app/remote_control.h"
#include "core/rfdc_control.h"
#include "app/setup_keeper.h"
#include "app/start_display.h"
#include "app/trigger_detection.h"
#include "data/fft_scheduler.h"
#include "display/displays.h"
#include "util/exit_status.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

void choose_board(const std::string& command_line_board)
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
  use_board_beeper();

  command_line_options options = parse_command_line(argc, argv);
  web_port = options.port;
  if (options.set_password)
    set_control_password(options.config_file.c_str());
  if (options.selftest)
    run_selftest_program(options);
  // A self-test from the command line leaves this board alone while the lock is held.
  int holder = 0;
  if (!take_instance_lock(&holder))
  {
    printf("WARNING: another QevApp (pid %d) runs on this board.\n", holder);
    fflush(stdout);
  }

  // The selected configuration loads the fabric.
  app_config_set* set = new app_config_set;
  parse_config_file(*set, options.config_file.c_str());
  the_app_config_set = set;
  select_configuration(options.config_number);

  choose_board(options.board);

  // The start screen shows while the clocks and converters come up.
  start_display();
  run_clock_config_command();

  // The clock monitor waits for the first measurement.
  the_check_clocks = new check_clocks;

  // Catalogues and the FFT engine.
  data_init();

  printf("Configuring ADC/DAC\n");
  fflush(stdout);
  rfdc_driver_init();

  // Resets and starts every tile.
  printf("Setting up application control of ADC/DAC\n");
  fflush(stdout);
  the_rfdc_control = new rfdc_control;
  printf("Application control of ADC/DAC established.\n");
  fflush(stdout);

  // Tiles that do not run end the program; the start screen shows why meanwhile.
  if (!the_rfdc_control->all_running(true))
  {
    printf("Failed to initialize the ADCs and DACs.\n");
    adc_dac_init_failed = true;
    the_displays->refresh();
    printf("Waiting 10 seconds, then restarting.\n");
    fflush(stdout);
    sleep(10);
    exit(EXIT_ENVIRONMENT_FAILURE);
  }

  // The converters are shut down however the program ends.
  adc_dac_initialized = true;
  the_displays->refresh();
  printf("ADCs and DACs initialized.\n\n");
  fflush(stdout);
  install_converter_shutdown();

  build_menus();
  // The last run's setup, into the menus just built.
  restore_setup_at_start();

  setup_trigger_detection();
  start_remote_control();

  the_displays->beep_entry_accepted();
  demo_ready = true;
  printf("Demo is Ready.\n\n");
  fflush(stdout);
  the_displays->refresh();

  for (;;)
    main_loop_pass();
}
