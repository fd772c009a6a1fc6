// What taps, drags, fingers, the wheel and the mouse buttons do on a document page.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "toolkit/display.h"
#include "documents/document_window.h"

namespace {

constexpr int LEFT_BUTTON = 1;
constexpr int MIDDLE_BUTTON = 2;
// Hold repeats before two fingers or the middle button show the whole page again.
constexpr int RESET_HOLD = 5;

double clamp_zoom(double z)
{
  return std::clamp(z, document_window::MIN_ZOOM, document_window::MAX_ZOOM);
}

// A page centre along one axis, moved so that part of a page `drawn` long stays within the
// middle eight tenths of a window `size` long.
int kept_in_view(int center, int drawn, int size)
{
  if (center + drawn / 2 < size / 10)
    return size / 10 - drawn / 2;
  if (center - drawn / 2 > size * 9 / 10)
    return size * 9 / 10 + drawn / 2;
  return center;
}

}  // namespace

void document_window::reset_view()
{
  center_x = width / 2;
  center_y = height / 2;
  zoom = 1.0;
  adjusting = false;
  request_redraw();
}

void document_window::start_adjusting(int x, int y)
{
  anchor_x = x;
  anchor_y = y;
  zoom_start = zoom;
  center_start_x = center_x;
  center_start_y = center_y;
  adjusting = true;
}

// The page is rendered at the view the gesture ended with.
void document_window::end_adjusting()
{
  release_events(nullptr);
  adjusting = false;
  mark_changed();
}

void document_window::reset_on_hold(const event* e)
{
  if (e->value < RESET_HOLD)
    return;
  get_display()->beep_touch_recognized();
  reset_view();
  release_events(nullptr);
  ignore_rest_of_touch();
}

void document_window::wheel(const event* e, int x, int y)
{
  if (!adjusting)
    start_adjusting(x, y);
  zoom = clamp_zoom(zoom * std::pow(1.1, e->value));
  settle_frames = 100;
  center_x = (int)(anchor_x - (anchor_x - center_start_x) * zoom / zoom_start);
  center_y = (int)(anchor_y - (anchor_y - center_start_y) * zoom / zoom_start);
}

void document_window::one_touch(const event* e, int x, int)
{
  switch (e->type)
  {
    case EVENT_PRESS:
      capture_events(nullptr);
      show_page_number = true;
      press_x = x;
      sliding = false;
      if (x > width / 2)
        page = std::min(page + 1, std::max(page_count, 1));
      else
        page = std::max(page - 1, 1);
      break;
    case EVENT_DRAG:
    {
      // The middle eight tenths of the width span all pages, once the finger has moved.
      sliding = sliding || std::abs(x - press_x) > SLIDE_PIXELS;
      int span = width * 8 / 10;
      if (span > 0 && sliding)
        page = std::clamp((x - width / 10) * page_count / span + 1, 1, std::max(page_count, 1));
      break;
    }
    case EVENT_RELEASE:
      get_display()->beep_touch_recognized();
      release_events(nullptr);
      show_page_number = false;
      mark_changed();
      break;
    default:
      break;
  }
}

void document_window::two_touches(const event* e, int x0, int y0, int x1, int y1)
{
  int mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
  double distance = std::hypot(x1 - x0, y1 - y0);
  auto follow = [&] {
    zoom = clamp_zoom(zoom_start * distance / distance_start);
    center_x = (int)(mx - (anchor_x - center_start_x) * zoom / zoom_start);
    center_y = (int)(my - (anchor_y - center_start_y) * zoom / zoom_start);
  };
  switch (e->type)
  {
    case EVENT_PRESS:
      capture_events(nullptr);
      start_adjusting(mx, my);
      // Two fingers on one spot would divide by zero.
      distance_start = std::max(distance, 1.0);
      break;
    case EVENT_DRAG:
      if (adjusting)
        follow();
      break;
    case EVENT_RELEASE:
      get_display()->beep_touch_recognized();
      if (adjusting)
        follow();
      end_adjusting();
      break;
    case EVENT_HOLD:
      reset_on_hold(e);
      break;
    default:
      break;
  }
}

void document_window::pan_to(int x, int y)
{
  center_x = kept_in_view(center_start_x + (x - anchor_x), drawn_width, width);
  center_y = kept_in_view(center_start_y + (y - anchor_y), drawn_height, height);
}

void document_window::middle_button(const event* e, int x, int y)
{
  switch (e->type)
  {
    case EVENT_PRESS:
      capture_events(nullptr);
      start_adjusting(x, y);
      break;
    case EVENT_DRAG:
      if (adjusting)
        pan_to(x, y);
      break;
    case EVENT_RELEASE:
      get_display()->beep_touch_recognized();
      if (adjusting)
        pan_to(x, y);
      end_adjusting();
      break;
    case EVENT_HOLD:
      reset_on_hold(e);
      break;
    default:
      break;
  }
}

bool document_window::handle_event(event* e)
{
  // The corner area may close (delete) this window: nothing of it is used after.
  if (multiwindow::handle_event(e))
    return true;
  if (e->touch_count > 4)
    return false;
  point origin = absolute_origin();
  int x = e->position[0].x - origin.x;
  int y = e->position[0].y - origin.y;
  if (e->type == EVENT_WHEEL)
  {
    wheel(e, x, y);
    return true;
  }
  if (e->is_mouse)
  {
    // Moving the pointer with no button down is not a gesture.
    if (e->type == EVENT_MOTION)
      return true;
    if (e->buttons == LEFT_BUTTON)
      one_touch(e, x, y);
    else if (e->buttons == MIDDLE_BUTTON)
      middle_button(e, x, y);
    else
    {
      show_page_number = false;
      get_display()->beep_entry_rejected();
      release_events(nullptr);
      ignore_rest_of_touch();
    }
    return true;
  }
  if (e->touch_count == 1)
  {
    one_touch(e, x, y);
    return true;
  }
  if (e->touch_count == 2)
  {
    two_touches(e, x, y, e->position[1].x - origin.x, e->position[1].y - origin.y);
    return true;
  }
  return false;
}
