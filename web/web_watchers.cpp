// The browsers that watch the display in charge: its frames shared out to them, the control bar
// that tells each who is in charge, and taking charge on purpose.
#include "toolkit/multiwindow.h"
#include "util/main_loop_wake.h"
#include "web/web_display.h"
#include "web/web_frame.h"
#include "web/ws_event.h"

namespace {

// Every window of the tree is drawn anew.
void mark_for_redraw(window* w)
{
  w->needs_redraw = true;
  w->changed = true;
  if (auto* m = dynamic_cast<multiwindow*>(w))
    for (auto* e = m->children->head; e; e = e->next_element())
      mark_for_redraw(e->item);
}

bool watches(const web_socket_connection* c, const web_socket_connection* current)
{
  return c != current && c->ready.load(std::memory_order_acquire) &&
         !c->closing.load(std::memory_order_acquire);
}

const char* bar_text(int32_t state)
{
  switch (state)
  {
    case WS_BAR_WATCHING_BROWSER:
      return "Another browser is in charge.";
    case WS_BAR_WATCHING_MONITOR:
      return "The instrument's monitor is in charge.";
    case WS_BAR_REMOTE_CONTROL:
      return "Under remote control";
    case WS_BAR_LOG_IN:
      return "Watching. Log in to take control.";
    default:
      return "";
  }
}

}  // namespace

bool web_display::begin_watch_frame()
{
  if (!current || watch_frame)
    return watch_frame;
  bool anyone = false;
  for (auto* e = server->connections.tail; e && !anyone; e = e->prev_element())
    anyone = watches(e->item, current);
  if (!anyone)
    return false;
  watch_frame = new web_frame;
  watch_frame->whole = needs_redraw;
  current->recorder = watch_frame;
  // A watcher may have skipped the frames that chose the layer and the font: each part of a
  // frame chooses them anew (circles and triangles go to the layer chosen last).
  current_layer = -1;
  watch_frame->background_changes = needs_redraw || changed;
  if (watch_frame->background_changes)
  {
    select_layer(WEB_LAYER_BACKGROUND);
    if (font_size > 0)
      current->write_font(font_size, WEB_FONT_FAMILY);
  }
  return true;
}

void web_display::begin_watch_overlay()
{
  if (!watch_frame || !current)
    return;
  watch_frame->begin_overlay();
  current_layer = -1;
  select_layer(WEB_LAYER_OVERLAY);
  if (font_size > 0)
    current->write_font(font_size, WEB_FONT_FAMILY);
}

void web_display::publish_watch_frame()
{
  web_frame* f = watch_frame;
  if (!f)
    return;
  watch_frame = nullptr;
  if (current)
    current->recorder = nullptr;
  bool whole_wanted = false;
  for (auto* e = server->connections.tail; e; e = e->prev_element())
  {
    web_socket_connection* c = e->item;
    if (!current || !watches(c, current))
      continue;
    if (c->watch_needs_whole)
    {
      if (f->whole && c->write_watch_frame(f, true))
        c->watch_needs_whole = false;
      else
        whole_wanted = true;
    }
    else if (c->watcher_idle())
      c->write_watch_frame(f, true);
    // Behind: the frame's curves are skipped, the background's changes are not; what cannot be
    // caught up on that way (a ring without room, a waterfall's rows) waits for a whole frame.
    else if (f->has_waterfall || (f->has_background_changes() && !c->write_watch_frame(f, false)))
    {
      c->watch_needs_whole = true;
      whole_wanted = true;
    }
  }
  f->release();
  int64_t now = time_of_day_us();
  if (whole_wanted && current && now - last_whole_frame_request_us > WHOLE_FRAME_SPACING_US)
  {
    last_whole_frame_request_us = now;
    needs_redraw = true;
    current->waterfalls.forget();
  }
}

int32_t web_display::bar_state_for(const web_socket_connection* c) const
{
  if (under_remote_control)
    return WS_BAR_REMOTE_CONTROL;
  if (!c->may_control)
    return WS_BAR_LOG_IN;
  if (other_in_charge)
    return WS_BAR_WATCHING_MONITOR;
  return c == current ? WS_BAR_IN_CHARGE : WS_BAR_WATCHING_BROWSER;
}

void web_display::send_due_bars()
{
  for (auto* e = server->connections.tail; e; e = e->prev_element())
  {
    web_socket_connection* c = e->item;
    if (!c->ready.load(std::memory_order_acquire) || c->closing.load(std::memory_order_acquire))
      continue;
    int32_t state = bar_state_for(c);
    // The picture a watcher is shown has the size of the display in charge.
    int32_t w = width, h = height;
    if (state == WS_BAR_IN_CHARGE)
      w = h = 0;
    else if (other_in_charge)
    {
      w = picture_width;
      h = picture_height;
    }
    if (state == c->bar_state && w == c->bar_width && h == c->bar_height)
      continue;
    // Never waited for: a browser that reads slowly gets it on a later pass.
    if (c->free_command_slots() < 1)
    {
      main_loop_wake_within(WEB_LOOK_WHILE_BEHIND_US);  // the server thread makes room meanwhile
      continue;
    }
    c->write_control_bar(state, w, h, bar_text(state));
    c->bar_state = state;
    c->bar_width = w;
    c->bar_height = h;
    // It watches from here on and takes up from a whole frame.
    if (state != WS_BAR_IN_CHARGE)
      c->watch_needs_whole = true;
  }
}

bool web_display::watcher_event(web_socket_connection* c, int32_t type)
{
  if (!claims_display(type) || !c->may_control || under_remote_control)
    return false;
  claim(c);
  return true;
}

void web_display::claim(web_socket_connection* c)
{
  last_input = time_of_day_us();
  if (c == current)
    return;
  set_geometry(0, 0, c->width.load(std::memory_order_acquire),
               c->height.load(std::memory_order_acquire));
  make_current(c);
  // Buttons and gestures belong to the browser they happened in.
  buttons = 0;
  ignore_touch = false;
  gesture.state = MOTION_STATE_NONE;
}

bool web_display::mirror(window* tree, int w, int h)
{
  if (!current || current->closing.load(std::memory_order_acquire) || !current->caught_up())
    return false;
  int own_width = width, own_height = height;
  set_geometry(0, 0, w, h);
  picture_width = w;
  picture_height = h;
  // A whole picture each time: the monitor's updates have used the tree's change marks.
  current_layer = -1;
  font_size = 0;
  needs_redraw = true;
  current->waterfalls.forget();
  begin_watch_frame();
  current->write_layer_command(WS_COMMAND_SET_LAYER_VISIBILITY, WEB_SHOWN_LAYERS);
  begin_background();
  tree->draw();
  if (auto* m = dynamic_cast<multiwindow*>(tree))
    for (auto* e = m->children->head; e; e = e->next_element())
      mark_for_redraw(e->item);
  tree->update();
  end_background();
  needs_redraw = false;
  changed = false;
  current->write_layer_to_layer(WS_COMMAND_COPY_LAYER_TO_LAYER, WEB_LAYER_BACKGROUND,
                                WEB_LAYER_BACKGROUND_SHOWN);
  begin_watch_overlay();
  tree->draw_touch_hints();
  show_overlay();
  publish_watch_frame();
  // The browser's own frames choose their layer and font anew.
  set_geometry(0, 0, own_width, own_height);
  current_layer = -1;
  font_size = 0;
  return true;
}
