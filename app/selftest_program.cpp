#include "app/selftest_program.h"

#include "app/app_main.h"
#include "app/converter_shutdown.h"
#include "app/instance_lock.h"
#include "core/app_config.h"
#include "core/converter_inventory.h"
#include "core/rfdc_control.h"
#include "selftest/selftest_session.h"
#include "util/exit_status.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

volatile sig_atomic_t interrupted = 0;

void on_interrupt(int)
{
  interrupted = 1;
}

// An interrupt ends the run between two steps, so the generators are silenced before the
// converters go down; then the program ends by the disposition it had.
void catch_interrupts()
{
  if (previous_sigint_action.sa_handler == SIG_IGN)
    return;
  struct sigaction action = {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace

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
    catch_interrupts();
    while (selftest_running())
    {
      if (interrupted)
      {
        cancel_selftest();
        shut_down_converters();
        sigaction(SIGINT, &previous_sigint_action, nullptr);
        kill(0, SIGINT);
      }
      step_selftest();
      usleep(200);
    }
  }
  const selftest_report* r = current_selftest_report();
  exit(r && r->passed ? 0 : EXIT_SELFTEST_FAILED);
}
