/*
 * Locates the virtual board's directory and creates it on request, parents included.
 */
#include "sim/virtual_board.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

const char* virtual_board_dir()
{
  const char* dir = getenv("QEV_BOARD_DIR");
  return (dir && dir[0]) ? dir : "/dev/shm/qev-board";
}

bool ensure_virtual_board_dir()
{
  std::string path = virtual_board_dir();
  for (size_t i = 1; i <= path.size(); i++)
  {
    // Each prefix is made in turn, /a and then /a/b, and one that already exists is accepted.
    if (i == path.size() || path[i] == '/')
    {
      std::string part = path.substr(0, i);
      if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
        return false;
    }
  }
  // EEXIST is also reported for a plain file, so the result is checked to be a directory.
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
