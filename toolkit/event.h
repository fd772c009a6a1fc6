#pragma once
// The input event record that every input source fills and every window reads.

#include <cstdint>

#include "toolkit/color.h"

constexpr int32_t EVENT_NONE = 0;     // never delivered
constexpr int32_t EVENT_MOTION = 1;   // pointer moved, no button pressed
constexpr int32_t EVENT_PRESS = 2;    // touch down or button press
constexpr int32_t EVENT_HOLD = 3;     // still held; value counts 1, 2, 3 …
constexpr int32_t EVENT_DRAG = 4;     // moved while pressed
constexpr int32_t EVENT_RELEASE = 5;  // touch up or button release
constexpr int32_t EVENT_WHEEL = 6;    // wheel steps in value
constexpr int32_t EVENT_KEY_DOWN = 7;
// Type 8, key held, is reserved: no source produces it.
constexpr int32_t EVENT_KEY_UP = 9;

constexpr int EVENT_MAX_POSITIONS = 5;

struct event
{
  int32_t type;
  int32_t touch_count;                  // fingers down; only five positions are kept
  point position[EVENT_MAX_POSITIONS];  // absolute display coordinates; [0] is the pointer
  int32_t key_code;
  char key_char;
  uint8_t buttons;  // 1 left, 2 middle, 4 right
  int32_t value;    // wheel steps, or hold repeat number (0 in the press)
  bool is_mouse;
  int64_t time_us;  // time of day in microseconds, 0 when the source gives none
};

class event_listener
{
 public:
  virtual bool handle_event(event* e) = 0;
  virtual ~event_listener() = default;
};
