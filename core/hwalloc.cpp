/*
 * Maps physical addresses through the memory device and hands out volatile pointers; both
 * allocators end in map_physical, which either returns a usable mapping or ends the program, so
 * callers need no null check.
 */
#include "core/hwalloc.h"

#include "platform/physical_memory.h"
#include "util/exit_status.h"

#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

static volatile void* map_physical(uint32_t hwaddress, size_t length)
{
  if (hwaddress % 4 != 0)
  {
    printf("ERROR: In hwalloc, hwaddress 0x%08x is misaligned.\n", hwaddress);
    fflush(stdout);
    abort();
  }
  int fd = open_physical_memory();
  if (fd < 0)
  {
    printf("ERROR: In hwalloc, can't open /dev/mem\n");
    exit(EXIT_ENVIRONMENT_FAILURE);
  }
  void* mapping = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, (off_t)hwaddress);
  if (mapping == MAP_FAILED)
  {
    printf("ERROR: In hwalloc, can't map memory to access physical addresses\n");
    exit(EXIT_ENVIRONMENT_FAILURE);
  }
  // The mapping stays valid after the descriptor is closed, so nothing but the mapping itself has
  // to be released.
  close(fd);
  return mapping;
}

volatile uint32_t* hwalloc_block(uint32_t hwaddress, size_t length)
{
  return static_cast<volatile uint32_t*>(map_physical(hwaddress, length));
}

volatile void* hwalloc_counted(uint32_t hwaddress, int64_t count, size_t element_size)
{
  if (count <= 0)
  {
    printf("ERROR: In hwalloc, zero or negative count.\n");
    fflush(stdout);
    abort();
  }
  // Widened to size_t before multiplying, so the byte length is not computed in 32 bits on a
  // 64-bit platform.
  return map_physical(hwaddress, (size_t)count * element_size);
}

// The length is not remembered anywhere; pass the one used for mapping.
void hwfree(volatile void* mapping, size_t length)
{
  munmap(const_cast<void*>(mapping), length);
}
