/*
 * Passes drawing up the window tree, each level adding its own offset until the coordinates suit
 * the root. Text measuring, event capture and display lookup take the same way up through the
 * parent pointer, and most calls do nothing or return a neutral value when there is no parent.
 * Painting is driven by two flags: needs_redraw asks a window to paint itself, and changed, set
 * along the chain of ancestors, leads the update pass to it.
 */
#include "toolkit/window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "toolkit/multiwindow.h"
#include "toolkit/text_font.h"

window::window(color background) : panel(10, 10, 10), background(background) {}

window::~window()
{
  // A window that was never added has no capture or parent entry to undo. Otherwise the release
  // must come while parent is still set, because it goes through it.
  if (!parent)
    return;
  release_events(this);
  // The parent's own destructor may be what deletes this window; its class's override is the one
  // called then, as for any virtual call during destruction.
  static_cast<multiwindow*>(parent)->forget_deleted_child(this);
  parent = nullptr;
}

// Without a parent there is nothing to draw on; text is measured with the
// process-wide font, which is what every output measures with.
void window::set_pixel(point p, color c)
{
  if (!contains(p))
  {
    printf("Error: in window::set_pixel: point (%d, %d) is outside the %d x %d window.\n", p.x, p.y,
           width, height);
    // abort() need not flush stdio buffers, so the message could be lost without this.
    fflush(stdout);
    abort();
  }
  if (parent)
    parent->set_pixel_clipped({p.x + x_offset, p.y + y_offset}, c);
}

color window::get_pixel(point p)
{
  return parent ? parent->get_pixel_clipped({p.x + x_offset, p.y + y_offset}) : 0;
}

void window::fill_rectangle(color c, point a, point b)
{
  // std::clamp needs its lower bound not above the upper one, so an empty window must leave before
  // width - 1 becomes negative.
  if (!parent || width <= 0 || height <= 0)
    return;
  // Both corners are inclusive: in a window 100 wide, x from -5 to 120 becomes 0 to 99. A parent
  // using this same method clamps again to its own size.
  a = {std::clamp(a.x, 0, width - 1), std::clamp(a.y, 0, height - 1)};
  b = {std::clamp(b.x, 0, width - 1), std::clamp(b.y, 0, height - 1)};
  parent->fill_rectangle(c, {a.x + x_offset, a.y + y_offset}, {b.x + x_offset, b.y + y_offset});
}

void window::draw_line_over(color c, color bg, float x0, float y0, float x1, float y1)
{
  float dx = x_offset, dy = y_offset;
  if (parent)
    parent->draw_line_over(c, bg, x0 + dx, y0 + dy, x1 + dx, y1 + dy);
}

void window::draw_line(color c, float x0, float y0, float x1, float y1)
{
  float dx = x_offset, dy = y_offset;
  if (parent)
    parent->draw_line(c, x0 + dx, y0 + dy, x1 + dx, y1 + dy);
}

void window::draw_line_vertical(point a, point b, color c)
{
  if (parent)
    parent->draw_line_vertical({a.x + x_offset, a.y + y_offset}, {b.x + x_offset, b.y + y_offset},
                               c);
}

void window::draw_line_horizontal(point a, point b, color c)
{
  if (parent)
    parent->draw_line_horizontal({a.x + x_offset, a.y + y_offset}, {b.x + x_offset, b.y + y_offset},
                                 c);
}

void window::draw_circle(color c, float cx, float cy, float r)
{
  if (parent)
    parent->draw_circle(c, cx + x_offset, cy + y_offset, r);
}

void window::draw_triangle(color c, float x0, float y0, float x1, float y1, float x2, float y2)
{
  float dx = x_offset, dy = y_offset;
  if (parent)
    parent->draw_triangle(c, x0 + dx, y0 + dy, x1 + dx, y1 + dy, x2 + dx, y2 + dy);
}

void window::draw_text(const char* text, color c, int x, int y, int flags)
{
  if (parent)
    parent->draw_text(text, c, x + x_offset, y + y_offset, flags);
}

void window::draw_multicolored_text(const char* text, const color colors[MAX_COLORS], int x, int y,
                                    int flags)
{
  if (parent)
    parent->draw_multicolored_text(text, colors, x + x_offset, y + y_offset, flags);
}

int window::text_width(const char* text)
{
  // The fallback lets a window be measured before it is added to a tree.
  return parent ? parent->text_width(text) : global_text_font.measure(text);
}

int window::text_height(const char* text)
{
  return parent ? parent->text_height(text) : global_text_font.get_size();
}

void window::set_font_size(int pixels)
{
  if (parent)
    parent->set_font_size(pixels);
  else
    global_text_font.set_size(pixels);
}

void window::draw_svg_data(const char* svg, int length, int x, int y, int w, int h)
{
  if (parent)
    parent->draw_svg_data(svg, length, x + x_offset, y + y_offset, w, h);
}

bool window::draw_svg_file(const char* file, int x, int y, int w, int h)
{
  return parent && parent->draw_svg_file(file, x + x_offset, y + y_offset, w, h);
}

bool window::svg_dimensions(const char* file, int* w, int* h)
{
  return parent && parent->svg_dimensions(file, w, h);
}

void window::mark_changed()
{
  changed = true;
  if (parent)
    parent->mark_changed();
}

// Unlike mark_changed, this makes the window itself paint again; the ancestors are only marked
// changed, so they are visited without repainting themselves.
void window::request_redraw()
{
  needs_redraw = true;
  if (parent)
    parent->mark_changed();
}

void window::draw()
{
  needs_redraw = false;
  changed = true;
}

void window::update()
{
  changed = false;
}

void window::draw_touch_hints() {}

bool window::handle_event(event*)
{
  return false;
}

void window::capture_events(window* w)
{
  // Null is replaced here, at the first level, so that ancestors receive the window that asked and
  // do not put themselves in its place. release_events does the same.
  if (parent)
    parent->capture_events(w ? w : this);
}

void window::release_events(window* w)
{
  if (parent)
    parent->release_events(w ? w : this);
}

void window::ignore_rest_of_touch()
{
  if (parent)
    parent->ignore_rest_of_touch();
}

display* window::get_display()
{
  if (!parent)
  {
    printf(
        "ERROR in window::get_display():  Trying to get the display of a window that has no "
        "parent.\n");
    fflush(stdout);
    abort();
  }
  return parent->get_display();
}

void window::tick() {}

void window::set_geometry(int x, int y, int w, int h)
{
  // Without this early return, storing the same place again would repaint the parent each time.
  if (x == x_offset && y == y_offset && w == width && h == height)
    return;
  x_offset = x;
  y_offset = y;
  width = w;
  height = h;
  needs_redraw = true;
  if (parent)
    parent->request_redraw();
}

point window::absolute_origin() const
{
  point o = {0, 0};
  // Adds up offsets to the root, whose own is included: a key at (20, 30) in a keypad at (100,
  // 50), under a root at (0, 0), gives (120, 80).
  for (const window* w = this; w; w = w->parent)
  {
    o.x += w->x_offset;
    o.y += w->y_offset;
  }
  return o;
}

bool window::hit(const event* e) const
{
  point o = absolute_origin();
  // In 64 bits: a browser may send any 32-bit position.
  int64_t rx = int64_t{e->position[0].x} - o.x, ry = int64_t{e->position[0].y} - o.y;
  // For a window 10 wide, rx from 1 to 9 counts as a hit; 0 and 10 do not.
  return rx > 0 && rx < width && ry > 0 && ry < height;
}

// Drawing comes before updating, so that whatever update() paints lies over the fresh background.
// The flags are cleared after each step, so a request top makes for itself during its own draw()
// does not last into the next frame.
void bring_window_tree_up_to_date(window* top)
{
  if (top->needs_redraw)
  {
    top->draw();
    top->needs_redraw = false;
    top->changed = true;
    top->update();
    top->changed = false;
  }
  else if (top->changed)
  {
    top->update();
    top->changed = false;
  }
}
