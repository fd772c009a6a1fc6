/*
 * Passes each drawing call to the parent panel after adding this subpanel's offset, so callers use
 * coordinates relative to its corner. No pixels, font or font size are kept here: reads,
 * measurements and size changes go to the parent as well. Only set_pixel checks a position against
 * the subpanel's own bounds; the other calls can reach past its edges.
 */
#include "toolkit/subpanel.h"

#include <cstdio>
#include <cstdlib>

// The parent pointer is followed by every method below, so the parent must stay alive as long as
// this object is used.
subpanel::subpanel(panel* parent, int32_t x_offset, int32_t y_offset, int32_t width, int32_t height)
    : panel(width, height, 0), parent(parent), x_offset(x_offset), y_offset(y_offset)
{}

void subpanel::set_pixel(point p, color c)
{
  // The check works on local coordinates, so it has to come before the offset is added.
  if (!contains(p))
  {
    printf("Error: in subpanel::set_pixel: point (%d, %d) is outside the %d x %d subpanel.\n", p.x,
           p.y, width, height);
    // abort() need not write out buffered output, so without this flush the message could be lost.
    fflush(stdout);
    abort();
  }
  // With offset (30, 40), local point (5, 6) lands on (35, 46). A point inside the subpanel can
  // still miss the parent, hence the clipped call.
  parent->set_pixel_clipped({p.x + x_offset, p.y + y_offset}, c);
}

color subpanel::get_pixel(point p)
{
  return parent->get_pixel_clipped({p.x + x_offset, p.y + y_offset});
}

// Not clamped to the subpanel: only the parent clamps to its own size.
void subpanel::fill_rectangle(color c, point a, point b)
{
  parent->fill_rectangle(c, {a.x + x_offset, a.y + y_offset}, {b.x + x_offset, b.y + y_offset});
}

void subpanel::draw_line_over(color c, color background, float x0, float y0, float x1, float y1)
{
  float dx = x_offset, dy = y_offset;
  parent->draw_line_over(c, background, x0 + dx, y0 + dy, x1 + dx, y1 + dy);
}

void subpanel::draw_line(color c, float x0, float y0, float x1, float y1)
{
  float dx = x_offset, dy = y_offset;
  parent->draw_line(c, x0 + dx, y0 + dy, x1 + dx, y1 + dy);
}

void subpanel::draw_line_vertical(point a, point b, color c)
{
  parent->draw_line_vertical({a.x + x_offset, a.y + y_offset}, {b.x + x_offset, b.y + y_offset}, c);
}

void subpanel::draw_line_horizontal(point a, point b, color c)
{
  parent->draw_line_horizontal({a.x + x_offset, a.y + y_offset}, {b.x + x_offset, b.y + y_offset},
                               c);
}

void subpanel::draw_circle(color c, float cx, float cy, float r)
{
  // Only the centre moves; the radius is a length and stays as it is.
  parent->draw_circle(c, cx + x_offset, cy + y_offset, r);
}

void subpanel::draw_triangle(color c, float x0, float y0, float x1, float y1, float x2, float y2)
{
  float dx = x_offset, dy = y_offset;
  parent->draw_triangle(c, x0 + dx, y0 + dy, x1 + dx, y1 + dy, x2 + dx, y2 + dy);
}

void subpanel::draw_text(const char* text, color c, int x, int y, int flags)
{
  parent->draw_text(text, c, x + x_offset, y + y_offset, flags);
}

void subpanel::draw_multicolored_text(const char* text, const color colors[MAX_COLORS], int x,
                                      int y, int flags)
{
  parent->draw_multicolored_text(text, colors, x + x_offset, y + y_offset, flags);
}

int subpanel::text_width(const char* text)
{
  return parent->text_width(text);
}
int subpanel::text_height(const char* text)
{
  return parent->text_height(text);
}
void subpanel::set_font_size(int pixels)
{
  // The size changes on the parent itself, so other subpanels of the same parent are affected too.
  parent->set_font_size(pixels);
}

void subpanel::draw_svg_data(const char* svg, int length, int x, int y, int w, int h)
{
  // A zero w or h is left for the parent to interpret; this subpanel's own size is not passed
  // along.
  parent->draw_svg_data(svg, length, x + x_offset, y + y_offset, w, h);
}

bool subpanel::draw_svg_file(const char* file, int x, int y, int w, int h)
{
  return parent->draw_svg_file(file, x + x_offset, y + y_offset, w, h);
}

bool subpanel::svg_dimensions(const char* file, int* w, int* h)
{
  return parent->svg_dimensions(file, w, h);
}
