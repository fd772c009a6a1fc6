/*
 * Measures a linear touch correction per axis from two taps and checks it with two more. `step` is
 * the state: handle_event() measures at step 1, verifies at 2 and 3, and goes back to 0 on a miss.
 * draw_touch_hints() blinks the current mark and counts down the feedback; when that runs out at
 * step 4 it copies the result to the display. The window deletes itself on success or abort, so it
 * must come from new, and a caller must not touch it afterwards.
 */
#include "input/touchscreen_calibration.h"

#include "input/beep_hook.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// Truncated toward zero; a transform far off the screen stays far off instead of overflowing.
static int32_t to_pixel(float v)
{
  // Written as a negation so that NaN also lands here.
  if (!(v > -1e6f))
    return -1000000;
  if (v > 1e6f)
    return 1000000;
  return (int32_t)v;
}

touchscreen_calibration::touchscreen_calibration(calibration_target* target)
    : window(CALIBRATION_BACKGROUND), target_display(target)
{}

touchscreen_calibration::~touchscreen_calibration()
{
  multiwindow_multipane* d = target_display->calibrated_window();
  // The display outlives this window, so it must stop sending events here first.
  d->release_events(this);
  d->request_redraw();
}

point touchscreen_calibration::mark(int s) const
{
  multiwindow_multipane* d = target_display->calibrated_window();
  // At 1920 x 1080 the marks are (200, 200), (1720, 880), (1720, 200) and (200, 880); the first
  // two are diagonal, so both axes get a long span.
  int mx = (s == 0 || s == 3) ? CALIBRATION_MARK_INSET : d->width - CALIBRATION_MARK_INSET;
  int my = (s == 0 || s == 2) ? CALIBRATION_MARK_INSET : d->height - CALIBRATION_MARK_INSET;
  return {mx, my};
}

void touchscreen_calibration::draw_cross(point p, color c)
{
  draw_line_horizontal({p.x - 20, p.y}, {p.x + 20, p.y}, c);
  draw_line_vertical({p.x, p.y - 20}, {p.x, p.y + 20}, c);
}

void touchscreen_calibration::draw()
{
  multiwindow_multipane* d = target_display->calibrated_window();
  int w = d->width, h = d->height;
  x_offset = 0;
  y_offset = 0;
  width = w;
  height = h;
  in_layout = false;
  // The smaller ratio wins: 1280 x 720 gives 0.667 and a title size of 53.
  scale = std::min(w / 1920.0f, h / 1080.0f);
  clear(CALIBRATION_BACKGROUND);
  set_font_size((int)(scale * 80));
  draw_text("Touchscreen Calibration", 0xFFFF, w / 2, (int)(scale * 100),
            DRAW_TEXT_X_CENTER | DRAW_TEXT_Y_TOP);
  set_font_size((int)(scale * 50));
  draw_text("Touch the blinking mark in 4 steps to calibrate", 0xFFFF, w / 2, h / 2,
            DRAW_TEXT_X_CENTER | DRAW_TEXT_Y_CENTER);
  draw_text("Touch twice in the same place to abort", 0xFFFF, w / 2, h / 2 + 100,
            DRAW_TEXT_X_CENTER | DRAW_TEXT_Y_CENTER);
  d->release_events(this);
  d->capture_events(this);
  needs_redraw = false;
  changed = true;
}

void touchscreen_calibration::update()
{
  changed = false;
}

void touchscreen_calibration::draw_touch_hints()
{
  // Each phase lasts 101 calls: 100 to count up and one to switch.
  if (blink_counter < 100)
    blink_counter++;
  else
  {
    blink_on = !blink_on;
    blink_counter = 0;
  }
  if (blink_on && step < 4)
    draw_cross(mark(step), 0xFFFF);
  if (feedback_frames == 0)
    return;
  feedback_frames--;
  // The result is held back until the last green feedback has been shown.
  if (feedback_frames == 0 && step == 4)
  {
    calibration_target* t = target_display;
    t->calibrated = true;
    t->calibrating = false;
    t->offset_x = offset_x;
    t->offset_y = offset_y;
    t->gain_x = gain_x;
    t->gain_y = gain_y;
    // No member may be used after this, hence the return.
    delete this;
    return;
  }
  multiwindow_multipane* d = target_display->calibrated_window();
  draw_cross({target_x, target_y}, 0xFFFF);
  draw_line_horizontal({0, feedback_y}, {d->width, feedback_y}, feedback_color);
  draw_line_vertical({feedback_x, 0}, {feedback_x, d->height}, feedback_color);
}

void touchscreen_calibration::abort_calibration()
{
  // The display's earlier transform and its `calibrated` flag stay as they were.
  target_display->calibrating = false;
  delete this;
}

bool touchscreen_calibration::handle_event(event* e)
{
  if (e->is_mouse)
  {
    abort_calibration();
    return true;
  }
  if (e->type == EVENT_PRESS && e->touch_count == 1)
  {
    int x = e->position[0].x, y = e->position[0].y;
    // The last position starts at -100000, so the first tap cannot match.
    if (abs(x - last_x) <= 99 && abs(y - last_y) <= 99)
    {
      abort_calibration();
      return true;
    }
    printf("last_me_x=%d, this_me_x=%d, last_me_y=%d, this_me_y=%d\n", last_x, x, last_y, y);
    point t = mark(step < 4 ? step : 3);
    multiwindow_multipane* d = target_display->calibrated_window();
    if (step == 1 && (x == last_x || y == last_y))
    {
      // Taps in the same column or row cannot measure that axis: start over.
      step = 0;
      feedback_x = x;
      feedback_y = y;
      target_x = t.x;
      target_y = t.y;
      feedback_color = CALIBRATION_BAD;
      play_beep(DIRECT_BEEP_REJECTED);
      feedback_frames = 400;
      last_x = x;
      last_y = y;
      return true;
    }
    if (step == 1)
    {
      // Gain is the distance between the marks over that between the taps, which the test above
      // keeps from zero. With a width of 1920 and taps at x 210 and 1710, gain_x is 1520 / 1500 =
      // 1.0133 and offset_x is 1720 - 1732.8 = -12.8, which puts 210 back on 200. A mirrored axis
      // gives a negative gain.
      gain_y = (float)((double)(d->height - 2 * CALIBRATION_MARK_INSET) / (double)(y - last_y));
      gain_x = (float)((double)(d->width - 2 * CALIBRATION_MARK_INSET) / (double)(x - last_x));
      offset_y = (float)t.y - (float)y * gain_y;
      offset_x = (float)t.x - (float)x * gain_x;
      printf(
          "Touchscreen gain measured as (%f,%f) with offset (%f,%f), subject to "
          "verification.\n",
          gain_x, gain_y, offset_x, offset_y);
    }
    if (step == 0 || step == 1)
    {
      step++;
      play_beep(DIRECT_BEEP_TOUCH_RECOGNIZED);
      feedback_x = x;
      feedback_y = y;
    }
    else if (step == 2 || step == 3)
    {
      feedback_x = to_pixel(offset_x + gain_x * (float)x);
      feedback_y = to_pixel(offset_y + gain_y * (float)y);
      target_x = t.x;
      target_y = t.y;
      // A tap 19 pixels off passes; 20 on either axis starts over.
      if (abs(feedback_x - t.x) > CALIBRATION_TOLERANCE ||
          abs(feedback_y - t.y) > CALIBRATION_TOLERANCE)
      {
        step = 0;
        feedback_color = CALIBRATION_BAD;
        play_beep(DIRECT_BEEP_REJECTED);
        feedback_frames = 400;
      }
      else
      {
        step++;
        feedback_color = CALIBRATION_GOOD;
        play_beep(DIRECT_BEEP_ACCEPTED);
        feedback_frames = 200;
      }
    }
    if (step < 4)
    {
      // Kept after a miss too, so tapping there again aborts.
      last_x = x;
      last_y = y;
    }
    return true;
  }
  if (e->type == EVENT_RELEASE)
    return true;
  // A hold, a drag or a press with several fingers restarts from the first mark.
  step = 0;
  return false;
}
