#pragma once
// Waterfall pictures to a browser: only the rows it lacks, or the whole visible history when it
// holds no usable copy of the picture.

#include <cstdint>

#include "toolkit/waterfall_picture.h"

class web_socket_connection;

// What a browser holds of one picture.
struct waterfall_seen
{
  int32_t id = 0;  // 0: unused entry
  int32_t generation = 0;
  int32_t width = 0, height = 0;
  int64_t rows_made = 0;
  float left = 0, top = 0;
};

// The pictures one browser holds; the least recently drawn gives way to a new one. The browser
// drops a picture that a frame does not show (with its canvases), and so forgets it here.
constexpr int WATERFALLS_SEEN = 16;
struct waterfalls_seen
{
  waterfall_seen entries[WATERFALLS_SEEN];
  int64_t last_used[WATERFALLS_SEEN] = {};
  int64_t uses = 0;
  // The frame being written, and the last one that carried each picture.
  int64_t frame = 1;
  int64_t carried_in[WATERFALLS_SEEN] = {};

  // The browser must take every picture whole again.
  void forget() { *this = waterfalls_seen{}; }
  // The frame is complete (its overlay shown): the pictures it did not carry are gone.
  void frame_ended();
};

// Sends this frame's part of the picture (main thread): the new rows, or the history in one go.
void send_waterfall(web_socket_connection* c, waterfalls_seen& seen, const waterfall_picture& p);
