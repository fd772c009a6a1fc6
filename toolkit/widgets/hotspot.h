#pragma once

#include "toolkit/widgets/widget_support.h"

// Invisible touch area that hands every event it receives to a function. It
// makes no hit test of its own: the parent's dispatch or a capture decides.
template <class T>
class hotspot : public window
{
 public:
  using callback_function = bool (*)(hotspot<T>* spot, event* e, void* argument);

  T* target;
  callback_function callback;
  void* argument;
  bool show_outline;

  hotspot(T* target, callback_function callback, void* argument, bool show_outline)
      : window(0),
        target(target),
        callback(callback),
        argument(argument),
        show_outline(show_outline)
  {
    in_layout = false;
  }

  void update() override {}

  bool handle_event(event* e) override { return callback(this, e, argument); }

  void draw_touch_hints() override
  {
    if (!show_touch_areas || !show_outline)
      return;
    float w = width - 1;
    float h = height - 1;
    draw_line(TOUCH_AREA_COLOR, 0, 0, w, 0);
    draw_line(TOUCH_AREA_COLOR, 0, 0, 0, h);
    draw_line(TOUCH_AREA_COLOR, w, 0, w, h);
    draw_line(TOUCH_AREA_COLOR, 0, h, w, h);
  }
};
