#pragma once
// One DRM dumb buffer mapped into memory, drawn on like any pixel buffer.

#include "toolkit/backing_panel.h"

class local_display_panel : public backing_panel
{
 public:
  uint32_t map_length = 0;
  uint32_t fb_id = 0;
  uint32_t handle = 0;
  int fd = -1;

  local_display_panel() = default;
  // The mapping is the card's, not ours: destroy_frame_buffer unmaps it.
  ~local_display_panel() override { pixels = nullptr; }
};

// A new dumb buffer of that size with its framebuffer, mapped; null when the card has no room
// (the try of that mode fails). Registration or mapping failures end the program (status 20).
local_display_panel* create_frame_buffer(int fd, int width, int height);
// Unmaps and destroys the buffer; a failure ends the program (status 20).
void destroy_frame_buffer(local_display_panel* frame);
