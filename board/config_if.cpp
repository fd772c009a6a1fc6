/*
 * Default bodies of the register operations: a call that a path has not overridden prints the
 * operation's name and ends the program, so an unsupported framing cannot pass for real data.
 */
#include "board/config_if.h"

#include "util/exit_status.h"

#include <cstdlib>

namespace {

[[noreturn]] void never_invoked(const char* name)
{
  printf(
      "Default function config_if::%s should never be invoked.  It should either not be used or "
      "should be overridden.\n",
      name);
  fflush(stdout);
  exit(EXIT_ENVIRONMENT_FAILURE);
}

}  // namespace

void config_if::write_8a_16d(int, uint16_t)
{
  never_invoked("write_8a_16d");
}
uint16_t config_if::read_8a_16d(int, int*)
{
  // No return is needed, since never_invoked is noreturn.
  never_invoked("read_8a_16d");
}
void config_if::write_16a_8d(int, uint8_t)
{
  never_invoked("write_16a_8d");
}
uint8_t config_if::read_16a_8d(int, int*)
{
  never_invoked("read_16a_8d");
}
void config_if::write_5a_27d(int, uint32_t)
{
  never_invoked("write_5a_27d");
}
uint32_t config_if::read_5a_27d(int, int*)
{
  never_invoked("read_5a_27d");
}

// LMK04828::configure and the LMX2594 constructor call this on their link, so paths given to them
// must override it.
void config_if::print_comm_path(FILE*)
{
  printf("ERROR: Comm path undefined in config_if::print_comm_path()\n");
  fflush(stdout);
  exit(EXIT_ENVIRONMENT_FAILURE);
}
