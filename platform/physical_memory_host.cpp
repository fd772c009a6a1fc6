#include "platform/physical_memory.h"
#include "sim/virtual_board.h"

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// A board always has /dev/mem, so a missing virtual board is made on the spot: a board with no
// design loaded reads zeros. Like /dev/mem, only its owner may open it.
int open_physical_memory()
{
  if (!ensure_virtual_board_dir())
    return -1;
  std::string path = std::string(virtual_board_dir()) + "/physmem";
  int fd = open(path.c_str(), O_RDWR | O_SYNC | O_CREAT, 0600);
  if (fd < 0)
    return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 ||
      (st.st_size < (off_t)VIRTUAL_PHYSMEM_SIZE && ftruncate(fd, (off_t)VIRTUAL_PHYSMEM_SIZE) != 0))
  {
    close(fd);
    return -1;
  }
  return fd;
}
