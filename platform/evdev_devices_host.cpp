/*
 * Stands in for the kernel's input devices with the virtual board's FIFOs. Opening a device notes
 * its descriptor and kind in a locked table, and the grab and axis calls answer from that table,
 * since a FIFO knows no evdev ioctl. Polling works on the descriptor alone, and closing clears the
 * table entry.
 */
#include "platform/evdev_devices.h"

#include "sim/virtual_input.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

// The virtual devices are FIFOs. Each is opened for reading and writing, so it never reports a
// hang-up when qev_board is not writing; a device whose FIFO was removed reports a poll error,
// as a device that was unplugged does.

namespace {

const int MAX_OPEN = 64;

struct open_device
{
  int fd = -1;
  virtual_input_kind kind = VIRTUAL_INPUT_NONE;
};

std::mutex open_lock;
open_device open_devices[MAX_OPEN];

virtual_input_kind kind_of(int fd)
{
  std::lock_guard<std::mutex> hold(open_lock);
  for (const open_device& d : open_devices)
    if (d.fd == fd)
      return d.kind;
  return VIRTUAL_INPUT_NONE;
}

}  // namespace

DIR* evdev_open_directory()
{
  return opendir(virtual_input_dir().c_str());
}

int evdev_open(const char* path)
{
  std::string file = virtual_input_path(path);
  if (file.empty())
  {
    errno = ENOENT;
    return -1;
  }
  struct stat st;
  if (stat(file.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode))
  {
    errno = ENODEV;
    return -1;
  }
  int fd = open(file.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return -1;
  // The table is the only record of a device's kind, so when all 64 entries are taken the new
  // descriptor is closed again and the open fails with EMFILE.
  std::lock_guard<std::mutex> hold(open_lock);
  for (open_device& d : open_devices)
    if (d.fd < 0)
    {
      d.fd = fd;
      d.kind = virtual_input_kind_of(file.substr(file.rfind('/') + 1));
      return fd;
    }
  close(fd);
  errno = EMFILE;
  return -1;
}

int evdev_grab(int fd)
{
  if (kind_of(fd) == VIRTUAL_INPUT_NONE)
  {
    errno = EINVAL;
    return -1;
  }
  return 0;
}

int evdev_absolute_axis(int fd, int axis, input_absinfo* info)
{
  if (kind_of(fd) != VIRTUAL_INPUT_TOUCHSCREEN ||
      (axis != ABS_MT_POSITION_X && axis != ABS_MT_POSITION_Y && axis != ABS_MT_SLOT &&
       axis != ABS_MT_TRACKING_ID))
  {
    errno = EINVAL;
    return -1;
  }
  *info = {};
  if (axis == ABS_MT_SLOT)
    info->maximum = 9;
  else if (axis == ABS_MT_TRACKING_ID)
    info->maximum = 65535;
  else
    info->maximum = VIRTUAL_TOUCH_MAX;
  return 0;
}

int evdev_poll(int fd, int timeout_ms)
{
  struct stat st;
  // An open FIFO whose file was removed has a link count of 0. The poll below would not show this,
  // because the descriptor itself still holds the FIFO open.
  if (fd >= 0 && fstat(fd, &st) == 0 && st.st_nlink == 0)
    return POLLERR;
  pollfd p = {fd, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0)
    return 0;
  return p.revents;
}

void evdev_close(int fd)
{
  {
    // The entry goes before the descriptor is closed: once closed, its number may be given to
    // another open, whose new entry would then be wiped.
    std::lock_guard<std::mutex> hold(open_lock);
    for (open_device& d : open_devices)
      if (d.fd == fd)
        d = open_device{};
  }
  close(fd);
}
