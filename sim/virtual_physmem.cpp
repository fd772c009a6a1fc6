/*
 * Opens the board's physmem file for reading and writing, either creating and sizing it first or
 * taking only what is already there.
 */
#include "sim/virtual_physmem.h"

#include "sim/virtual_board.h"

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

int open_virtual_physmem()
{
  if (!ensure_virtual_board_dir())
    return -1;
  std::string path = std::string(virtual_board_dir()) + "/physmem";
  int fd = open(path.c_str(), O_RDWR | O_SYNC | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0)
    return -1;
  struct stat st;
  // Growing the file leaves a hole that reads as zeros; one already at 4 GiB keeps its contents.
  if (fstat(fd, &st) != 0 ||
      (st.st_size < (off_t)VIRTUAL_PHYSMEM_SIZE && ftruncate(fd, (off_t)VIRTUAL_PHYSMEM_SIZE) != 0))
  {
    close(fd);
    return -1;
  }
  return fd;
}

int open_existing_virtual_physmem()
{
  std::string path = std::string(virtual_board_dir()) + "/physmem";
  return open(path.c_str(), O_RDWR | O_SYNC | O_CLOEXEC);
}
