#pragma once
// The display a touch-screen calibration works for: its size, whether a calibration runs, and
// the transform it applies to every touch (x' = offset + x * gain per axis).

#include "toolkit/multiwindow_multipane.h"

class calibration_target
{
 public:
  bool calibrating = false;
  bool calibrated = true;
  float offset_x = 0, offset_y = 0, gain_x = 1.0f, gain_y = 1.0f;

  // The display's window, for its size, its captures and its redraws.
  virtual multiwindow_multipane* calibrated_window() = 0;
  virtual ~calibration_target() = default;
};
