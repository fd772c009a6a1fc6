#pragma once

#include "toolkit/widgets/menu.h"

// A menu entry that holds widgets (lists, number boxes, buttons) where other entries hold
// further entries: events, repaints and touch hints go straight to the widgets. A widget that
// `shown` leaves out (the choices made hide it) is neither repainted nor hinted.
class menu_page : public menu
{
 public:
  using menu::menu;

  // Every widget, unless a page hides some.
  virtual bool shown(window* w);

  void update() override;  // when something changed
  void draw_touch_hints() override;
  bool handle_event(event* e) override;

 protected:
  // Draws and repaints the shown widgets that asked for it.
  void update_shown_widgets();
};
