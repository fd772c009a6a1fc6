#pragma once
// The gesture interpretation of one input device: the raw evdev records of a multi-touch
// screen, a mouse or a keyboard become presses, hold repeats, moves, releases, wheel turns,
// pointer moves and key presses. A touch waits briefly to tell a tap from a hold or a drag, and
// any irregular gesture (a finger added or lifted in the middle) ends in one clean release.
// Times come from the caller, so the machine runs the same on recorded sequences.

#include <cstdint>

#include "toolkit/event.h"
#include "toolkit/motion_state.h"

constexpr int INPUT_SLOTS = 32;
constexpr int64_t TAP_LIMIT_US = 100000;    // a shorter touch is a tap at its start point
constexpr int64_t HOLD_FIRST_US = 200000;   // first hold repeat
constexpr int64_t HOLD_REPEAT_US = 100000;  // then one every 100 ms
constexpr int DRAG_THRESHOLD = 10;          // pixels from the press before a hold becomes a move

// Character of an evdev key code (upper-case letters, no shift), 0 for none.
char key_character(int32_t code);

class input_interpretation
{
 public:
  int32_t screen_width;
  int32_t screen_height;
  // The device's multi-touch coordinate span.
  int32_t x_min = 0, x_range = 32768, y_min = 0, y_range = 32768;

  int motion_state = MOTION_STATE_NONE;
  event current{};
  event press{};
  event sent_press{};
  int64_t start_time = 0;
  int32_t fingers_down = 0;
  int32_t slot = 0;
  int32_t slot_index[INPUT_SLOTS];
  int32_t tracking_id[INPUT_SLOTS];
  bool pressed = false, released = false, motion = false, finger_lifted = false,
       finger_added = false, touch_report = false, mouse_report = false;
  bool key_held = false, key_press_pending = false, key_release_pending = false,
       wheel_pending = false;

  input_interpretation(int32_t screen_width, int32_t screen_height);
  virtual ~input_interpretation() = default;

  // Back to no gesture, no touches, no key held (on every open of the device).
  void reset();
  // One raw record read at time now_us (time of day in microseconds).
  void interpret(uint16_t type, uint16_t code, int32_t value, int64_t now_us);
  // The tap limit and the hold repeats; run whenever no raw record is waiting.
  void run_timers(int64_t now_us);

 protected:
  virtual void send(const event& e) = 0;
  // A finger that lands in the middle of a gesture.
  virtual void reject() = 0;

 private:
  void send_as(event e, int32_t type);
  void end_of_report();
  void gesture();
  void forget_touches();
  bool moved_from_press() const;
};
