/*
 * Backs the counters with a shared mapping of a file, or with static memory when a step fails.
 */
#include "sim/virtual_bus_counts.h"

#include "sim/virtual_board.h"

#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

static_assert(sizeof(virtual_bus_counts) == 48 && std::atomic<uint64_t>::is_always_lock_free,
              "the counters are plain 64-bit words that another process reads");

virtual_bus_counts* map_virtual_bus_counts()
{
  static virtual_bus_counts in_process;
  if (!ensure_virtual_board_dir())
    return &in_process;
  const std::string path = std::string(virtual_board_dir()) + "/bus-counts";
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0)
    return &in_process;
  void* m = MAP_FAILED;
  // A new file grows with zeros, so counting starts at 0; one already 64 bytes long keeps its
  // counts.
  if (ftruncate(fd, 64) == 0)
    m = mmap(nullptr, 64, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // The mapping stays valid without the descriptor.
  close(fd);
  return m == MAP_FAILED ? &in_process : static_cast<virtual_bus_counts*>(m);
}
