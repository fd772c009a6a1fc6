#pragma once

#include "util/axis_scale.h"
#include "toolkit/signals.h"
#include "toolkit/widgets/widget_support.h"

// One numeric setting with a title and a row per unit; a touch opens the keypad.
class number_box : public window, public sending_base_class<double, int>
{
 public:
  char title[200];
  double* value;
  const axis_scale* units;
  int unit_count;
  int unit_group;
  double minimum;
  double maximum;
  int font_size;
  int margin;
  int spacing;
  float scale;
  color panel_color;
  color title_color;
  color value_color;
  color unit_color;
  int hint_frames;
  int shown_units;
  // Kept from the last layout for drawing.
  int available;
  int value_width;  // V
  int corner;

  number_box(const char* title, double* value, const axis_scale* units, int unit_count,
             int unit_group, int font_size, int margin, double minimum, double maximum, int spacing,
             color unit_color, color background);

  void set_title(const char* text);
  bool in_range(double x);
  bool set_from_text(const char* text, int unit_slot);
  // The k-th unit of the box's group, or null.
  const axis_scale* group_unit(int k);
  void open_keypad();

  virtual void layout(int* w, int* h, int available, float scale);

  void draw() override;
  void update() override;
  void draw_touch_hints() override;
  bool handle_event(event* e) override;
};
