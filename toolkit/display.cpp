/*
 * Gives events a fixed route: a hold-off period swallows them, then captured windows get them,
 * latest first, and last the children of the shown pane. capture_events and release_events edit
 * the capture list, whose entries do not own their windows, and pane_changed empties it. The
 * notice for an inactive output is drawn here too, into the background image.
 */
#include "toolkit/display.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

display::display(int w, int h, int panes) : multiwindow_multipane(0, panes)
{
  width = w;
  height = h;
}

display::~display()
{
  // The captured windows are not ours; only the elements are.
  for (auto* e = capture_list.head; e; e = e->next_element())
    e->owns = 0;
  capture_list.clear();
}

bool display::handle_event(event* e)
{
  if (hold_off_us != 0)
  {
    int64_t start = (int64_t)hold_off_start.tv_sec * 1000000 + hold_off_start.tv_usec;
    // Once the time is up, the hold-off is cleared and this same event goes on to the windows.
    if (time_of_day_us() - start > hold_off_us)
      hold_off_us = 0;
    else
      return true;
  }
  // Captured windows are offered the event without a hit test, wherever the pointer is.
  for (auto* c = capture_list.tail; c; c = c->prev_element())
    if (c->item->handle_event(e))
      return true;
  if (child_count > 0)
    return multiwindow::handle_event(e);
  // With no children in the shown pane the event counts as handled.
  return true;
}

void display::capture_events(window* w)
{
  if (!w)
    w = this;
  // A second capture is ignored, and the window keeps its old place in the order.
  if (capture_list.find(w))
    return;
  capture_list.append(new ListElement<window>(w, 0));
}

void display::draw_waterfall(const waterfall_picture& w)
{
  paint_waterfall(this, w);
}

void display::release_events(window* w)
{
  if (!w)
  {
    printf("ERROR in display::release_events():  no window given.\n");
    fflush(stdout);
    abort();
  }
  ListElement<window>* e = capture_list.find(w);
  if (e)
    capture_list.remove_element(e);
}

void display::ignore_rest_of_touch()
{
  ignore_touch = true;
}

display* display::get_display()
{
  return this;
}

void display::pane_changed()
{
  release_all_captures();
}

void display::release_all_captures()
{
  while (capture_list.head)
    capture_list.remove_element(capture_list.head);
}

void display::hold_off_input(int64_t us)
{
  hold_off_us = us;
  gettimeofday(&hold_off_start, nullptr);
}

bool display::is_calibrating()
{
  return false;
}

bool display::caught_up()
{
  return true;
}

void show_other_display_notice(display* d)
{
  d->needs_redraw = false;
  d->mark_changed();
  d->begin_background();
  d->clear(0);
  d->set_font_size(40);
  int w = d->width / 2, h = d->height / 2;
  d->draw_text("Some other display is active.", COLOR_AZURE, w, h - 60,
               DRAW_TEXT_X_CENTER | DRAW_TEXT_Y_CENTER);
  d->draw_text("Click to reclaim.", COLOR_AZURE, w, h, DRAW_TEXT_X_CENTER | DRAW_TEXT_Y_CENTER);
  d->end_background();
  // Retries about every millisecond and blocks the caller until the output takes the frame.
  while (!d->refresh())
    usleep(1000);
}
