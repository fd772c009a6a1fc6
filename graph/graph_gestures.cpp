// What the mouse, the wheel and fingers do on the axis strips and in the plot area.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cmath>

#include "toolkit/display.h"
#include "util/time_of_day.h"
#include "graph/graph.h"
#include "graph/graph_data.h"

namespace {

// A mouse event never counts, whatever its touch_count says, and three or more fingers do not
// count either.
bool is_two_finger(const event* e)
{
  return !e->is_mouse && e->touch_count == 2;
}

// Keys are for whoever takes them; the pointer being over a graph does not make them its own.
bool is_key(const event* e)
{
  // Relies on the key event codes lying next to each other, with EVENT_KEY_DOWN the lowest and
  // EVENT_KEY_UP the highest.
  return e->type >= EVENT_KEY_DOWN && e->type <= EVENT_KEY_UP;
}

void home_x(graph* g)
{
  g->set_x_range(true, g->home_xmin, g->home_xmax);
}

void all_data_x(graph* g)
{
  double s = g->data->x_data_start, step = g->data->x_data_step;
  // The range ends one step past the last point: 1000 points from 0 at step 0.5 give 0 … 500,
  // while the last point lies at 499.5.
  g->set_x_range(true, s, s + step * g->num_points);
}

void home_y(graph* g)
{
  g->set_y_range(true, g->home_ymin, g->home_ymax);
}

// The wheel zooms the axis whose edge the pointer is nearest, about the value under it.
void wheel_zoom(graph* g, const event* e)
{
  // The span is multiplied by this: a wheel value of 1 widens it to 1.2 times, -1 narrows it to
  // about 0.83 times.
  double factor = std::pow(1.2, e->value);
  double px = g->plot_px(e, 0), py = g->plot_py(e, 0);
  double pw = g->plot_width(), ph = g->plot_height();
  // Left of the plot is y and below it is x; inside, the nearer pair of edges decides and a tie
  // goes to y. In an 800 x 400 plot, (50, 200) is 50 from a side and 200 from top or bottom, so y;
  // (400, 350) is 400 against 50, so x.
  if (px <= 0 || (py < ph && std::min(px, pw - px) <= std::min(py, ph - py)))
  {
    double c = g->y_at(py), span = g->view_ymax - g->view_ymin;
    // The pointer keeps its relative height. With ph 400, py 100, span 8 and factor 1.2 the new
    // span is 9.6: 7.2 of it goes below c and 2.4 above.
    g->set_y_range(false, c - (ph - py) * span * factor / ph, c + py * span * factor / ph);
  }
  else
  {
    double c = g->x_at(px), span = g->view_xmax - g->view_xmin;
    g->set_x_range(false, c - px * span * factor / pw, c + (pw - px) * span * factor / pw);
  }
  g->redraw_countdown = 2;
}

// A range that keeps value a1 under pixel q1 and a2 under q2 of an axis `size` pixels long.
bool pinched(double a1, double a2, double q1, double q2, double size, double* lo, double* hi)
{
  // Both fingers at one pixel fix no scale and would divide by zero; lo and hi stay unset, so
  // callers must check the result.
  if (q1 == q2)
    return false;
  // The straight line through both anchors, extended to pixels 0 and size. Values 2 and 6 under
  // pixels 100 and 300 of 400 give 0.02 per pixel and 0 … 8; fingers spread to 50 and 350 give
  // about 1.33 … 6.67, a zoom in.
  double per_pixel = (a2 - a1) / (q2 - q1);
  double am = (a1 + a2) / 2, qm = (q1 + q2) / 2;
  *lo = am - qm * per_pixel;
  *hi = am + (size - qm) * per_pixel;
  return true;
}

void pinch_x(graph* g, const event* e)
{
  double lo, hi;
  if (pinched(g->pinch_x1, g->pinch_x2, g->plot_px(e, 0), g->plot_px(e, 1), g->plot_width(), &lo,
              &hi))
    g->set_x_range(true, lo, hi);
}

// Vertical pixels count downward: the values run the other way.
void pinch_y(graph* g, const event* e)
{
  double lo, hi;
  double ph = g->plot_height();
  if (pinched(g->pinch_y1, g->pinch_y2, ph - g->plot_py(e, 0), ph - g->plot_py(e, 1), ph, &lo, &hi))
    g->set_y_range(true, lo, hi);
}

// Remembers the values under both fingers on both axes, even if only one axis will move. The pinch
// functions read these anchors without changing them, so each drag is worked out from the press
// and rounding does not add up.
void start_pinch(graph* g, const event* e)
{
  g->pinch_x1 = g->x_at(g->plot_px(e, 0));
  g->pinch_x2 = g->x_at(g->plot_px(e, 1));
  g->pinch_y1 = g->y_at(g->plot_py(e, 0));
  g->pinch_y2 = g->y_at(g->plot_py(e, 1));
}

void settle_after_pinch(graph* g)
{
  // A countdown already running is left alone, so a stream of drag events cannot keep putting it
  // off.
  if (g->redraw_countdown == 0)
    g->redraw_countdown = 5;
}

// The gesture is over: whatever the fingers or the pointer do until they are lifted is ignored.
void end_touch(hotspot<graph>* spot)
{
  spot->release_events(nullptr);
  spot->ignore_rest_of_touch();
}

// Also used before anything has been captured, as for two fingers on the same spot.
void reject(hotspot<graph>* spot)
{
  spot->get_display()->beep_entry_rejected();
  end_touch(spot);
}

// A pan keeps the value remembered at the press under the pointer.
void grab_x(graph* g, const event* e)
{
  g->grab_x = g->x_at(g->plot_px(e, 0));
}

void grab_y(graph* g, const event* e)
{
  g->grab_y = g->y_at(g->plot_py(e, 0));
}

void pan_x(graph* g, const event* e)
{
  double span = g->view_xmax - g->view_xmin;
  // Solves for the left end that puts grab_x under the pointer. Span 10 over 500 pixels with 4
  // grabbed: pointer at 100 gives 2 … 12, at 150 gives 1 … 11.
  double left = g->grab_x - span / g->plot_width() * g->plot_px(e, 0);
  g->set_x_range(false, left, left + span);
}

void pan_y(graph* g, const event* e)
{
  double span = g->view_ymax - g->view_ymin;
  // Rows count down from the upper end of the range, so the top is solved for first and the bottom
  // follows from the span.
  double top = g->grab_y + span / g->plot_height() * g->plot_py(e, 0);
  g->set_y_range(false, top - span, top);
}

// What the two axis strips do differently: the axis they move and what holding does to it.
struct axis_strip
{
  void (*grab)(graph*, const event*);
  void (*pan)(graph*, const event*);
  void (*pinch)(graph*, const event*);
  void (*first_hold)(graph*);  // at the fifth repeat
  void (*long_hold)(graph*);   // at the fifteenth; the touch ends there
  void (*double_tap)(graph*);  // a second press soon after the first: the way home
  int id;
};

// A press on a strip: true when it is the second of a double click or tap there (in time and
// place), which the strip answers with its way home.
bool second_press(graph* g, const event* e, int id)
{
  int64_t now = e->time_us > 0 ? e->time_us : time_of_day_us();
  point at = e->position[0];
  bool twice = g->strip_press_axis == id && now - g->strip_press_us <= GRAPH_DOUBLE_TAP_US &&
               std::llabs(int64_t{at.x} - g->strip_press_at.x) <= GRAPH_DOUBLE_TAP_PIXELS &&
               std::llabs(int64_t{at.y} - g->strip_press_at.y) <= GRAPH_DOUBLE_TAP_PIXELS;
  g->strip_press_axis = twice ? -1 : id;
  g->strip_press_us = now;
  g->strip_press_at = at;
  return twice;
}

const axis_strip X_STRIP = {
    grab_x,
    pan_x,
    pinch_x,
    [](graph* g) {
      home_x(g);
      g->request_redraw();
    },
    [](graph* g) {
      all_data_x(g);
      g->request_redraw();
    },
    [](graph* g) { g->full_span(); },
    0,
};

const axis_strip Y_STRIP = {
    grab_y,
    pan_y,
    pinch_y,
    [](graph* g) { g->auto_y_range(); },
    [](graph* g) {
      home_y(g);
      g->request_redraw();
    },
    [](graph* g) { g->auto_y_range(); },
    1,
};

bool strip_handler(hotspot<graph>* spot, event* e, const axis_strip& axis)
{
  graph* g = spot->target;
  if (is_key(e))
    return false;
  if (e->type == EVENT_WHEEL)
  {
    wheel_zoom(g, e);
    return true;
  }
  if (e->is_mouse)
  {
    switch (e->type)
    {
      case EVENT_PRESS:
        spot->capture_events(nullptr);
        axis.grab(g, e);
        if (e->buttons == 1 && second_press(g, e, axis.id))
          axis.double_tap(g);
        return true;
      case EVENT_DRAG:
        axis.pan(g, e);
        return true;
      case EVENT_RELEASE:
        spot->release_events(nullptr);
        g->request_redraw();
        return true;
      case EVENT_HOLD:
        if (e->value == 5)
        {
          axis.first_hold(g);
          return true;
        }
        if (e->value == 15)
        {
          axis.long_hold(g);
          end_touch(spot);
          return true;
        }
        return false;
      default:
        return false;
    }
  }
  if (e->touch_count == 1)
  {
    if (e->type != EVENT_PRESS)
      return false;
    if (second_press(g, e, axis.id))
      axis.double_tap(g);
    return true;
  }
  if (!is_two_finger(e))
    return false;
  switch (e->type)
  {
    case EVENT_PRESS:
      spot->capture_events(nullptr);
      start_pinch(g, e);
      settle_after_pinch(g);
      return true;
    case EVENT_DRAG:
      axis.pinch(g, e);
      settle_after_pinch(g);
      return true;
    case EVENT_HOLD:
      if (e->value == 5)
      {
        axis.first_hold(g);
        spot->release_events(nullptr);
      }
      else if (e->value == 15)
      {
        axis.long_hold(g);
        end_touch(spot);
      }
      return true;
    case EVENT_RELEASE:
      spot->release_events(nullptr);
      g->request_redraw();
      return true;
    default:
      return false;
  }
}

}  // namespace

bool graph_x_axis_handler(hotspot<graph>* spot, event* e, void*)
{
  return strip_handler(spot, e, X_STRIP);
}

bool graph_y_axis_handler(hotspot<graph>* spot, event* e, void*)
{
  return strip_handler(spot, e, Y_STRIP);
}

// The order of tests matters: whatever no earlier branch takes reaches the markers, and what they
// refuse is rejected with a beep and ignored until lifted.
bool graph_plot_handler(hotspot<graph>* spot, event* e, void*)
{
  graph* g = spot->target;
  if (is_key(e))
    return false;
  if (e->type == EVENT_WHEEL)
  {
    wheel_zoom(g, e);
    return true;
  }
  // Handed on here, as it would otherwise fall through to the rejection at the end.
  if (!e->is_mouse && e->touch_count == 5)
    return false;
  if (is_two_finger(e))
  {
    switch (e->type)
    {
      case EVENT_PRESS:
      {
        // Widening the first operand makes the subtraction 64-bit, so distant coordinates cannot
        // overflow.
        int64_t dx = std::llabs(int64_t{e->position[0].x} - e->position[1].x);
        int64_t dy = std::llabs(int64_t{e->position[0].y} - e->position[1].y);
        if (dx == 0 && dy == 0)
        {
          reject(spot);
          return true;
        }
        spot->capture_events(nullptr);
        start_pinch(g, e);
        // The fingers' direction at the press picks the axes for the whole gesture: one axis if
        // its distance is at least twice the other, else both. dx 100, dy 40 moves x only; 100, 60
        // moves both; 50, 100 moves y only.
        if (dx == 0)
        {
          g->pinch_on_x = false;
          g->pinch_on_y = true;
        }
        else if (dy == 0 || dx >= 2 * dy)
        {
          g->pinch_on_x = true;
          g->pinch_on_y = false;
        }
        else
        {
          g->pinch_on_y = true;
          g->pinch_on_x = dy < 2 * dx;
        }
        settle_after_pinch(g);
        return true;
      }
      case EVENT_DRAG:
        if (g->pinch_on_x)
          pinch_x(g, e);
        if (g->pinch_on_y)
          pinch_y(g, e);
        settle_after_pinch(g);
        return true;
      case EVENT_HOLD:
        // The strips' hold actions for both axes at once: home x with automatic y first, then all
        // data in x with home y.
        if (e->value == 5)
        {
          home_x(g);
          g->auto_y_range();
        }
        else if (e->value == 15)
        {
          home_y(g);
          all_data_x(g);
          g->request_redraw();
          end_touch(spot);
        }
        return true;
      case EVENT_RELEASE:
        spot->release_events(nullptr);
        g->request_redraw();
        settle_after_pinch(g);
        return true;
      default:
        break;
    }
  }
  // The panning flag catches the release whatever buttons then reports; without it the pan would
  // not be ended here.
  if (e->is_mouse && (e->buttons == 2 || (g->panning && e->type == EVENT_RELEASE)))
  {
    switch (e->type)
    {
      case EVENT_PRESS:
        spot->capture_events(nullptr);
        g->panning = true;
        grab_x(g, e);
        grab_y(g, e);
        return true;
      case EVENT_DRAG:
        pan_x(g, e);
        pan_y(g, e);
        return true;
      case EVENT_RELEASE:
        g->panning = false;
        spot->release_events(nullptr);
        g->request_redraw();
        return true;
      case EVENT_HOLD:
        // Here x changes only at the fifteenth repeat, and the touch is not ended, so panning can
        // go on.
        if (e->value == 5)
          g->auto_y_range();
        else if (e->value == 15)
        {
          home_y(g);
          home_x(g);
          g->request_redraw();
        }
        return true;
      default:
        break;
    }
  }
  if (g->markers.handle(spot, e))
    return true;
  reject(spot);
  return true;
}

// Not one of the plot's gestures.
// A tap in the plot restarts the curves' averages and peak holds.
void graph_plot_tap(hotspot<graph>* spot)
{
  // Called by graph_markers::handle when a press is released without having moved off or been held
  // long enough to place a marker.
  spot->target->data->reset();
  spot->get_display()->beep_entry_accepted();
}
