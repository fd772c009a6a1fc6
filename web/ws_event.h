#pragma once
// An incoming event message read once into named fields. Every field is taken only when the
// message is long enough to carry it; a field it does not carry stays 0.

#include <cstdint>

// Touch positions kept of one touch event (the window tree's event record holds five).
constexpr int WS_EVENT_TOUCHES_KEPT = 5;

struct ws_touch
{
  int32_t x = 0;
  int32_t y = 0;
};

struct ws_event
{
  int32_t type = 0;
  int32_t length = 0;
  // Whether the message carries every fixed field of its type.
  bool complete = false;

  int32_t x = 0;  // button, move and wheel events
  int32_t y = 0;
  int32_t button = 0;  // 0 left, 1 middle, 2 right
  int32_t step = 0;    // wheel: +1 downward, -1 upward

  int32_t touch_count = 0;   // as the browser sent it
  int32_t touches_kept = 0;  // positions carried by the message, at most WS_EVENT_TOUCHES_KEPT
  ws_touch touches[WS_EVENT_TOUCHES_KEPT];

  int32_t width = 0;  // resize
  int32_t height = 0;
  float text_width = 0;  // text size answer
  float text_height = 0;
  int32_t graph_count = 0;
};

// m holds `length` bytes (at least the 8 of the header).
ws_event decode_ws_event(const unsigned char* m, int32_t length);

// Word 0 of a queued event: its type.
int32_t ws_event_type(const unsigned char* m);
// Word 1 of a queued event: its length, which the server thread checked against the bytes.
int32_t ws_event_length(const unsigned char* m);

// An event type with which a browser that watches takes charge: a press, a touch, or its
// "Take control".
bool claims_display(int32_t type);
