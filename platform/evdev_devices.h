#pragma once

#include <dirent.h>
#include <linux/input.h>

// The seam to the kernel's evdev input devices. Paths are always written as the board names
// them ("/dev/input/event0"); on a host they are the virtual board's devices, which qev_board
// feeds with the kernel's 24-byte input records, so a host build never reads or grabs the
// host's own keyboard and mouse.

// Opens the directory of input devices, or null.
DIR* evdev_open_directory();
// Opens a device read-only and non-blocking; -1 on failure.
int evdev_open(const char* path);
// Exclusive use (EVIOCGRAB 1); 0 or -1.
int evdev_grab(int fd);
// Absolute axis information (EVIOCGABS); 0 or -1 when the device has no such axis.
int evdev_absolute_axis(int fd, int axis, input_absinfo* info);
// Polls for input for up to timeout_ms; the poll's revents (0 when nothing is waiting), with
// POLLERR set when the device went away.
int evdev_poll(int fd, int timeout_ms);
void evdev_close(int fd);
