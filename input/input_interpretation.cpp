/*
 * Collects raw records into flags and the `current` event, and acts on them once per report.
 * interpret() gathers until EV_SYN, when end_of_report() sends a key or wheel event or lets
 * gesture() step motion_state; run_timers() makes the steps that depend on time alone. A contact
 * goes from NONE to INIT, then either ends as a tap or becomes HOLDING and perhaps MOVING;
 * irregular ones wait in ERROR for the release. `press` keeps the start of the contact, and
 * `sent_press` the press sent by the timer, against which later movement and buttons are compared.
 */
#include "input/input_interpretation.h"

#include <linux/input.h>

#include <cstdlib>

// Each range indexes a string by the distance from its first code: 18 gives "QWERTYUIOP[]"[2],
// which is 'E'.
char key_character(int32_t code)
{
  if (code >= 2 && code <= 13)
    return "1234567890-="[code - 2];
  if (code == 15)
    return '\t';
  if (code >= 16 && code <= 27)
    return "QWERTYUIOP[]"[code - 16];
  if (code == 28)
    return '\n';
  if (code >= 30 && code <= 41)
    return "ASDFGHJKL;'`"[code - 30];
  if (code == 43)
    return '\\';
  if (code >= 44 && code <= 53)
    return "ZXCVBNM,./"[code - 44];
  if (code == 55)
    return '*';
  if (code == 57)
    return ' ';
  if (code >= 71 && code <= 83)
    return "789-456+1230."[code - 71];
  if (code == 98)
    return '/';
  return 0;
}

input_interpretation::input_interpretation(int32_t screen_width, int32_t screen_height)
    : screen_width(screen_width), screen_height(screen_height)
{
  reset();
}

void input_interpretation::reset()
{
  motion_state = MOTION_STATE_NONE;
  current = event{};
  press = event{};
  sent_press = event{};
  start_time = 0;
  fingers_down = 0;
  slot = 0;
  // -1 marks a slot without a finger, or a finger without a place in current.position.
  for (int i = 0; i < INPUT_SLOTS; i++)
    slot_index[i] = tracking_id[i] = -1;
  pressed = released = motion = finger_lifted = finger_added = touch_report = mouse_report = false;
  key_held = key_press_pending = key_release_pending = wheel_pending = false;
}

// Takes a copy, so setting the type leaves `press` and `current` as they are.
void input_interpretation::send_as(event e, int32_t type)
{
  e.type = type;
  send(e);
}

// ERROR ignores tracking records, so lifts go unseen there; clearing every slot lets the next
// touch count from zero. A mouse stands for one finger.
void input_interpretation::forget_touches()
{
  fingers_down = current.is_mouse ? 1 : 0;
  for (int i = 0; i < INPUT_SLOTS; i++)
    slot_index[i] = tracking_id[i] = -1;
}

static int32_t scale(int32_t value, int32_t min, int32_t range, int32_t size)
{
  if (range == 0)
    return 0;
  // Widened to 64 bits before multiplying. With min 0, range 32768 and size 1920, a value of 16384
  // gives 960.
  return (int32_t)((int64_t)(value - min) * size / range);
}

void input_interpretation::interpret(uint16_t type, uint16_t code, int32_t value, int64_t now_us)
{
  current.time_us = now_us;
  if (type == EV_KEY)
  {
    if (code == BTN_TOUCH)
    {
      touch_report = true;
      mouse_report = false;
      current.buttons = 0;
      current.is_mouse = false;
      (value ? pressed : released) = true;
    }
    else if (code == BTN_LEFT || code == BTN_RIGHT || code == BTN_MIDDLE)
    {
      uint8_t bit = code == BTN_LEFT ? 1 : code == BTN_RIGHT ? 4 : 2;
      if (value)
      {
        pressed = true;
        current.buttons |= bit;
      }
      else
      {
        released = true;
        current.buttons &= (uint8_t)~bit;
      }
    }
    else if (!key_held)
    {
      // The first key of a report wins. Once key_held is set, other keys and this key's repeats
      // are ignored until its release.
      if (value != 0 && !key_press_pending)
      {
        current.key_code = code;
        current.key_char = key_character(code);
        key_press_pending = true;
      }
    }
    else if (value == 0 && code == current.key_code)
    {
      current.key_char = key_character(code);
      key_release_pending = true;
    }
  }
  else if (type == EV_REL)
  {
    motion = true;
    mouse_report = true;
    touch_report = false;
    current.is_mouse = true;
    fingers_down = 1;
    if (code == REL_X)
    {
      int64_t x = (int64_t)current.position[0].x + value;
      // Summed in 64 bits against overflow, then kept within 0 to screen_width - 2: at 1920 wide,
      // 1918 is the highest x.
      current.position[0].x = (int32_t)(x < 0 ? 0 : x >= screen_width - 1 ? screen_width - 2 : x);
    }
    else if (code == REL_Y)
    {
      int64_t y = (int64_t)current.position[0].y + value;
      current.position[0].y = (int32_t)(y < 0 ? 0 : y >= screen_height - 1 ? screen_height - 2 : y);
    }
    else if (code == REL_WHEEL && motion_state == MOTION_STATE_NONE)
    {
      // Taken only outside a gesture, because run_timers() counts hold repeats in the same field.
      current.value = value;
      wheel_pending = true;
    }
  }
  else if (type == EV_ABS)
  {
    motion = true;
    touch_report = true;
    mouse_report = false;
    current.is_mouse = false;
    if (code == ABS_MT_SLOT)
    {
      slot = value;
      return;
    }
    if (motion_state == MOTION_STATE_ERROR || slot < 0 || slot >= INPUT_SLOTS)
      return;
    if (code == ABS_MT_TRACKING_ID)
    {
      if (tracking_id[slot] == -1)
      {
        // A lift of a slot that holds no finger is no new finger.
        if (value == -1)
          return;
        finger_added = true;
        // Until the press is sent, a finger takes the next place in current.position: the first 0,
        // the second 1. Later ones get none, so their positions are dropped.
        if (motion_state == MOTION_STATE_NONE || motion_state == MOTION_STATE_INIT)
          slot_index[slot] = fingers_down;
        else
        {
          slot_index[slot] = -1;
          reject();
        }
        tracking_id[slot] = value;
        fingers_down++;
      }
      else if (value == -1)
      {
        finger_lifted = true;
        slot_index[slot] = -1;
        tracking_id[slot] = -1;
        if (fingers_down > 0)
          fingers_down--;
      }
      else
        tracking_id[slot] = value;
    }
    else if (code == ABS_MT_POSITION_X || code == ABS_MT_POSITION_Y)
    {
      int32_t m = slot_index[slot];
      if (m >= 0 && m < fingers_down && m < EVENT_MAX_POSITIONS)
      {
        if (code == ABS_MT_POSITION_X)
          current.position[m].x = scale(value, x_min, x_range, screen_width);
        else
          current.position[m].y = scale(value, y_min, y_range, screen_height);
      }
    }
  }
  else if (type == EV_SYN)
    end_of_report();
}

void input_interpretation::end_of_report()
{
  // A report yields a key press, a key release, a wheel turn or a gesture step, whichever applies
  // first.
  if (key_press_pending)
  {
    send_as(current, EVENT_KEY_DOWN);
    key_held = true;
  }
  else if (key_release_pending)
  {
    send_as(current, EVENT_KEY_UP);
    key_held = false;
  }
  else if (wheel_pending)
    send_as(current, EVENT_WHEEL);
  else
    gesture();
  key_press_pending = key_release_pending = wheel_pending = false;
  // Flags of a key or wheel report are dropped too, so a wheel turn cannot show up again as
  // pointer motion in the next report.
  pressed = released = motion = finger_lifted = finger_added = touch_report = mouse_report = false;
}

bool input_interpretation::moved_from_press() const
{
  // touch_count can exceed the stored positions. One axis must pass the threshold: from x = 100,
  // 110 is still a hold and 111 a drag.
  int n = current.touch_count < EVENT_MAX_POSITIONS ? current.touch_count : EVENT_MAX_POSITIONS;
  for (int i = 0; i < n; i++)
    if (abs(current.position[i].x - sent_press.position[i].x) > DRAG_THRESHOLD ||
        abs(current.position[i].y - sent_press.position[i].y) > DRAG_THRESHOLD)
      return true;
  return false;
}

// Takes at most one step per report, and the order of the tests matters: lifting the last finger
// can set both `released` and `finger_lifted` in one report, and must count as a normal release,
// not an irregular one.
void input_interpretation::gesture()
{
  switch (motion_state)
  {
    case MOTION_STATE_NONE:
      if (pressed)
      {
        current.touch_count = fingers_down;
        start_time = current.time_us;
        press = current;
        motion_state = MOTION_STATE_INIT;
      }
      else if (motion && !touch_report && mouse_report)
        send_as(current, EVENT_MOTION);
      else if (motion && touch_report)
      {
        // A touch that arrives without BTN_TOUCH also starts here and counts as at least one
        // finger.
        if (fingers_down == 0)
          fingers_down = 1;
        current.touch_count = fingers_down;
        start_time = current.time_us;
        press = current;
        motion_state = MOTION_STATE_INIT;
      }
      break;
    case MOTION_STATE_INIT:
      if (released)
      {
        // A tap: no press has been sent yet, so press and release go out together, both at the
        // start point.
        send_as(press, EVENT_PRESS);
        send_as(press, EVENT_RELEASE);
        motion_state = MOTION_STATE_NONE;
      }
      else if (finger_lifted)
        motion_state = MOTION_STATE_ERROR;
      else if (mouse_report && motion)
        send_as(current, EVENT_MOTION);
      else if (pressed || finger_added)
      {
        // start_time stays, so the tap limit still runs from the first contact.
        current.touch_count = fingers_down;
        press = current;
      }
      break;
    case MOTION_STATE_HOLDING:
    case MOTION_STATE_MOVING:
    {
      event release = current;
      // The button record has already cleared its bit in current.buttons, so the value comes from
      // the press: releasing the left button reports 1, not 0.
      release.buttons = sent_press.buttons;
      if (released)
      {
        send_as(release, EVENT_RELEASE);
        if (motion_state == MOTION_STATE_MOVING)
          forget_touches();
        motion_state = MOTION_STATE_NONE;
      }
      else if (mouse_report && current.buttons != sent_press.buttons)
      {
        send_as(release, EVENT_RELEASE);
        motion_state = MOTION_STATE_ERROR;
      }
      else if (finger_lifted || finger_added)
      {
        // The release goes out now, and ERROR sends no second one when the contact ends.
        send_as(current, EVENT_RELEASE);
        motion_state = MOTION_STATE_ERROR;
      }
      else if (motion_state == MOTION_STATE_HOLDING ? moved_from_press() : motion)
      {
        // Once past the threshold, each later motion report is a drag, however small.
        send_as(current, EVENT_DRAG);
        motion_state = MOTION_STATE_MOVING;
      }
      break;
    }
    case MOTION_STATE_ERROR:
      if (released)
      {
        forget_touches();
        motion_state = MOTION_STATE_NONE;
      }
      else if (mouse_report && motion)
        send_as(current, EVENT_MOTION);
      break;
  }
}

void input_interpretation::run_timers(int64_t now_us)
{
  int64_t t = now_us - start_time;
  if (motion_state == MOTION_STATE_INIT && t > TAP_LIMIT_US)
  {
    // Goes back to the start point, so movement during the wait is not part of the press.
    current = press;
    sent_press = press;
    current.value = 0;
    send_as(current, EVENT_PRESS);
    motion_state = MOTION_STATE_HOLDING;
  }
  else if (motion_state == MOTION_STATE_HOLDING &&
           t > (int64_t)current.value * HOLD_REPEAT_US + HOLD_FIRST_US)
  {
    // The value counts the repeats sent: 0 waits until 200 ms after the start, 1 until 300 ms, 2
    // until 400 ms. The event carries the raised count, so the first says 1.
    current.value++;
    send_as(current, EVENT_HOLD);
  }
}
