#include "app/converter_shutdown.h"

#include "core/rfdc_control.h"
#include "util/runnable.h"

#include <cstdlib>
#include <semaphore.h>
#include <unistd.h>

struct sigaction previous_sigint_action;

namespace {

sem_t interrupted;

// The shut-down prints and waits; the interrupted thread may be inside printf or holding a lock,
// so the handler only wakes this thread, which does the work.
class interrupt_watcher : public runnable
{
 public:
  interrupt_watcher() { start(); }
  void run() override
  {
    while (sem_wait(&interrupted) != 0)
    {}
    shut_down_converters();
    sigaction(SIGINT, &previous_sigint_action, nullptr);
    kill(0, SIGINT);
  }
};

void on_interrupt(int)
{
  sem_post(&interrupted);
}

void on_program_exit(int, void*)
{
  shut_down_converters();
}

}  // namespace

void install_converter_shutdown()
{
  on_exit(on_program_exit, nullptr);
  sem_init(&interrupted, 0, 0);
  new interrupt_watcher;
  struct sigaction action = {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGINT, &action, &previous_sigint_action);
  // Started with SIGINT ignored (a shell's background job): an interrupt must not shut the
  // converters down and then leave the program running without them.
  if (previous_sigint_action.sa_handler == SIG_IGN)
    sigaction(SIGINT, &previous_sigint_action, nullptr);
}
