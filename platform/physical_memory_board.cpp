/*
 * Opens /dev/mem, which a program can normally do only with root rights.
 */
#include "platform/physical_memory.h"

#include <fcntl.h>

int open_physical_memory()
{
  return open("/dev/mem", O_RDWR | O_SYNC | O_CLOEXEC);
}
