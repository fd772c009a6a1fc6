#include "web/web_display.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "toolkit/layout_plan.h"
#include "toolkit/svg.h"
#include "toolkit/text_font.h"
#include "toolkit/touch_hints.h"
#include "web/document_path.h"
#include "web/http_files.h"
#include "web/web_interface.h"
#include "web/web_protocol.h"
#include "web/ws_event.h"
#include "util/main_loop_wake.h"

namespace {

constexpr int64_t BEEP_SPACING_US = 300000;
// How long the touch areas stay up after a refused press; process_input() takes them down.
constexpr int64_t TOUCH_HINTS_US = 1000000;

}  // namespace

web_display::web_display(int panes) : remote_display(200, 100, panes), last_beep(time_of_day_us())
{
  server = new web_interface(web_server_port);
  the_web_interface = server;
  // A provisional size, replaced by the page's own in choose_current() once a browser is ready.
  set_geometry(0, 0, 100, 100);
}

web_display::~web_display()
{
  // The connection records go with the server, so the pointer into them is dropped first.
  current = nullptr;
  // Another display may have put its own server here since; that one is left in place.
  if (the_web_interface == server)
    the_web_interface = nullptr;
  delete server;
}

// ---- drawing ----

void web_display::select_layer(int layer)
{
  // Sends a layer change only when the layer differs from the last one sent. Callers must have
  // checked current, which is used here without a test.
  if (layer == current_layer)
    return;
  current->write_layer_command(WS_COMMAND_SET_CURRENT_LAYER, layer);
  current_layer = layer;
}

// Single pixels are neither sent nor read back: this does nothing, and get_pixel() answers 0
// whatever the page shows.
void web_display::set_pixel(point, color) {}

color web_display::get_pixel(point)
{
  return 0;
}

void web_display::fill_rectangle(color c, point a, point b)
{
  if (!current)
    return;
  // Corners are inclusive: on an 800 by 480 page, (0, 0) to (799, 479) or anything larger counts
  // as the whole page. The clear command carries its own layer number, so select_layer() is not
  // needed for it.
  if (a.x <= 0 && a.y <= 0 && b.x >= width - 1 && b.y >= height - 1)
  {
    // A cleared layer shows the page's black; the colour is not sent.
    current->write_layer_command(WS_COMMAND_CLEAR_LAYER, drawing_layer());
    return;
  }
  select_layer(drawing_layer());
  current->write_rectangle(rgb565_to_rgba(c), a.x, a.y, b.x, b.y);
}

void web_display::draw_line_over(color c, color, float x0, float y0, float x1, float y1)
{
  draw_line(c, x0, y0, x1, y1);
}

void web_display::draw_line(color c, float x0, float y0, float x1, float y1)
{
  if (!current)
    return;
  select_layer(drawing_layer());
  current->write_line(rgb565_to_rgba(c), 1.0f, x0, y0, x1, y1);
}

void web_display::draw_line_vertical(point a, point b, color c)
{
  draw_line(c, a.x, a.y, b.x, b.y);
}

void web_display::draw_line_horizontal(point a, point b, color c)
{
  draw_line(c, a.x, a.y, b.x, b.y);
}

void web_display::draw_circle(color c, float cx, float cy, float r)
{
  if (current)
    current->write_circle(rgb565_to_rgba(c), cx, cy, r);
}

void web_display::draw_triangle(color c, float x0, float y0, float x1, float y1, float x2, float y2)
{
  if (current)
    current->write_triangle(rgb565_to_rgba(c), x0, y0, x1, y1, x2, y2);
}

void web_display::draw_text(const char* text, color c, int x, int y, int flags)
{
  if (!current)
    return;
  select_layer(drawing_layer());
  current->write_text(text, rgb565_to_rgba(c), flags, x, y);
}

void web_display::draw_multicolored_text(const char* text, const color colors[MAX_COLORS], int x,
                                         int y, int flags)
{
  if (!current)
    return;
  select_layer(drawing_layer());
  uint32_t rgba[WS_MAX_COLORS];
  // Reads WS_MAX_COLORS entries whatever the text uses, so the caller's array must be at least
  // that long.
  for (int i = 0; i < WS_MAX_COLORS; i++)
    rgba[i] = rgb565_to_rgba(colors[i]);
  current->write_multicolored_text(text, rgba, flags, x, y);
}

int web_display::text_width(const char* text)
{
  if (!current)
    return 100;
  // Text is measured here with the server's font, without asking the browser. font_size is 0 from
  // a change of browser until the next set_font_size(), hence the minimum of 1. The font object is
  // shared, so its size is set before each measurement.
  global_text_font.set_size(font_size > 0 ? font_size : 1);
  return global_text_font.measure(text);
}

int web_display::text_height(const char*)
{
  if (!current)
    return 100;
  global_text_font.set_size(font_size > 0 ? font_size : 1);
  return global_text_font.get_size();
}

void web_display::set_font_size(int n)
{
  // A repeated size costs no command. choose_current() sets font_size to 0, so a new browser gets
  // its font even when the size is the same as before.
  if (n == font_size)
    return;
  if (current)
    current->write_font(n, WEB_FONT_FAMILY);
  font_size = n;
}

void web_display::draw_svg_data(const char* svg, int, int x, int y, int w, int h)
{
  if (!current)
    return;
  select_layer(drawing_layer());
  // The browser fetches the text by a path of its own; it is served from the caller's memory.
  const char* path = find_http_path(svg);
  if (!path)
  {
    // This text has no path yet, so it is registered under a name numbered by the files already
    // there: with 7 registered, dynamic_svg_7.svg. The length argument is ignored and strlen()
    // used, so the text must end in a null.
    char* made = new char[100];
    snprintf(made, 100, "dynamic_svg_%d.svg", http_file_count());
    add_http_file(made, svg, (int32_t)strlen(svg));
    path = made;
  }
  current->write_svg_from_web(x, y, w, h, path);
}

bool web_display::draw_svg_file(const char* file, int x, int y, int w, int h)
{
  if (!current)
    return true;
  // Browsers ask for documents under the documents prefix wherever this machine keeps them.
  const char* documents = web_interface::documents_directory;
  size_t n = strlen(documents);
  // With the directory /opt/Qev/Documents/, the file /opt/Qev/Documents/a.svg is sent as
  // DOCUMENTS_PREFIX followed by a.svg. A file outside the directory, or a directory equal to the
  // prefix, goes out unaltered.
  if (strncmp(file, documents, n) == 0 && strcmp(documents, DOCUMENTS_PREFIX) != 0)
  {
    std::string url = std::string(DOCUMENTS_PREFIX) + (file + n);
    current->write_svg_from_web(x, y, w, h, url.c_str());
  }
  else
    current->write_svg_from_web(x, y, w, h, file);
  return true;
}

bool web_display::svg_dimensions(const char* file, int* w, int* h)
{
  return global_svg_dimensions(file, w, h);
}

// refresh() calls this with background_depth raised, so the picture is built in the hidden
// background layer. Setting changed makes the same refresh() go on to update().
void web_display::draw()
{
  clear(background);
  layout->plan(0, 0, width, height, 0, 0, *children, aspect_width, aspect_height, keep_aspect);
  needs_redraw = false;
  changed = true;
}

// ---- beeps and background ----

void web_display::beep(int id)
{
  if (!current)
    return;
  int64_t now = time_of_day_us();
  // Beeps close together are one; but the answer to a touch (accepted or rejected) always follows
  // the touch beep, or a refusal would pass without a sound.
  bool answers_touch = id != BEEP_ID_TOUCH_RECOGNIZED && last_beep_id == BEEP_ID_TOUCH_RECOGNIZED;
  // A touch beep at 0 ms and a rejection at 100 ms both go out; a second rejection at 200 ms does
  // not, because the last beep is then the first rejection, only 100 ms old.
  if (now - last_beep <= BEEP_SPACING_US && !answers_touch)
    return;
  current->write_beep(id);
  last_beep = now;
  last_beep_id = id;
}

void web_display::offer_download(const char* path)
{
  if (current)
    current->write_download(path);
}

void web_display::beep_touch_recognized()
{
  beep(BEEP_ID_TOUCH_RECOGNIZED);
}

void web_display::beep_entry_accepted()
{
  beep(BEEP_ID_ENTRY_ACCEPTED);
}

void web_display::beep_entry_rejected()
{
  beep(BEEP_ID_ENTRY_REJECTED);
}

void web_display::begin_background()
{
  // A depth rather than a flag, so that nested begin and end pairs work: drawing returns to the
  // overlay only when the outermost pair ends.
  background_depth++;
}

void web_display::end_background()
{
  background_depth--;
}

void web_display::reset_background()
{
  background_depth = 0;
}

bool web_display::is_calibrating()
{
  return false;
}

bool web_display::caught_up()
{
  return current ? current->caught_up() : false;
}

void web_display::draw_graph_data(color c, int n, const float* pairs, float x_start, float x_step,
                                  float x_at_left, float x_at_right, float y_at_bottom,
                                  float y_at_top, float x_offset, float y_offset, float w, float h)
{
  if (!current)
    return;
  // Always the overlay, even when called between begin_background() and end_background().
  select_layer(WEB_LAYER_OVERLAY);
  current->write_graph_data(rgb565_to_rgba(c), n, pairs, x_start, x_step, x_at_left, x_at_right,
                            y_at_bottom, y_at_top, x_offset, y_offset, w, h);
}

void web_display::draw_waterfall(const waterfall_picture& w)
{
  if (!current)
    return;
  select_layer(WEB_LAYER_OVERLAY);
  // The waterfall record belongs to the connection, since it stands for what that one page has
  // kept; it is forgotten on a resize, a lost frame or a change of browser.
  send_waterfall(current, current->waterfalls, w);
}

void web_display::show_message_box(const char* text, int size, color fg, color bg)
{
  set_font_size(size);
  int u = text_width(text), v = text_height(text);
  if (!current)
    return;
  int cx = width / 2, cy = height / 2;
  const int margin = WEB_MESSAGE_BOX_MARGIN;
  float e = cx - u - margin, g = cy - v - margin, r = cx + u + margin, b = cy + v + margin;
  // Shown at once, so the watchers get it as a frame of its own (inside a frame, with it).
  bool own_frame = !watch_frame && begin_watch_frame();
  if (own_frame)
    begin_watch_overlay();
  select_layer(WEB_LAYER_OVERLAY);
  uint32_t f = rgb565_to_rgba(fg);
  current->write_rectangle(rgb565_to_rgba(bg), e, g, r, b);
  current->write_line(f, 1, e, g, r, g);
  current->write_line(f, 1, e, g, e, b);
  current->write_line(f, 1, r, b, e, b);
  current->write_line(f, 1, r, b, r, g);
  current->write_text(text, f, WEB_TEXT_CENTRED, cx, cy);
  show_overlay();
  if (own_frame)
    publish_watch_frame();
}

void web_display::show_overlay()
{
  current->write_layer_to_layer(WS_COMMAND_MOVE_LAYER_TO_LAYER, WEB_LAYER_OVERLAY,
                                WEB_LAYER_OVERLAY_SHOWN);
  current->waterfalls.frame_ended();
}

// ---- connections ----

bool web_display::another_browser_wants_the_display() const
{
  for (auto* e = server->connections.tail; e; e = e->prev_element())
  {
    web_socket_connection* c = e->item;
    if (c == current || !can_claim(c) || !c->may_control)
      continue;
    // Its claim may wait behind resizes and other events a watcher's page sends.
    for (int32_t i = c->event_read.load(std::memory_order_relaxed);
         i != c->event_write.load(std::memory_order_acquire); i = (i + 1) % WS_EVENT_SLOTS)
      if (claims_display(ws_event_type(c->events[i].data)))
        return true;
  }
  return false;
}

void web_display::make_current(web_socket_connection* c)
{
  current = c;
  // While the main thread waits for this browser to read, the others still get their bars,
  // and the wait ends as soon as one of them takes control: this one then watches instead of
  // getting the rest of its frame.
  c->stop_waiting = [this] {
    send_due_bars();
    return another_browser_wants_the_display();
  };
}

bool web_display::can_claim(const web_socket_connection* c)
{
  // The acquire loads pair with the release stores in web_interface::connection_closed(), which
  // marks a connection not ready and closing.
  return c->ready.load(std::memory_order_acquire) && !c->closing.load(std::memory_order_acquire);
}

void web_display::choose_current()
{
  if (server->remove_closed_connections(current))
    current = nullptr;

  if (!current)
  {
    // Nobody is in charge: the newest ready browser takes it, but only as far as no display
    // had input (the monitor, if there is one, comes first).
    // One that may not take control is drawn for all the same (so that the others watch
    // something), but its input goes nowhere.
    for (int pass = 0; pass < 2 && !current; pass++)
      for (auto* e = server->connections.tail; e && !current; e = e->prev_element())
        if (can_claim(e->item) && (pass == 1 || e->item->may_control))
        {
          make_current(e->item);
          last_input = 0;
        }
  }
  if (!current)
  {
    current_id = -1;
    return;
  }
  if (current->id == current_id)
    return;
  current_layer = -1;
  set_geometry(0, 0, current->width.load(std::memory_order_acquire),
               current->height.load(std::memory_order_acquire));
  needs_redraw = true;
  current->frame_lost = false;
  current->waterfalls.forget();
  current->graphs_at_charge = current->graphs_sent.load(std::memory_order_relaxed);
  current_id = current->id;
  font_size = 0;
}

void web_display::select_connection()
{
  choose_current();
  send_due_bars();
}

bool web_display::refresh()
{
  if (!current)
    return true;
  if (current->closing.load(std::memory_order_acquire))
    return true;
  if (!current->caught_up())
  {
    // The browser's acknowledgement wakes the loop; meanwhile its gestures and hints still
    // want a look every frame.
    main_loop_wake_within(overlay_frame_period_us > 0 ? overlay_frame_period_us
                                                      : WEB_LOOK_WHILE_BEHIND_US);
    return false;
  }
  // Part of the last frame was dropped when another browser asked for the display.
  if (current->frame_lost)
  {
    current->frame_lost = false;
    current->waterfalls.forget();
    needs_redraw = true;
  }
  int64_t now = time_of_day_us();
  if (!needs_redraw && !changed && now - last_frame_us < overlay_frame_period_us)
  {
    main_loop_wake_within(last_frame_us + overlay_frame_period_us - now);
    return false;
  }
  last_frame_us = now;
  main_loop_wake_within(overlay_frame_period_us > 0 ? overlay_frame_period_us
                                                    : WEB_UNLIMITED_FRAME_GAP_US);
  begin_watch_frame();
  if (needs_redraw)
  {
    current->write_layer_command(WS_COMMAND_SET_LAYER_VISIBILITY, WEB_SHOWN_LAYERS);
    begin_background();
    draw();
    end_background();
    needs_redraw = false;
    changed = true;
  }
  if (changed)
  {
    begin_background();
    update();
    end_background();
    changed = false;
    current->write_layer_to_layer(WS_COMMAND_COPY_LAYER_TO_LAYER, WEB_LAYER_BACKGROUND,
                                  WEB_LAYER_BACKGROUND_SHOWN);
  }
  begin_watch_overlay();
  draw_touch_hints();
  if (current)
    show_overlay();
  publish_watch_frame();
  return true;
}

// ---- input ----

void web_display::show_touch_areas_and_reject()
{
  show_touch_areas = true;
  show_touch_areas_start_us = time_of_day_us();
  beep_entry_rejected();
}

bool web_display::dispatch(event e, int type)
{
  // e is a copy, so the new type does not reach the gesture's stored touches.
  e.type = type;
  return handle_event(&e);
}

bool web_display::gesture_events::dispatch(event e, int type)
{
  return owner->dispatch(e, type);
}

void web_display::gesture_events::reject()
{
  owner->show_touch_areas_and_reject();
}

namespace {

bool is_mouse_button(int32_t b)
{
  // Bounds the shift in 1 << button, since the number comes from the browser.
  return b >= 0 && b <= 2;
}

event touch_record(const ws_event& w, int type)
{
  event e{};
  e.type = type;
  // The browser's count is limited to the range 0 to EVENT_MAX_POSITIONS: -1 becomes 0, and one
  // too many becomes the maximum.
  e.touch_count = w.touch_count < 0                     ? 0
                  : w.touch_count < EVENT_MAX_POSITIONS ? w.touch_count
                                                        : EVENT_MAX_POSITIONS;
  for (int i = 0; i < w.touches_kept; i++)
    e.position[i] = {w.touches[i].x, w.touches[i].y};
  // Stamped on arrival with the server's clock, the same one gesture.tick() is given, so hold
  // times compare like with like.
  e.time_us = time_of_day_us();
  return e;
}

event mouse_record(const ws_event& w, int type, uint8_t buttons)
{
  event e{};
  e.type = type;
  e.is_mouse = true;
  e.position[0] = {w.x, w.y};
  e.buttons = buttons;
  return e;
}

}  // namespace

void web_display::take_event(const ws_event& w)
{
  event e{};
  switch (w.type)
  {
    case WS_EVENT_BUTTON_DOWN:
      if (is_mouse_button(w.button))
        buttons |= 1 << w.button;
      e = mouse_record(w, EVENT_PRESS, buttons);
      break;
    case WS_EVENT_BUTTON_UP:
      // The release carries the buttons held before it.
      e = mouse_record(w, EVENT_RELEASE, buttons);
      if (is_mouse_button(w.button))
        buttons &= ~(1 << w.button);
      break;
    case WS_EVENT_MOUSE_MOVE:
      if (!buttons)
        return;
      e = mouse_record(w, EVENT_DRAG, buttons);
      break;
    case WS_EVENT_WHEEL:
      e = mouse_record(w, EVENT_WHEEL, buttons);
      e.buttons = 0;
      e.value = w.step;
      break;
    case WS_EVENT_TOUCHSTART:
      gesture.start(touch_record(w, EVENT_PRESS), time_of_day_us(), gesture_target);
      return;
    case WS_EVENT_TOUCHEND:
    case WS_EVENT_TOUCHCANCEL:
      gesture.end(w.touch_count, time_of_day_us(), gesture_target);
      return;
    case WS_EVENT_TOUCHMOVE:
      gesture.move(touch_record(w, EVENT_DRAG));
      return;
    case WS_EVENT_RESIZE:
      // A size out of range closes the connection; it never becomes the display's.
      if (w.complete && ws_size_allowed(w.width, w.height))
      {
        set_geometry(0, 0, w.width, w.height);
        // A resized page may have dropped what it kept.
        current->waterfalls.forget();
      }
      return;
    default:
      if (current->event_reports.allow())
        printf("got an unhandled packet type %d (0x%08x)\n", w.type, w.type);
      return;
  }
  if (!handle_event(&e) && e.type == EVENT_PRESS)
    show_touch_areas_and_reject();
}

void web_display::process_input()
{
  // Browsers that watch (all but the current one, and that one too while another output is in
  // charge): only a press, a touch or "Take control" is used, to take charge. A page load, a
  // reload, a resize or a turn of the screen sends none of them.
  // Under remote control every browser watches, the current one too.
  bool watching_too = other_in_charge || under_remote_control || (current && !current->may_control);
  for (auto* el = server->connections.tail; el; el = el->prev_element())
  {
    web_socket_connection* c = el->item;
    if ((c == current && !watching_too) || !can_claim(c))
      continue;
    for (int taken = 0; taken < WEB_EVENTS_PER_PASS && c->event_pending(); taken++)
    {
      const unsigned char* m = c->peek_event();
      int32_t type = ws_event_type(m);
      if (type == WS_EVENT_RESIZE && c == current)
        take_event(decode_ws_event(m, ws_event_length(m)));
      c->next_event_done();
      if (watcher_event(c, type))
        break;
    }
  }
  for (int taken = 0; taken < WEB_EVENTS_PER_PASS && current && !watching_too; taken++)
  {
    gesture.tick(time_of_day_us(), gesture_target);

    if (!current->event_pending())
      break;
    const unsigned char* m = current->peek_event();
    ws_event w = decode_ws_event(m, ws_event_length(m));
    // A new size is no act of the user's (the monitor keeps charge over it).
    if (w.type != WS_EVENT_RESIZE)
      last_input = time_of_day_us();
    if (buttons == 0)
      ignore_touch = false;
    else if (ignore_touch)
    {
      // Mouse input waits for the buttons to come up; only they are followed meanwhile.
      if (w.type == WS_EVENT_BUTTON_DOWN && is_mouse_button(w.button))
        buttons |= 1 << w.button;
      else if (w.type == WS_EVENT_BUTTON_UP && is_mouse_button(w.button))
        buttons &= ~(1 << w.button);
      current->next_event_done();
      continue;
    }
    take_event(w);
    current->next_event_done();
  }
  if (show_touch_areas && time_of_day_us() - show_touch_areas_start_us > TOUCH_HINTS_US)
    show_touch_areas = false;
}
