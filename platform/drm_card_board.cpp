/*
 * Passes each operation to the kernel and adapts the results to what the callers expect.
 */
#include "platform/drm_card.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

int drm_card_open()
{
  return open("/dev/dri/card0", O_RDWR | O_CLOEXEC);
}

int drm_card_ioctl(int fd, unsigned long request, void* argument)
{
  int result;
  // A signal can interrupt the request, so EINTR and EAGAIN repeat it; other errors, such as
  // EBUSY, go back to the caller.
  do
    result = ioctl(fd, request, argument);
  while (result == -1 && (errno == EINTR || errno == EAGAIN));
  return result;
}

void* drm_card_map(int fd, size_t length, uint64_t offset)
{
  void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, (off_t)offset);
  return p == MAP_FAILED ? nullptr : p;
}

void drm_card_close(int fd)
{
  close(fd);
}
