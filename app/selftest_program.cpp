#include "app/selftest_program.h"

#include "app/app_main.h"
#include "app/converter_shutdown.h"
#include "app/instance_lock.h"
#include "core/app_config.h"
#include "core/converter_inventory.h"
#include "core/rfdc_control.h"
#include "selftest/selftest_session.h"
#include "util/exit_status.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

void run_selftest_program(const command_line_options& options)
{
  int holder = 0;
  if (!take_instance_lock(&holder))
  {
    printf(
        "Self test refused: QevApp (pid %d) is running on this board; its board is left "
        "alone.\n",
        holder);
    fflush(stdout);
    exit(EXIT_BOARD_IN_USE);
  }
  app_config_set* set = new app_config_set;
  parse_config_file(*set, options.config_file.c_str());
  the_app_config_set = set;
  select_configuration(options.config_number);
  choose_board(options.board);

  // The design first: without it there is no converter for the driver to find.
  start_selftest();
  step_selftest();
  if (selftest_running())
  {
    run_clock_config_command();
    printf("Configuring ADC/DAC\n");
    fflush(stdout);
    rfdc_driver_init();
    the_rfdc_control = new rfdc_control;
    install_converter_shutdown();
    while (selftest_running())
    {
      step_selftest();
      usleep(200);
    }
  }
  const selftest_report* r = current_selftest_report();
  exit(r && r->passed ? 0 : EXIT_SELFTEST_FAILED);
}
