/*
 * Lets one window tree appear on a local monitor or in browsers, whichever was used last. This
 * object is added as a child of the primary display and passes drawing to target() and matters of
 * input, sound and messages to primary(). refresh() chooses the primary, draws, and sends browsers
 * a copy while the monitor is in charge. The monitor is found and dropped by the loop in run(), so
 * the tree and the list of local displays are changed under the lock that tick(), refresh() and
 * process_input() also hold.
 */
#include "display/displays.h"

#include "util/main_loop_wake.h"

#include <unistd.h>

#include <cstdio>

#include "util/time_of_day.h"

displays* the_displays = nullptr;

displays::displays(int panes, remote_display* web, bool watch_monitor)
    : display(1000, 800, panes), web(web), panes(panes)
{
  printf("created new displays, this=%p\n", (void*)this);
  pthread_mutex_init(&lock, nullptr);
  local_display_count = 0;
  // Comes last because the monitor check takes the lock and reads the display count, which must
  // both be ready.
  if (watch_monitor)
    start();
}

// The program never ends its multiplexer; tests do.
displays::~displays()
{
  // The thread goes first, as it may be changing the tree. The parent is left before web is
  // deleted, because web may be that parent.
  stop_thread();
  if (parent)
    static_cast<display*>(parent)->remove(this);
  delete web;
}

// ---- drawing: straight to the primary, which always has us at (0, 0) with its size ----

void displays::set_pixel(point p, color c)
{
  if (target())
    target()->set_pixel(p, c);
}

color displays::get_pixel(point p)
{
  // Colour 0 stands in when there is nothing to read from.
  return target() ? target()->get_pixel(p) : 0;
}

void displays::fill_rectangle(color c, point a, point b)
{
  if (target())
    target()->fill_rectangle(c, a, b);
}

void displays::draw_line_over(color c, color bg, float x0, float y0, float x1, float y1)
{
  if (target())
    target()->draw_line_over(c, bg, x0, y0, x1, y1);
}

void displays::draw_line(color c, float x0, float y0, float x1, float y1)
{
  if (target())
    target()->draw_line(c, x0, y0, x1, y1);
}

void displays::draw_line_vertical(point a, point b, color c)
{
  if (target())
    target()->draw_line_vertical(a, b, c);
}

void displays::draw_line_horizontal(point a, point b, color c)
{
  if (target())
    target()->draw_line_horizontal(a, b, c);
}

void displays::draw_circle(color c, float cx, float cy, float r)
{
  if (target())
    target()->draw_circle(c, cx, cy, r);
}

void displays::draw_triangle(color c, float x0, float y0, float x1, float y1, float x2, float y2)
{
  if (target())
    target()->draw_triangle(c, x0, y0, x1, y1, x2, y2);
}

void displays::draw_text(const char* text, color c, int x, int y, int flags)
{
  if (target())
    target()->draw_text(text, c, x, y, flags);
}

void displays::draw_multicolored_text(const char* text, const color colors[MAX_COLORS], int x,
                                      int y, int flags)
{
  if (target())
    target()->draw_multicolored_text(text, colors, x, y, flags);
}

int displays::text_width(const char* text)
{
  // With no target, text still gets a nonzero size, 200 by 100, so callers can go on with their
  // layout.
  return target() ? target()->text_width(text) : 200;
}

int displays::text_height(const char* text)
{
  return target() ? target()->text_height(text) : 100;
}

void displays::set_font_size(int pixels)
{
  if (target())
    target()->set_font_size(pixels);
}

void displays::draw_svg_data(const char* svg, int length, int x, int y, int w, int h)
{
  if (target())
    target()->draw_svg_data(svg, length, x, y, w, h);
}

bool displays::draw_svg_file(const char* file, int x, int y, int w, int h)
{
  // Drawing to nowhere counts as success, so a missing display is not mistaken for a bad file.
  return target() ? target()->draw_svg_file(file, x, y, w, h) : true;
}

bool displays::svg_dimensions(const char* file, int* w, int* h)
{
  // Without a target the result is true but *w and *h stay as the caller set them.
  return target() ? target()->svg_dimensions(file, w, h) : true;
}

// ---- display operations ----

void displays::ignore_rest_of_touch()
{
  if (primary())
    primary()->ignore_rest_of_touch();
}

void displays::pane_changed()
{
  if (primary())
    primary()->pane_changed();
}

void displays::beep_touch_recognized()
{
  if (primary())
    primary()->beep_touch_recognized();
}

void displays::beep_entry_accepted()
{
  if (primary())
    primary()->beep_entry_accepted();
}

void displays::beep_entry_rejected()
{
  if (primary())
    primary()->beep_entry_rejected();
}

void displays::offer_download(const char* path)
{
  if (primary())
    primary()->offer_download(path);
}

void displays::begin_background()
{
  if (target())
    target()->begin_background();
}

void displays::end_background()
{
  if (target())
    target()->end_background();
}

void displays::reset_background()
{
  if (target())
    target()->reset_background();
}

void displays::hold_off_input(int64_t us)
{
  if (primary())
    primary()->hold_off_input(us);
}

void displays::draw_graph_data(color c, int n, const float* pairs, float x_start, float x_step,
                               float x_at_left, float x_at_right, float y_at_bottom, float y_at_top,
                               float x_offset, float y_offset, float w, float h)
{
  if (target())
    target()->draw_graph_data(c, n, pairs, x_start, x_step, x_at_left, x_at_right, y_at_bottom,
                              y_at_top, x_offset, y_offset, w, h);
}

void displays::draw_waterfall(const waterfall_picture& w)
{
  if (target())
    target()->draw_waterfall(w);
}

void displays::show_message_box(const char* text, int font_size, color foreground, color background)
{
  if (primary())
    primary()->show_message_box(text, font_size, foreground, background);
}

bool displays::caught_up()
{
  return true;
}

bool displays::is_calibrating()
{
  // The monitor is asked whenever there is one, even while a browser is in charge.
  if (local_display_count > 0)
    return local_displays[0]->is_calibrating();
  return web->is_calibrating();
}

void displays::tick()
{
  pthread_mutex_lock(&lock);
  multiwindow::tick();
  pthread_mutex_unlock(&lock);
}

bool displays::refresh()
{
  pthread_mutex_lock(&lock);
  // Chosen afresh for each frame, so a new monitor, a lost browser or recent input takes effect
  // here.
  choose_primary();
  display* p = primary();
  bool result = p ? p->refresh() : true;
  // A web primary can refresh well with no browser connected; that frame reached nobody and does
  // not count.
  frame_reached_a_viewer = p && result && (p != static_cast<display*>(web) || web->has_current());
  if (p && result && web->other_in_charge)
    mirror_to_browsers();
  pthread_mutex_unlock(&lock);
  return result;
}

void displays::process_input()
{
  pthread_mutex_lock(&lock);
  if (local_display_count > 0)
  {
    display* local = local_displays[0];
    // Saved because reading the input may move last_input, which choose_primary() compares.
    const int64_t before = local->last_input;
    // Under remote control the monitor's input is read and dropped, and does not put it in
    // charge for when the lock ends.
    if (web->under_remote_control)
      local->hold_off_input(REMOTE_HOLD_OFF_US);
    local->process_input();
    if (web->under_remote_control)
      local->last_input = before;
  }
  web->process_input();
  pthread_mutex_unlock(&lock);
}

// The caller must hold the lock, as refresh() and drop_local_display() do. With both sides present
// the later input wins and a tie goes to the monitor. With only a monitor it is chosen, and with
// neither the present state stays.
void displays::choose_primary()
{
  web->select_connection();
  display* local = local_display_count > 0 ? local_displays[0] : nullptr;
  display* candidate;
  if (web->has_current())
    candidate = local && local->last_input >= web->last_input ? local : static_cast<display*>(web);
  else if (local)
    candidate = local;
  else
    return;
  display* old = primary();
  // Set before the early return, so it is also right when the primary stays the same.
  web->other_in_charge = candidate != static_cast<display*>(web);
  if (candidate == old)
    return;
  if (old)
    old->remove(this);
  candidate->add(this);
  // The new primary may hold an old background and another size, so the background is reset, a
  // redraw requested and the geometry matched to it.
  candidate->reset_background();
  request_redraw();
  set_geometry(0, 0, candidate->width, candidate->height);
  printf("Changed to new primary display with width %d and height %d\n", candidate->width,
         candidate->height);
  // A browser has taken over, so the monitor is told why it no longer shows the tree.
  if (local && local != candidate)
    show_other_display_notice(local);
  // The browsers are told by their control bars (web_watchers.cpp).
  candidate->beep_entry_accepted();
  // In microseconds, so 10 ms.
  candidate->hold_off_input(10000);
}

void displays::mirror_to_browsers()
{
  int64_t now = time_of_day_us();
  if (!web->has_current())
    return;
  // The loop may sleep meanwhile: it is woken for the next picture.
  if (now - last_mirror_us < MIRROR_PERIOD_US)
  {
    // With a period of 200000 and the last picture 50000 ago, the loop is woken within 150000.
    main_loop_wake_within(last_mirror_us + MIRROR_PERIOD_US - now);
    return;
  }
  // Set only for the span of mirror(). The lock held by refresh() keeps the monitor check from
  // changing the tree meanwhile.
  mirror_target = web;
  bool sent = web->mirror(this, width, height);
  mirror_target = nullptr;
  // A picture that was not sent leaves the time alone, so the next refresh() tries again without
  // waiting out the period.
  if (sent)
    last_mirror_us = now;
  main_loop_wake_within(MIRROR_PERIOD_US);
}

// Runs the monitor check about every two seconds, apart from the main loop, because setting a mode
// involves sleeps that would stall drawing.
void displays::run()
{
  for (;;)
  {
    // A monitor come or gone changes who is in charge: the main loop looks at once.
    const int before = local_display_count;
    check_local_display(this, panes);
    if (local_display_count != before)
      main_loop_wake_signal();
    sleep(2);
  }
}
