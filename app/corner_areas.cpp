/*
 * Turns touches in two screen corners into basic controls: the top-left one brings up the menu
 * pane, the bottom-left one runs or freezes the graphs and, when held, starts freehand drawing.
 * The areas are created once and then re-placed as the display changes size. The run handler keeps
 * its state between events in globals, which the hint drawing reads too, so what the corner shows
 * follows what the handler last did. Hints appear only with graphs on the screen and are left out
 * while drawing.
 */
#include "app/corner_areas.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/app_state.h"
#include "display/displays.h"
#include "app/main_menu.h"
#include "graph/graph.h"
#include "menus/menu_dac_control.h"

hotspot<display>* menu_hotspot = nullptr;
hotspot<display>* run_hotspot = nullptr;
bool drawing_mode = false;
// Set by the hold that starts drawing and cleared by the next press, so the finger that was held
// in the corner leaves no line.
bool skip_next_move = false;
point last_point = {0, 0};

// Sizes are given for 1920 x 1080 and scaled by the tighter dimension, so the areas stay square:
// 1920 x 1200 gives scale 1, side 140 and bottom_y 1060; 1280 x 720 gives side 93 and bottom_y
// 626.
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

// Outside drawing mode a press toggles the graphs and captures the events, and the release gives
// them back. Once a hold has started drawing, a release keeps the capture, so later presses and
// drags outside the corner still arrive here. The press that leaves the mode clears drawing_mode,
// so its own release ends the capture.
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
        // Only a press strictly inside the square leaves drawing mode; it restarts the graphs even
        // if the hold had frozen them.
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
      // The press before the hold has already toggled the graphs, so the hold sets them outright:
      // frozen at value 10, running at 20.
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

namespace {

constexpr color MARK_COLOR = 0x9CF3;
constexpr color BADGE_BACKGROUND = 0x18C3;
constexpr color RUN_COLOR = 0x07E0;
constexpr color FROZEN_COLOR = 0xFD20;
constexpr color RF_COLOR = 0xFB2C;

// Whether pane 0 shows graphs (not the start screen).
bool graphs_on_screen()
{
  for (graph* g : numbered_graphs)
    if (g && g->parent)
      return true;
  return false;
}

// A text on a dark rounded badge, its bottom-left corner at (x, bottom); returns its height.
int badge(window* w, const char* text, color c, int x, int bottom, int f)
{
  w->set_font_size(f);
  int tw = w->text_width(text), pad = f / 3;
  w->fill_rounded_rectangle(BADGE_BACKGROUND, x, bottom - f - 2 * pad, tw + 2 * pad, f + 2 * pad,
                            f / 2);
  w->draw_text(text, c, x + pad, bottom - pad, DRAW_TEXT_Y_BOTTOM);
  return f + 2 * pad;
}

// The corners on the graph screen show themselves: a mark where the menu opens, and at the run
// corner whether the curves run or are frozen and which DAC outputs are on. Drawn with the
// window tree, so the monitor and every browser show them alike.
class corner_hotspot : public hotspot<display>
{
 public:
  bool is_menu;
  corner_hotspot(display* d, callback_function f, void* argument, bool is_menu)
      : hotspot<display>(d, f, argument, true), is_menu(is_menu)
  {}

  void draw_touch_hints() override
  {
    hotspot<display>::draw_touch_hints();
    if (!graphs_on_screen() || drawing_mode)
      return;
    display* d = target;
    float s = std::min(d->width / 1920.0f, d->height / 1080.0f);
    int f = std::max(10, (int)(22 * s)), m = std::max(4, (int)(12 * s));
    if (is_menu)
    {
      // Three short bars, the usual sign of a menu.
      int w = (int)(40 * s), step = std::max(4, (int)(12 * s)), bar = std::max(2, (int)(5 * s));
      for (int i = 0; i < 3; i++)
        fill_rectangle(MARK_COLOR, {m, m + i * step}, {m + w, m + i * step + bar});
      return;
    }
    // Which outputs send: "RF on: DAC B", "RF on: DAC A, B".
    std::string on = "RF on:";
    int n = 0;
    for (menu_dac_control* c : dac_control_menus)
      if (c && (c->waveform_list->item_selected[0] || c->waveform_list->item_selected[1]))
      {
        const char* label = c->dac->label;
        // The first label is shown whole, later ones without a leading "DAC ".
        const char* letter = n > 0 && strncmp(label, "DAC ", 4) == 0 ? label + 4 : label;
        on += n > 0 ? ", " : " ";
        on += letter;
        n++;
      }
    // At full scale the corner is 140 high and m is 12, so the state badge reaches from 134 up to
    // 98 and the output badge ends 6 above it, at 92.
    int bottom = height - m / 2;
    int top = bottom - badge(this, graphs_running ? "RUN" : "FROZEN",
                             graphs_running ? RUN_COLOR : FROZEN_COLOR, m / 2, bottom, f);
    if (n == 0)
      return;
    // Within the corner's width, smaller if it must.
    int g = f;
    // The width is measured in the current font, so each trial size is set before measuring; the
    // search ends at 8 whatever the width.
    set_font_size(g);
    while (g > 8 && text_width(on.c_str()) + 2 * (g / 3) > width - m)
      set_font_size(--g);
    badge(this, on.c_str(), RF_COLOR, m / 2, top - m / 2, g);
  }
};

}  // namespace

hotspot<display>* make_corner_area(display* d, bool menu)
{
  return menu ? new corner_hotspot(d, menu_hotspot_handler, d, true)
              : new corner_hotspot(d, run_hotspot_handler, nullptr, false);
}

void create_corner_areas(displays* d)
{
  int side, bottom_y;
  corner_area_geometry(d->width, d->height, &side, &bottom_y);
  run_hotspot = make_corner_area(d, false);
  run_hotspot->set_geometry(0, bottom_y, side, side);
  menu_hotspot = make_corner_area(d, true);
  menu_hotspot->set_geometry(0, 0, side, side);
}

// Needs create_corner_areas first: both pointers are null until then.
void place_corner_areas(displays* d)
{
  int side, bottom_y;
  corner_area_geometry(d->width, d->height, &side, &bottom_y);
  run_hotspot->set_geometry(0, bottom_y, side, side);
  menu_hotspot->set_geometry(0, 0, side, side);
}
