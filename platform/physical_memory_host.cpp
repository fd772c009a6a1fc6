#include "platform/physical_memory.h"
#include "sim/virtual_physmem.h"

// A board always has /dev/mem, so a missing virtual board is made on the spot: a board with no
// design loaded reads zeros. The virtual board's own opener does that, so the program and the
// board's tools open the same file the same way.
int open_physical_memory()
{
  return open_virtual_physmem();
}
