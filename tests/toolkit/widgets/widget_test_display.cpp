/*
 * Feeds single-touch events into a display and renders it to an off-screen buffer: send()
 * dispatches the input, and frame() then draws or updates whatever is marked.
 */
#include "tests/toolkit/widgets/widget_test_display.h"

#include "toolkit/panel_png.h"
#include "toolkit/touch_hints.h"

widget_test_display::widget_test_display(int w, int h) : display(w, h, 3), surface(w, h) {}

bool widget_test_display::send(int type, int x, int y)
{
  event e{};
  e.type = type;
  e.touch_count = 1;
  e.position[0] = point{x, y};
  e.is_mouse = true;
  bool taken = handle_event(&e);
  if (!taken && type == EVENT_PRESS)
  {
    rejected_beeps++;
    show_touch_areas = true;
  }
  return taken;
}

// The result tells whether the press was taken; a drag that is not taken ends the touch without a
// release.
bool widget_test_display::tap(int x, int y)
{
  if (!press(x, y))
    return false;
  if (!drag(x, y))
    return true;
  release(x, y);
  return true;
}

void widget_test_display::frame()
{
  if (needs_redraw)
  {
    draw();
    needs_redraw = false;
    // Held true during update() and cleared after it, so a full redraw includes an update pass.
    changed = true;
    update();
    changed = false;
  }
  else if (changed)
  {
    update();
    changed = false;
  }
  draw_touch_hints();
  frames++;
}

bool widget_test_display::save_png(const char* file)
{
  return save_panel_png(&surface, file);
}
