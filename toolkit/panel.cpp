/*
 * Builds the clipped, blending and copying operations from a surface's own set_pixel and
 * get_pixel, and larger fills from its fill_rectangle and draw_circle.
 */
#include "toolkit/panel.h"

#include <cmath>

panel::~panel() = default;

void panel::draw_panel(panel* src, int x, int y)
{
  for (int r = 0; r < src->height; r++)
    for (int k = 0; k < src->width; k++)
      set_pixel_clipped({x + k, y + r}, src->get_pixel({k, r}));
}

void panel::set_pixel_clipped(point p, color c)
{
  if (contains(p))
    set_pixel(p, c);
}

void panel::blend_pixel(point p, color c, float coverage)
{
  if (!contains(p))
    return;
  set_pixel(p, blend_color(c, get_pixel(p), coverage));
}

void panel::set_pixel_at(color c, float x, float y)
{
  // floorf sends -0.5 to -1, which is clipped; a plain cast would put it on pixel 0.
  set_pixel_clipped({static_cast<int32_t>(floorf(x)), static_cast<int32_t>(floorf(y))}, c);
}

color panel::get_pixel_clipped(point p)
{
  return contains(p) ? get_pixel(p) : 0;
}

void panel::clear(color c)
{
  // The far corner is one past the last pixel, so fill_rectangle has to clamp it, as
  // raster_fill_rectangle does.
  fill_rectangle(c, {0, 0}, {width, height});
}

void panel::fill_rounded_rectangle(color c, int x, int y, int w, int h, int d)
{
  int r = d / 2;
  draw_circle(c, x + r, y + r, r);
  draw_circle(c, x + r, y + h - r - 1, r);
  draw_circle(c, x + w - r - 1, y + r, r);
  draw_circle(c, x + w - r - 1, y + h - r - 1, r);
  // fill_rectangle includes both corners: for w = 100 and d = 20 the three strips span x + 10 to x
  // + 89, x to x + 11, and x + 88 to x + 99.
  fill_rectangle(c, {x + r, y}, {x + w - r - 1, y + h - 1});
  fill_rectangle(c, {x, y + r}, {x + r + 1, y + h - r - 1});
  fill_rectangle(c, {x + w - r - 2, y + r}, {x + w - 1, y + h - r - 1});
}
