#pragma once

#include <cstddef>
#include <cstdint>

// The seam to the board's DRM/KMS device "/dev/dri/card0". On the board these are the kernel's
// calls; on a host they answer as a card whose one DisplayPort connector drives the virtual
// board's monitor (attached, detached and given modes with qev_board), and whose dumb buffers
// live in the virtual board's directory so the shown frame can be looked at from outside.

// Opens the card read-write, close-on-exec; -1 with errno set on failure.
int drm_card_open();
// A DRM request with the kernel's argument record; 0, or -1 with errno set (EBUSY for a page
// flip while the previous one is still pending).
int drm_card_ioctl(int fd, unsigned long request, void* argument);
// Maps a dumb buffer at the offset DRM_IOCTL_MODE_MAP_DUMB gave; null on failure.
void* drm_card_map(int fd, size_t length, uint64_t offset);
void drm_card_close(int fd);
