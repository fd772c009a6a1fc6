#include "app/instance_lock.h"

#include "platform/state_location.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

bool take_instance_lock(int* holder)
{
  *holder = 0;
  // A board's directory may not be there yet (the fabric makes it); the lock must be.
  mkdir(setup_state_directory(), 0755);
  const std::string path = std::string(setup_state_directory()) + "/qevapp.lock";
  // Kept open, and so locked, until the process ends; closed by an exec.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0)
    return true;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0)
  {
    char text[32] = {};
    if (pread(fd, text, sizeof text - 1, 0) > 0)
      *holder = atoi(text);
    close(fd);
    return false;
  }
  char text[32];
  int n = snprintf(text, sizeof text, "%d\n", (int)getpid());
  if (ftruncate(fd, 0) != 0 || pwrite(fd, text, (size_t)n, 0) != n)
  {
    // The lock holds all the same; only the pid for the message is missing.
  }
  return true;
}
