#pragma once
// A full-screen window that asks for two taps on marks in opposite corners, measures a gain and
// an offset per axis from them, checks them with taps on the other two corners, and on success
// hands them to the display, which then transforms every touch with them.

#include <cstdint>

#include "input/calibration_target.h"
#include "toolkit/window.h"

constexpr color CALIBRATION_BACKGROUND = 8459;  // dark blue grey
constexpr color CALIBRATION_GOOD = 2016;        // green
constexpr color CALIBRATION_BAD = 0xF800;       // red
constexpr int CALIBRATION_MARK_INSET = 200;
constexpr int CALIBRATION_TOLERANCE = 19;  // pixels a verification tap may miss by

class touchscreen_calibration : public window
{
 public:
  calibration_target* target_display;
  int32_t step = 0;
  int32_t blink_counter = 0;
  bool blink_on = false;
  float scale = 1.0f;
  int32_t last_x = -100000, last_y = -100000;
  int32_t feedback_x = 0, feedback_y = 0;
  int32_t target_x = 0, target_y = 0;
  int32_t feedback_frames = 0;
  color feedback_color = CALIBRATION_GOOD;
  float offset_x = 0, offset_y = 0, gain_x = 1.0f, gain_y = 1.0f;

  explicit touchscreen_calibration(calibration_target* target);
  ~touchscreen_calibration() override;

  void draw() override;
  void update() override;
  void draw_touch_hints() override;
  bool handle_event(event* e) override;

  // Centre of the mark of a step (0 … 3).
  point mark(int s) const;

 private:
  void draw_cross(point p, color c);
  // Ends the calibration without a new result.
  void abort_calibration();
};
