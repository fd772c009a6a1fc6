/*
 * Tries to make the folder at each call; an existing one stays unchanged.
 */
#include <sys/stat.h>

#include "platform/state_location.h"

const char* setup_state_directory()
{
  mkdir("/var/lib/qev", 0755);
  return "/var/lib/qev";
}
