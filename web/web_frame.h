#pragma once
// One frame of the browser in charge as the browsers that watch receive it: the commands are
// copied here once as they are written, and every watcher's connection sends from these bytes
// with its own pace. The main thread builds a frame; once published it is only read, and the
// last connection done with it frees it.

#include <libwebsockets.h>

#include <atomic>
#include <cstdint>
#include <vector>

// The type word of a command slot that stands for a watcher's share of a frame: the frame's
// address at byte 8, whether the overlay goes too at byte 16. Never sent as such.
constexpr int32_t WS_WATCH_FRAME_SLOT = -1;
constexpr int32_t WS_WATCH_FRAME_SLOT_BYTES = 20;

class web_frame
{
 public:
  // After room for libwebsockets, the messages one after another, each padded to whole words
  // and framed as the web socket frame it is sent in.
  std::vector<unsigned char> bytes;
  // Offset of the first message of the overlay part; before it are the background's changes,
  // which a watcher that skips the frame still needs.
  int32_t overlay_start;
  // Drawn from scratch: a watcher that lost track takes up from this one.
  bool whole = false;
  bool has_waterfall = false;
  // The graph count of the frame's last graph command (0: none); a watcher that acknowledged it
  // has drawn the frame.
  int32_t last_graph_count = 0;

  web_frame();

  // The offset of the first message and the one after the last.
  static constexpr int32_t first_message = LWS_PRE;
  int32_t end() const { return (int32_t)bytes.size(); }

  // A message of `length` bytes (its word 1), as the command ring holds it.
  void append(const unsigned char* message, int32_t length);
  // What follows belongs to the overlay.
  void begin_overlay() { overlay_start = end(); }
  // The background part redraws something (it is not only the choice of layer and font).
  bool background_changes = false;
  bool has_background_changes() const
  {
    return background_changes && overlay_start > first_message;
  }

  void hold() { users.fetch_add(1, std::memory_order_relaxed); }
  // Frees the frame when this was its last user.
  void release();

 private:
  std::atomic<int> users{1};
};
