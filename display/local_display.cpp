/*
 * Keeps the picture in a background image in memory and shows copies of it through three
 * page-flipped buffers. refresh() lets the windows draw into that image, copies it into back, adds
 * touch hints and the pointer on top, and flips. process_input() drains the input queue through
 * take_event(), which feeds a running calibration, corrects touch positions and passes events on
 * to the windows. Both share the calibration and pointer fields without a lock, so they have to
 * run on the same thread. The functions at the end turn curves of minimum and maximum pairs into
 * vertical pixel runs.
 */
#include "display/local_display.h"

#include "input/beep_hook.h"
#include "input/touchscreen_calibration.h"
#include "platform/drm_card.h"
#include "toolkit/layout_plan.h"
#include "toolkit/text_font.h"
#include "toolkit/touch_hints.h"

#include <libdrm/drm.h>
#include <libdrm/drm_mode.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

local_display::local_display(int width, int height, local_display_panel* shown,
                             local_display_panel* back, local_display_panel* spare, uint32_t crtc,
                             int fd, int panes)
    : display(width, height, panes),
      shown(shown),
      back(back),
      spare(spare),
      row_pitch(shown->row_pitch),
      crtc(crtc),
      fd(fd)
{
  // The image takes the row pitch of the shown buffer, not just its width, because refresh()
  // copies it into back as one block; the three panels must therefore share one pitch. The panel's
  // own pixels are replaced by zeroed ones of that size: a pitch of 1984 at a width of 1920 needs
  // 64 more pixels per row.
  background_image = new backing_panel(width, height);
  background_image->row_pitch = row_pitch;
  delete[] background_image->pixels;
  background_image->pixels = new color[(size_t)row_pitch * height]();
  last_input = time_of_day_us();
}

local_display::~local_display()
{
  // The input handler was built with a pointer to this display, so it goes while the display is
  // still whole.
  delete input;
  input = nullptr;
  // A running calibration goes first, while it can still release its capture on us.
  delete calibration;
  calibration = nullptr;
  delete background_image;
}

// ---- drawing: into the background image while the depth is above 0, else into back ----

void local_display::set_pixel(point p, color c)
{
  target()->set_pixel(p, c);
}
color local_display::get_pixel(point p)
{
  return target()->get_pixel(p);
}
void local_display::fill_rectangle(color c, point a, point b)
{
  target()->fill_rectangle(c, a, b);
}
void local_display::draw_line_over(color c, color bg, float x0, float y0, float x1, float y1)
{
  target()->draw_line_over(c, bg, x0, y0, x1, y1);
}
void local_display::draw_line(color c, float x0, float y0, float x1, float y1)
{
  target()->draw_line(c, x0, y0, x1, y1);
}
void local_display::draw_line_vertical(point a, point b, color c)
{
  target()->draw_line_vertical(a, b, c);
}
void local_display::draw_line_horizontal(point a, point b, color c)
{
  target()->draw_line_horizontal(a, b, c);
}
void local_display::draw_circle(color c, float cx, float cy, float r)
{
  target()->draw_circle(c, cx, cy, r);
}
void local_display::draw_triangle(color c, float x0, float y0, float x1, float y1, float x2,
                                  float y2)
{
  target()->draw_triangle(c, x0, y0, x1, y1, x2, y2);
}
void local_display::draw_text(const char* text, color c, int x, int y, int flags)
{
  target()->draw_text(text, c, x, y, flags);
}
void local_display::draw_multicolored_text(const char* text, const color colors[MAX_COLORS], int x,
                                           int y, int flags)
{
  target()->draw_multicolored_text(text, colors, x, y, flags);
}
// Measuring uses the one global font, so set_font_size() has to come before measuring as well as
// before drawing.
int local_display::text_width(const char* text)
{
  return global_text_font.measure(text);
}
// The height is the font size, whatever the text holds.
int local_display::text_height(const char*)
{
  return global_text_font.get_size();
}
// The size stays in force for all later text on this display, not just for the caller's own.
void local_display::set_font_size(int pixels)
{
  global_text_font.set_size(pixels);
}
void local_display::draw_svg_data(const char* svg, int length, int x, int y, int w, int h)
{
  target()->draw_svg_data(svg, length, x, y, w, h);
}
bool local_display::draw_svg_file(const char* file, int x, int y, int w, int h)
{
  return target()->draw_svg_file(file, x, y, w, h);
}
bool local_display::svg_dimensions(const char* file, int* w, int* h)
{
  return target()->svg_dimensions(file, w, h);
}

// The layout gets the whole display area. needs_redraw is cleared here and changed is left set for
// the update() that refresh() runs next.
void local_display::draw()
{
  clear(background);
  layout->plan(0, 0, width, height, 0, 0, *children, aspect_width, aspect_height, keep_aspect);
  needs_redraw = false;
  changed = true;
}

// ---- beeps and background ----

void local_display::beep_touch_recognized()
{
  play_beep(LOCAL_BEEP_TOUCH_RECOGNIZED);
}
void local_display::beep_entry_accepted()
{
  play_beep(LOCAL_BEEP_ENTRY_ACCEPTED);
}
void local_display::beep_entry_rejected()
{
  play_beep(LOCAL_BEEP_ENTRY_REJECTED);
}
// Calls nest: after two begins it takes two ends before drawing goes to back again.
void local_display::begin_background()
{
  background_depth++;
}
void local_display::end_background()
{
  background_depth--;
}
// Drops whatever nesting is left, for when a matching end was not reached.
void local_display::reset_background()
{
  background_depth = 0;
}

bool local_display::is_calibrating()
{
  return calibrating;
}

// ---- frames ----

void local_display::forget_finished_calibration()
{
  // Only the pointer is cleared; nothing is deleted here. This has to follow the calls that may
  // end a calibration, since the destructor would otherwise delete a stale pointer.
  if (!calibrating)
    calibration = nullptr;
}

// Windows draw only when something is marked: needs_redraw lays out and draws everything, changed
// alone runs update(), and with neither the image stays as it was. The copy and the flip happen on
// every call.
bool local_display::refresh()
{
  begin_background();
  if (calibrating && calibration)
  {
    // While calibrating, only the calibration window draws, and changed is cleared without running
    // update().
    if (needs_redraw)
      calibration->draw();
    needs_redraw = false;
    changed = false;
  }
  else if (needs_redraw)
  {
    // A new size or pitch needs a new image before anything is drawn, or the block copy below
    // would shear the rows or run past the end.
    if (background_image->width != width || background_image->height != height ||
        background_image->row_pitch != row_pitch)
    {
      delete background_image;
      background_image = new backing_panel(width, height);
      background_image->row_pitch = row_pitch;
      delete[] background_image->pixels;
      background_image->pixels = new color[(size_t)row_pitch * height]();
    }
    background_image->clear(background);
    draw();
    changed = true;
    update();
    changed = false;
  }
  else if (changed)
  {
    update();
    changed = false;
  }
  // Copied even when nothing changed: back still holds an older frame with its own hints and
  // pointer, and this wipes them.
  memcpy(back->pixels, background_image->pixels,
         sizeof(color) * (size_t)height * (size_t)row_pitch);
  // With no outer begin_background() open, target() is back again from here, so the hints stay out
  // of the background image.
  end_background();
  if (calibrating && calibration)
  {
    calibration->draw_touch_hints();
    forget_finished_calibration();
  }
  else
  {
    draw_touch_hints();
    draw_pointer(back);
  }
  // A frame refused while the last flip is pending is not on the screen yet; whoever must see
  // it shown (the notice of another display in charge) tries again.
  return flip();
}

// On success the panels rotate: with A, B, C as shown, back and spare, one flip gives B, C, A. The
// old shown buffer may be scanned out until the flip takes effect, so it becomes spare and is not
// the next one drawn into.
bool local_display::flip()
{
  drm_wait_vblank vblank{};
  vblank.request.type = _DRM_VBLANK_RELATIVE;
  vblank.request.sequence = 0;
  drm_card_ioctl(fd, DRM_IOCTL_WAIT_VBLANK, &vblank);
  drm_mode_crtc_page_flip flip{};
  flip.crtc_id = crtc;
  flip.fb_id = back->fb_id;
  int result = drm_card_ioctl(fd, DRM_IOCTL_MODE_PAGE_FLIP, &flip);
  if (result == 0)
  {
    local_display_panel* old_shown = shown;
    shown = back;
    back = spare;
    spare = old_shown;
    return true;
  }
  // errno is saved before printf() can change it. EBUSY leaves the panels as they are, for another
  // try. Other errors are printed and return true, so a caller that repeats on false does not
  // repeat for them; the panels do not rotate then either.
  int e = errno;
  if (e == EBUSY)
    return false;
  printf("ERROR: FLIP ioctl returns %d:  errno=%d (%s)\n", result, e, strerror(e));
  return true;
}

// The arrow's tip is the pointer position, and the last two strokes thicken its shaft. The panel
// is a parameter because take_event() draws on shown and refresh() on back.
void local_display::draw_pointer(panel* p)
{
  if (!pointer_shown)
    return;
  float x = (float)pointer_x, y = (float)pointer_y;
  p->draw_line(0xFFFF, x, y, x + 11, y + 11);
  p->draw_line(0xFFFF, x, y, x + 6, y + 2);
  p->draw_line(0xFFFF, x, y, x + 2, y + 6);
  p->draw_line(0xFFFF, x + 1, y, x + 12, y + 11);
  p->draw_line(0xFFFF, x, y + 1, x + 11, y + 12);
}

// Drawn straight into the visible buffer, so it appears without a flip and is gone after the next
// one. The margins count the full text size on each side: on 1920 x 1080, text of 300 x 40 gets a
// box from 600 to 1320 across and from 440 to 640 down.
void local_display::show_message_box(const char* text, int size, color fg, color bg)
{
  set_font_size(size);
  int u = text_width(text), v = text_height(text);
  int w = width, h2 = height / 2;
  int left = w / 2 - u - 60, top = h2 - v - 60, right = w / 2 + u + 60, bottom = h2 + v + 60;
  shown->fill_rectangle(bg, {left, top}, {right, bottom});
  shown->draw_line_horizontal({left, top}, {right, top}, fg);
  shown->draw_line_horizontal({left, bottom}, {right, bottom}, fg);
  shown->draw_line_vertical({left, top}, {left, bottom}, fg);
  shown->draw_line_vertical({right, top}, {right, bottom}, fg);
  shown->draw_text(text, fg, w / 2, h2, DRAW_TEXT_X_CENTER | DRAW_TEXT_Y_CENTER);
}

// ---- input ----

void local_display::start_calibration()
{
  calibrating = true;
  // The window is kept here for direct calls and also added as a child of the display.
  calibration = new touchscreen_calibration(this);
  add(calibration);
}

// The order of the tests matters: keys, a running calibration, the start of one, correction of the
// position, and only then the windows. The event is a copy, so correcting it changes nothing for
// the caller.
void local_display::take_event(event e)
{
  last_input = time_of_day_us();
  if (e.type == EVENT_KEY_DOWN)
  {
    if (e.key_code == 1)
    {
      printf("ESC key pressed, exiting.\n");
      fflush(stdout);
      exit(0);
    }
    printf("Key press:  keycode %d, ascii %d ('%c')\n", e.key_code, e.key_char, e.key_char);
    handle_event(&e);
    return;
  }
  if (!e.is_mouse)
  {
    // The calibration gets the position as the device reported it, since offsets and gains are
    // applied further down.
    if (e.type == EVENT_PRESS && calibrating && calibration)
    {
      if (!calibration->handle_event(&e))
        beep_entry_rejected();
      forget_finished_calibration();
      return;
    }
    // Without a calibration a press cannot be placed, so it starts one instead of reaching the
    // windows. Six or more fingers start it again on a calibrated screen.
    if (e.type == EVENT_PRESS && (!calibrated || e.touch_count >= 6))
    {
      if (!calibrating)
        start_calibration();
      return;
    }
    pointer_shown = false;
    if (calibrated && (e.type == EVENT_PRESS || e.type == EVENT_HOLD || e.type == EVENT_DRAG ||
                       e.type == EVENT_RELEASE))
    {
      // The count may exceed the positions stored, or be zero; position 0 is corrected in either
      // case. With an offset of 12 and a gain of 1.5, a reading of 100 becomes 162.
      int n = e.touch_count < EVENT_MAX_POSITIONS ? e.touch_count : EVENT_MAX_POSITIONS;
      if (n < 1)
        n = 1;
      for (int i = 0; i < n; i++)
      {
        e.position[i].x = (int32_t)(offset_x + (float)e.position[i].x * gain_x);
        e.position[i].y = (int32_t)(offset_y + (float)e.position[i].y * gain_y);
      }
    }
  }
  else
  {
    pointer_time = time_of_day_us();
    pointer_shown = true;
    pointer_x = e.position[0].x;
    pointer_y = e.position[0].y;
    // Drawn on the visible buffer at once, so the pointer follows without waiting for the next
    // refresh().
    draw_pointer(shown);
    if (e.type == EVENT_MOTION)
      return;
  }
  // Swallows the rest of a gesture up to and including its release, which ends this state.
  if (ignore_touch)
  {
    if (e.type == EVENT_RELEASE)
      ignore_touch = false;
    return;
  }
  bool taken = handle_event(&e);
  forget_finished_calibration();
  // A press that nobody took gets the rejecting beep and shows the touch areas, which
  // process_input() hides again after a second.
  if (!taken && e.type == EVENT_PRESS)
  {
    show_touch_areas = true;
    show_touch_areas_start_us = time_of_day_us();
    beep_entry_rejected();
  }
}

void local_display::process_input()
{
  if (!input)
    input = new input_event_handler(width, height, this);
  // All waiting events are taken before the timers are checked, so a pointer moved in this round
  // stays visible.
  for (;;)
  {
    event e = input->next_event();
    if (e.type == EVENT_NONE)
      break;
    take_event(e);
  }
  int64_t now = time_of_day_us();
  if (pointer_shown && now - pointer_time > POINTER_HIDE_US)
    pointer_shown = false;
  if (show_touch_areas && now - show_touch_areas_start_us > TOUCH_AREAS_US)
    show_touch_areas = false;
}

// ---- graph curves ----

void local_display::draw_graph_data(color c, int n, const float* pairs, float x_start, float x_step,
                                    float x_at_left, float x_at_right, float y_at_bottom,
                                    float y_at_top, float x_offset, float y_offset, float w,
                                    float h)
{
  draw_graph_pixels(target(), c, n, pairs, x_start, x_step, x_at_left, x_at_right, y_at_bottom,
                    y_at_top, x_offset, y_offset, w, h);
}

void local_display::draw_waterfall(const waterfall_picture& w)
{
  paint_waterfall(target(), w);
}

namespace {

// The smallest minimum and largest maximum so far. NaN is skipped, and each side has its own flag
// because a pair may hold only one usable value.
struct gathered
{
  float lo = 0, hi = 0;
  bool any_lo = false, any_hi = false;

  void take(float mn, float mx)
  {
    if (!std::isnan(mn) && (!any_lo || mn < lo))
    {
      lo = mn;
      any_lo = true;
    }
    if (!std::isnan(mx) && (!any_hi || mx > hi))
    {
      hi = mx;
      any_hi = true;
    }
  }
};

// Adds the curve at x, on the straight line between the neighbouring pairs. With x_start 10 and
// x_step 2, x = 13 gives p = 1.5, halfway between pairs 1 and 2. Outside the pairs nothing is
// added.
void interpolate(gathered& g, const float* pairs, int n, float x_start, float x_step, float x)
{
  float p = (x - x_start) / x_step;
  float a = std::floor(p), b = std::ceil(p);
  if (!(b < (float)n) || a < 0)
    return;
  int ia = (int)a, ib = (int)b;
  float f = p - a;
  float mn = pairs[2 * ia] + (pairs[2 * ib] - pairs[2 * ia]) * f;
  float mx = pairs[2 * ia + 1] + (pairs[2 * ib + 1] - pairs[2 * ia + 1]) * f;
  g.take(mn, mx);
}

// Truncated toward zero; values far off the plot stay far off instead of overflowing.
int row_of(float v)
{
  // The negated comparison catches NaN too, whose cast to int is undefined.
  if (!(v > -1e9f))
    return -1000000000;
  if (v > 1e9f)
    return 1000000000;
  return (int)v;
}

}  // namespace

void draw_graph_pixels(panel* p, color c, int n, const float* pairs, float x_start, float x_step,
                       float x_at_left, float x_at_right, float y_at_bottom, float y_at_top,
                       float x_offset, float y_offset, float w, float h)
{
  // The negated comparisons refuse NaN as well. Equal y limits or a zero x_step would divide by
  // zero below.
  if (n <= 0 || !(w > 0) || !(h > 0) || !(x_step > 0) || y_at_bottom == y_at_top)
    return;
  float last_x = x_start + (float)(n - 1) * x_step;
  int top = (int)std::floor(y_offset);
  int bottom = (int)std::ceil(y_offset + h);
  float column_span = (x_at_right - x_at_left) / w;
  int end = (int)std::ceil(x_offset + w);
  for (int i = (int)std::floor(x_offset); i < end; i++)
  {
    float x_lo = ((float)i - x_offset) * (x_at_right - x_at_left) / w + x_at_left;
    float x_hi = x_lo + column_span;
    if (x_start > x_hi)
      continue;
    if (last_x < x_lo)
      break;
    // The curve is taken at both edges of the column, so neighbouring columns join up even where
    // samples lie further apart than pixels.
    gathered g;
    interpolate(g, pairs, n, x_start, x_step, x_lo);
    interpolate(g, pairs, n, x_start, x_step, x_hi);
    // Samples inside the column. With 0 to 50 across 100 pixels, column 10 covers 5 to 5.5;
    // samples every 0.25 from 0 give k from 20 to 22.
    int k0 = (int)std::ceil((x_lo - x_start) / x_step);
    int k1 = (int)std::floor((x_hi - x_start) / x_step);
    if (k0 < 0)
      k0 = 0;
    if (k1 > n - 1)
      k1 = n - 1;
    for (int k = k0; k <= k1; k++)
      g.take(pairs[2 * k], pairs[2 * k + 1]);
    // A column without a usable minimum or maximum stays empty, which leaves a gap in the curve.
    if (!g.any_lo || !g.any_hi)
      continue;
    // With 0 at the bottom, 10 at the top and h = 100, the scale is -10: a minimum of 2 lands 80
    // rows below top and a maximum of 5 lands 50 below, so row_min is the lower end on the screen.
    float scale = h / (y_at_bottom - y_at_top);
    int row_min = row_of((g.lo - y_at_top) * scale + (float)top);
    int row_max = row_of((g.hi - y_at_top) * scale + (float)top);
    if (row_min >= top && row_max <= bottom)
      p->draw_line_vertical({i, std::min(row_min, bottom)}, {i, std::max(row_max, top)}, c);
  }
}
