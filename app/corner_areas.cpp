#include "app/corner_areas.h"

#include <algorithm>
#include <cstdint>

#include "core/app_state.h"
#include "display/displays.h"

hotspot<display>* menu_hotspot = nullptr;
hotspot<display>* run_hotspot = nullptr;
bool drawing_mode = false;
bool skip_next_move = false;
point last_point = {0, 0};

void corner_area_geometry(int width, int height, int* side, int* bottom_y)
{
  float s = std::min(width / 1920.0f, height / 1080.0f);
  *side = (int)(140 * s);
  *bottom_y = (int)(height - 140 * s);
}

bool menu_hotspot_handler(hotspot<display>* spot, event* e, void*)
{
  display* d = spot->target;
  if (e->type == EVENT_PRESS)
  {
    d->select_pane(1, false);
    d->request_redraw();
  }
  d->beep_touch_recognized();
  return true;
}

bool run_hotspot_handler(hotspot<display>* spot, event* e, void*)
{
  display* d = spot->target;
  int side = spot->width;
  switch (e->type)
  {
    case EVENT_PRESS:
      if (!drawing_mode)
      {
        graphs_running = !graphs_running;
        d->beep_touch_recognized();
        d->capture_events(spot);
      }
      else
      {
        if (e->touch_count > 1)
        {
          d->request_redraw();
          d->beep_touch_recognized();
        }
        // In 64 bits: a browser may send any 32-bit position.
        point origin = spot->absolute_origin();
        const int64_t x = (int64_t)e->position[0].x - origin.x;
        const int64_t y = (int64_t)e->position[0].y - origin.y;
        if (x > 0 && x < side && y > 0 && y < side)
        {
          graphs_running = true;
          drawing_mode = false;
          d->request_redraw();
          d->beep_touch_recognized();
        }
        skip_next_move = false;
        last_point = e->position[0];
      }
      break;
    case EVENT_HOLD:
      if (e->value == 10 || e->value == 20)
      {
        graphs_running = e->value == 20;
        drawing_mode = true;
        skip_next_move = true;
        last_point = e->position[0];
        d->beep_entry_accepted();
      }
      break;
    case EVENT_DRAG:
      if (drawing_mode && !skip_next_move)
      {
        d->begin_background();
        d->draw_line(COLOR_GREEN, last_point.x, last_point.y, e->position[0].x, e->position[0].y);
        d->end_background();
        last_point = e->position[0];
      }
      break;
    case EVENT_RELEASE:
      if (!drawing_mode)
        d->release_events(spot);
      break;
    default:
      break;
  }
  return e->type != EVENT_KEY_DOWN;
}

void create_corner_areas(displays* d)
{
  int side, bottom_y;
  corner_area_geometry(d->width, d->height, &side, &bottom_y);
  run_hotspot = new hotspot<display>(d, run_hotspot_handler, nullptr, true);
  run_hotspot->set_geometry(0, bottom_y, side, side);
  menu_hotspot = new hotspot<display>(d, menu_hotspot_handler, d, true);
  menu_hotspot->set_geometry(0, 0, side, side);
}

void place_corner_areas(displays* d)
{
  int side, bottom_y;
  corner_area_geometry(d->width, d->height, &side, &bottom_y);
  run_hotspot->set_geometry(0, bottom_y, side, side);
  menu_hotspot->set_geometry(0, 0, side, side);
}
