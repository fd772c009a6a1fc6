#pragma once
// The touch gesture of a browser page, as a state machine of its own: touch reports come in,
// window-tree events go out through a target. A press reaches the tree only after 500 ms of
// holding still or at the end of a tap; a drag shows up as one move to its end point followed
// by the release; hold repeats start 600 ms after the latest report and come every 100 ms.

#include <cstdint>

#include "toolkit/event.h"
#include "toolkit/motion_state.h"

constexpr int64_t TOUCH_HOLD_DELAY_US = 500000;
constexpr int64_t TOUCH_HOLD_REPEAT_START_US = 600000;
constexpr int64_t TOUCH_HOLD_REPEAT_US = 100000;
constexpr int64_t TOUCH_GESTURE_TIMEOUT_US = 3000000;
// A held touch that moves further than this (in x or in y, between two reports) is a drag.
constexpr int TOUCH_MOVE_THRESHOLD = 30;

// Where a gesture's events go.
class touch_gesture_target
{
 public:
  virtual ~touch_gesture_target() = default;
  // Dispatches e as the given event type; true when a window took it.
  virtual bool dispatch(event e, int type) = 0;
  // A press or move nobody took: show the touch areas and beep "rejected".
  virtual void reject() = 0;
};

class touch_gesture
{
 public:
  int state = MOTION_STATE_NONE;
  event touch_start{};  // the touch that began the gesture
  event last_touch{};   // the latest report; its value counts hold repeats

  // Hold, hold repeats and the quiet time-out, at time now (µs of the time of day).
  void tick(int64_t now, touch_gesture_target& target);
  // A touch start (an EVENT_PRESS record with its positions and time).
  void start(const event& touch, int64_t now, touch_gesture_target& target);
  // A touch end or cancel, with the touches still down.
  void end(int32_t still_down, int64_t now, touch_gesture_target& target);
  // A touch move (an EVENT_DRAG record); it is not dispatched.
  void move(const event& touch);
};
