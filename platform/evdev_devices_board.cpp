/*
 * Passes each call straight to the kernel's evdev interface, so a failing open or ioctl leaves its
 * reason in errno.
 */
#include "platform/evdev_devices.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

DIR* evdev_open_directory()
{
  return opendir("/dev/input");
}

int evdev_open(const char* path)
{
  return open(path, O_RDONLY | O_NONBLOCK);
}

int evdev_grab(int fd)
{
  return ioctl(fd, EVIOCGRAB, 1);
}

int evdev_absolute_axis(int fd, int axis, input_absinfo* info)
{
  return ioctl(fd, EVIOCGABS(axis), info);
}

int evdev_poll(int fd, int timeout_ms)
{
  pollfd p = {fd, POLLIN, 0};
  // A timeout (0) and a failed poll (-1) both read as nothing waiting.
  if (poll(&p, 1, timeout_ms) <= 0)
    return 0;
  return p.revents;
}

void evdev_close(int fd)
{
  close(fd);
}
