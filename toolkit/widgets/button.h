/*
 * Declares a button that is both a window, for painting and events, and a signal sender, for
 * reporting presses.
 */
#pragma once

#include "toolkit/signals.h"
#include "toolkit/widgets/widget_support.h"

// Rounded touch target with a centred label; acts on press, not on release.
class button : public window, public sending_base_class<selection_changed_event, int>
{
 public:
  // Turns off only the beep; the press is still signalled.
  bool silent;
  color body_color;
  color text_color;
  int pad_top;
  int pad_bottom;
  int pad_left;
  int pad_right;
  int font_size;
  int corner;
  // Remaining draw_touch_hints calls that outline the button even while show_touch_areas is off.
  int hint_frames;
  char label[200];

  button(const char* label, int font_size, int pad_horizontal, int pad_vertical, color text_color,
         color body_color, color background, int corner);

  virtual void preferred_size(int* w, int* h, int available, float scale);
  virtual void send_press();
  virtual void on_release();
  virtual void set_label(const char* text);

  void draw() override;
  void update() override;
  void draw_touch_hints() override;
  bool handle_event(event* e) override;
};
