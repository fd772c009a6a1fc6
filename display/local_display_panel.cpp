/*
 * Creates and frees the buffers that the display flips between. Creation takes three steps that
 * build on each other: a dumb buffer, a framebuffer registered on its handle, and a mapping the
 * program can draw into. The panel keeps the handle, descriptor and mapped length because
 * destroying needs them.
 */
#include "display/local_display_panel.h"

#include "platform/drm_card.h"
#include "util/exit_status.h"

#include <libdrm/drm.h>
#include <libdrm/drm_mode.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

local_display_panel* create_frame_buffer(int fd, int width, int height)
{
  drm_mode_create_dumb create{};
  create.width = (uint32_t)width;
  create.height = (uint32_t)height;
  create.bpp = 16;
  int result = drm_card_ioctl(fd, DRM_IOCTL_MODE_CREATE_DUMB, &create);
  // Nothing is held yet at this point, so returning null leaves nothing to undo.
  if (result != 0)
  {
    int e = errno;
    printf("Error %d creating dumb buffer (errno=%d \"%s\").\n", result, e, strerror(e));
    return nullptr;
  }
  if (create.pitch != (uint32_t)width)
    printf("************  Width is %ld, Pitch is %ld\n", (long)width, (long)create.pitch);
  drm_mode_fb_cmd fb{};
  fb.width = (uint32_t)width;
  fb.height = (uint32_t)height;
  fb.pitch = create.pitch;
  fb.bpp = 16;
  fb.depth = 16;
  fb.handle = create.handle;
  if (drm_card_ioctl(fd, DRM_IOCTL_MODE_ADDFB, &fb) != 0)
  {
    printf("Error adding framebuffer.\n");
    fflush(stdout);
    exit(EXIT_ENVIRONMENT_FAILURE);
  }
  drm_mode_map_dumb map{};
  map.handle = create.handle;
  void* pixels = nullptr;
  if (drm_card_ioctl(fd, DRM_IOCTL_MODE_MAP_DUMB, &map) != 0 ||
      !(pixels = drm_card_map(fd, (size_t)create.size, map.offset)))
  {
    printf("Error mapping dumb framebuffer.\n");
    fflush(stdout);
    exit(EXIT_ENVIRONMENT_FAILURE);
  }
  auto* frame = new local_display_panel();
  frame->width = width;
  frame->height = height;
  // The driver gives the pitch in bytes and a pixel takes two, so 3840 bytes make 1920 pixels.
  // Stepping from row to row must use this, not the width.
  frame->row_pitch = (int32_t)(create.pitch / 2);
  frame->pixels = static_cast<color*>(pixels);
  frame->map_length = (uint32_t)create.size;
  frame->fb_id = fb.fb_id;
  frame->handle = create.handle;
  frame->fd = fd;
  return frame;
}

void destroy_frame_buffer(local_display_panel* frame)
{
  // The panel is deleted last, since unmapping and destroying both read its fields.
  munmap(frame->pixels, frame->map_length);
  drm_mode_destroy_dumb destroy{};
  destroy.handle = frame->handle;
  int result = drm_card_ioctl(frame->fd, DRM_IOCTL_MODE_DESTROY_DUMB, &destroy);
  if (result != 0)
  {
    int e = errno;
    printf("Error %d destroying dumb buffer (errno=%d \"%s\").\n", result, e, strerror(e));
    fflush(stdout);
    exit(EXIT_ENVIRONMENT_FAILURE);
  }
  delete frame;
}
