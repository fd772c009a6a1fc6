#include "web/touch_gesture.h"

#include <cstdlib>

namespace {

// Browser coordinates may lie anywhere in the int range: the difference is taken in 64 bits.
bool moved_far(int32_t a, int32_t b)
{
  return std::llabs((int64_t)a - b) > TOUCH_MOVE_THRESHOLD;
}

}  // namespace

void touch_gesture::tick(int64_t now, touch_gesture_target& target)
{
  int64_t d = now - last_touch.time_us;
  if (state == MOTION_STATE_INIT && d > TOUCH_HOLD_DELAY_US)
  {
    state = MOTION_STATE_HOLDING;
    last_touch.value = 0;
    if (!target.dispatch(last_touch, EVENT_PRESS))
      target.reject();
  }
  else if (state == MOTION_STATE_HOLDING &&
           d > last_touch.value * TOUCH_HOLD_REPEAT_US + TOUCH_HOLD_REPEAT_START_US)
  {
    last_touch.value++;
    target.dispatch(last_touch, EVENT_HOLD);
  }
  if (state != MOTION_STATE_NONE && d > TOUCH_GESTURE_TIMEOUT_US)
    state = MOTION_STATE_NONE;
}

void touch_gesture::start(const event& touch, int64_t now, touch_gesture_target& target)
{
  if (state == MOTION_STATE_HOLDING || state == MOTION_STATE_MOVING)
  {
    // A further finger during a gesture ends it; nothing more until all fingers are up.
    event release = last_touch;
    release.time_us = now;
    state = MOTION_STATE_ERROR;
    target.dispatch(release, EVENT_RELEASE);
  }
  else if (state != MOTION_STATE_ERROR)
  {
    touch_start = touch;
    last_touch = touch;
    state = MOTION_STATE_INIT;
  }
}

void touch_gesture::end(int32_t still_down, int64_t now, touch_gesture_target& target)
{
  event release = last_touch;
  release.time_us = now;
  if (state == MOTION_STATE_INIT)
  {
    // A tap: press, move and release at once.
    if (!target.dispatch(touch_start, EVENT_PRESS) || !target.dispatch(last_touch, EVENT_DRAG))
      target.reject();
    else
      target.dispatch(release, EVENT_RELEASE);
  }
  else if (state == MOTION_STATE_HOLDING || state == MOTION_STATE_MOVING)
  {
    if (!target.dispatch(last_touch, EVENT_DRAG))
      target.reject();
    else
      target.dispatch(release, EVENT_RELEASE);
  }
  state = still_down > 0 ? MOTION_STATE_ERROR : MOTION_STATE_NONE;
}

void touch_gesture::move(const event& touch)
{
  if (state != MOTION_STATE_INIT && state != MOTION_STATE_HOLDING && state != MOTION_STATE_MOVING)
    return;
  if (state == MOTION_STATE_HOLDING)
    for (int i = 0; i < EVENT_MAX_POSITIONS; i++)
      if (moved_far(touch.position[i].x, last_touch.position[i].x) ||
          moved_far(touch.position[i].y, last_touch.position[i].y))
        state = MOTION_STATE_MOVING;
  // Keeps the hold count, which the hold timer reads from the latest report.
  int hold_count = last_touch.value;
  last_touch = touch;
  last_touch.value = hold_count;
}
