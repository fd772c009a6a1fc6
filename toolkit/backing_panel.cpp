/*
 * Gives a panel its own block of pixels in memory and lets callers draw into it. The methods hold
 * no drawing logic: each passes the panel itself to a shared routine, with rectangles and lines
 * going to the raster code, circles, triangles and images to the SVG code, and text to the one
 * global font.
 */
#include "toolkit/backing_panel.h"

#include <cstddef>

#include "toolkit/raster.h"
#include "toolkit/svg.h"
#include "toolkit/text_font.h"

// Widening the width first makes the product a size_t: 50000 x 50000 is 2.5 billion, too much for
// int32_t. The trailing () value-initialises the pixels.
backing_panel::backing_panel(int32_t width, int32_t height)
    : panel(width, height, width), pixels(new color[static_cast<size_t>(width) * height]())
{}

backing_panel::~backing_panel()
{
  delete[] pixels;
}

void backing_panel::fill_rectangle(color c, point a, point b)
{
  raster_fill_rectangle(this, c, a, b);
}

void backing_panel::draw_line_over(color c, color background, float x0, float y0, float x1,
                                   float y1)
{
  raster_draw_line_over(this, c, background, x0, y0, x1, y1);
}

void backing_panel::draw_line(color c, float x0, float y0, float x1, float y1)
{
  raster_draw_line(this, c, x0, y0, x1, y1);
}

void backing_panel::draw_line_vertical(point a, point b, color c)
{
  raster_draw_line_vertical(this, a, b, c);
}

void backing_panel::draw_line_horizontal(point a, point b, color c)
{
  raster_draw_line_horizontal(this, a, b, c);
}

void backing_panel::draw_circle(color c, float cx, float cy, float r)
{
  svg_draw_circle(this, c, cx, cy, r);
}

void backing_panel::draw_triangle(color c, float x0, float y0, float x1, float y1, float x2,
                                  float y2)
{
  svg_draw_triangle(this, c, x0, y0, x1, y1, x2, y2);
}

void backing_panel::draw_text(const char* text, color c, int x, int y, int flags)
{
  global_text_font.draw(text, c, this, x, y, flags);
}

void backing_panel::draw_multicolored_text(const char* text, const color colors[MAX_COLORS], int x,
                                           int y, int flags)
{
  global_text_font.draw_multicolored(text, colors, this, x, y, flags);
}

int backing_panel::text_width(const char* text)
{
  return global_text_font.measure(text);
}
// The text is ignored: the height is the font's current size, even for an empty string.
int backing_panel::text_height(const char*)
{
  return global_text_font.get_size();
}
// Changes the global font, not this panel, so set the size before measuring or drawing text that
// depends on it.
void backing_panel::set_font_size(int pixels)
{
  global_text_font.set_size(pixels);
}

void backing_panel::draw_svg_data(const char* svg, int length, int x, int y, int w, int h)
{
  global_draw_svg(this, svg, length, x, y, w, h);
}

bool backing_panel::draw_svg_file(const char* file, int x, int y, int w, int h)
{
  return global_draw_svg(this, file, x, y, w, h);
}

bool backing_panel::svg_dimensions(const char* file, int* w, int* h)
{
  return global_svg_dimensions(file, w, h);
}
