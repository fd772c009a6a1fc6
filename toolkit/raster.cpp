/*
 * Draws rectangles and lines pixel by pixel through a panel's virtual operations. raster_draw_line
 * blends with what the panel already shows, so it needs readable pixels; raster_draw_line_over
 * takes a known background colour instead and does not read any. Both draw lines within one pixel
 * row or column solid, clip sloping ones to the panel and step along the longer axis, sharing each
 * step between two neighbouring pixels. The blended colours of raster_draw_line_over come from the
 * shared line_over_tables, rebuilt when the colour pair changes.
 */
#include "toolkit/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Caches the blends of one colour pair, so consecutive segments of a curve in the same colours
// compute them once.
line_over_color_tables line_over_tables;

void raster_fill_rectangle(panel* p, color c, point a, point b)
{
  // std::clamp needs an upper limit no lower than its lower one, which an empty panel would break.
  if (p->width <= 0 || p->height <= 0)
    return;
  int x0 = std::clamp(a.x, 0, p->width - 1), x1 = std::clamp(b.x, 0, p->width - 1);
  int y0 = std::clamp(a.y, 0, p->height - 1), y1 = std::clamp(b.y, 0, p->height - 1);
  if (x0 > x1)
    std::swap(x0, x1);
  if (y0 > y1)
    std::swap(y0, y1);
  // Row by row: the same pixels as column by column, kinder to the cache.
  for (int y = y0; y <= y1; y++)
    for (int x = x0; x <= x1; x++)
      p->set_pixel({x, y}, c);
}

void raster_draw_line_horizontal(panel* p, point a, point b, color c)
{
  if (a.y != b.y)
  {
    printf("Error: in draw_line_horizontal: line is not horizontal!\n");
    fflush(stdout);
    abort();
  }
  if (a.x == b.x)
  {
    p->set_pixel_clipped(a, c);
    return;
  }
  int lo = std::min(a.x, b.x), hi = std::max(a.x, b.x);
  // set_pixel does not clip, so lines off the panel stop here and the loop limits trim the rest.
  if (a.y < 0 || a.y >= p->height || hi < 0 || lo >= p->width)
    return;
  for (int x = std::max(lo, 0); x <= std::min(hi, p->width - 1); x++)
    p->set_pixel({x, a.y}, c);
}

void raster_draw_line_vertical(panel* p, point a, point b, color c)
{
  if (a.x != b.x)
  {
    printf("Error: in draw_line_vertical: line is not vertical!\n");
    fflush(stdout);
    abort();
  }
  if (a.y == b.y)
  {
    p->set_pixel_clipped(a, c);
    return;
  }
  int lo = std::min(a.y, b.y), hi = std::max(a.y, b.y);
  if (a.x < 0 || a.x >= p->width || hi < 0 || lo >= p->height)
    return;
  for (int y = std::max(lo, 0); y <= std::min(hi, p->height - 1); y++)
    p->set_pixel({a.x, y}, c);
}

namespace {

// Moves an end point along the line (slope m = dy/dx) into [x_lo, x_hi], then
// into [y_lo, y_hi].
void clip_x(float& x, float& y, float m, float x_lo, float x_hi)
{
  if (x < x_lo)
  {
    // With m = 0.5, moving x from -4 to 0 raises y by 2.
    y += m * (x_lo - x);
    x = x_lo;
  }
  else if (x > x_hi)
  {
    y += m * (x_hi - x);
    x = x_hi;
  }
}

void clip_y(float& x, float& y, float m, float y_lo, float y_hi)
{
  if (y < y_lo)
  {
    // Divides by the slope, so the callers deal with horizontal lines before they clip.
    x += (y_lo - y) / m;
    y = y_lo;
  }
  else if (y > y_hi)
  {
    x += (y_hi - y) / m;
    y = y_hi;
  }
}

// floor() of values far outside int range must not reach an int conversion.
bool floor_inside(float v, int size)
{
  // A NaN fails the comparison and counts as outside.
  return v >= 0.0f && v < static_cast<float>(size);
}

int ifloor(float v)
{
  // Negated so that NaN takes this branch as well; half the int range leaves room to add 1 without
  // overflow.
  if (!(v > -2.0e9f))
    return INT32_MIN / 2;
  if (v > 2.0e9f)
    return INT32_MAX / 2;
  return static_cast<int>(floorf(v));
}

}  // namespace

void raster_draw_line(panel* p, color c, float x0, float y0, float x1, float y1)
{
  int W = p->width, H = p->height;
  if (W <= 0 || H <= 0)
    return;
  int px0 = ifloor(x0), py0 = ifloor(y0), px1 = ifloor(x1), py1 = ifloor(y1);
  if (px0 == px1 && py0 == py1)
  {
    p->set_pixel_clipped({px0, py0}, c);
    return;
  }
  if (px0 == px1)
  {
    if (px0 < 0 || px0 >= W)
      return;
    int a = std::clamp(py0, 0, H - 1), b = std::clamp(py1, 0, H - 1);
    for (int y = std::min(a, b); y <= std::max(a, b); y++)
      p->set_pixel({px0, y}, c);
    return;
  }
  if (py0 == py1)
  {
    if (py0 < 0 || py0 >= H)
      return;
    int a = std::clamp(px0, 0, W - 1), b = std::clamp(px1, 0, W - 1);
    for (int x = std::min(a, b); x <= std::max(a, b); x++)
      p->set_pixel({x, py0}, c);
    return;
  }

  float m = (y1 - y0) / (x1 - x0);
  clip_x(x0, y0, m, 0.0f, W - 1);
  clip_x(x1, y1, m, 0.0f, W - 1);
  clip_y(x0, y0, m, 0.0f, H - 1);
  clip_y(x1, y1, m, 0.0f, H - 1);
  // Moving an end to the y limits can push its x off the panel again; that happens when the line
  // misses the panel, and nothing is drawn.
  if (!floor_inside(x0, W) || !floor_inside(y0, H) || !floor_inside(x1, W) || !floor_inside(y1, H))
    return;
  px0 = ifloor(x0), py0 = ifloor(y0), px1 = ifloor(x1), py1 = ifloor(y1);
  if (px0 == px1 && py0 == py1)
    return;

  // Shallow lines take one column per step, so no column is skipped; the other branch does the
  // same by rows.
  if (m > -1.0f && m < 1.0f)
  {
    for (int k = std::min(px0, px1); k <= std::max(px0, px1); k++)
    {
      float y = y0 + (k - x0) * m;
      int J = ifloor(y);
      // y = 5.25 gives J = 5 and f = 0.25: row 5 gets coverage 0.75 and row 6 gets 0.25.
      float f = y - J;
      // The first column can lie up to a pixel before the end point, where y may dip just below 0
      // and J become -1; the clamp brings that back to row 0.
      p->blend_pixel({k, std::clamp(J, 0, H - 1)}, c, 1.0f - f);
      if (J + 1 < H)
        p->blend_pixel({k, J + 1}, c, f);
    }
  }
  else
  {
    for (int k = std::min(py0, py1); k <= std::max(py0, py1); k++)
    {
      float x = x0 + (k - y0) / m;
      int J = ifloor(x);
      float f = x - J;
      p->blend_pixel({std::clamp(J, 0, W - 1), k}, c, 1.0f - f);
      if (J + 1 < W)
        p->blend_pixel({J + 1, k}, c, f);
    }
  }
}

namespace {

void build_line_over_tables(color c, color background)
{
  line_over_color_tables& t = line_over_tables;
  for (int i = 0; i < 16; i++)
  {
    // Entry i is for a line i/16 of a pixel past the near pixel: i = 4 gives coverage 0.75 near
    // and 0.25 far.
    float f = i / 16.0f;
    t.near_pixel[i] = blend_color(c, background, 1.0f - f);
    t.far_pixel[i] = blend_color(c, background, f);
  }
  t.line = c;
  t.background = background;
  t.valid = true;
  t.builds++;
}

}  // namespace

void raster_draw_line_over(panel* p, color c, color background, float x0, float y0, float x1,
                           float y1)
{
  int W = p->width, H = p->height;
  int px0 = ifloor(x0), py0 = ifloor(y0), px1 = ifloor(x1), py1 = ifloor(y1);
  if (px0 == px1)
  {
    // Both points carry floored coordinates with equal x, as raster_draw_line_vertical demands.
    p->draw_line_vertical({px0, py0}, {px1, py1}, c);
    return;
  }
  if (py0 == py1)
  {
    p->draw_line_horizontal({px0, py0}, {px1, py1}, c);
    return;
  }
  // The clip limits W - 2 and H - 2 would be negative on a panel one pixel wide or high.
  if (W < 2 || H < 2)
    return;

  // The second pixel of each step lies one to the side, so ends stop one short.
  float m = (y1 - y0) / (x1 - x0);
  clip_x(x0, y0, m, 0.0f, W - 2);
  clip_x(x1, y1, m, 0.0f, W - 2);
  if ((y0 < 0 && y1 < 0) || (y0 > H - 1 && y1 > H - 1))
    return;
  clip_y(x0, y0, m, 0.0f, H - 2);
  clip_y(x1, y1, m, 0.0f, H - 2);
  if (!floor_inside(x0, W) || !floor_inside(y0, H) || !floor_inside(x1, W) || !floor_inside(y1, H))
    return;
  float dx = x1 - x0, dy = y1 - y0;
  float L = std::max(fabsf(dx), fabsf(dy));
  // Clipping can collapse both ends into one point, and L is a divisor below.
  if (L == 0.0f)
    return;

  line_over_color_tables& t = line_over_tables;
  if (!t.valid || t.line != c || t.background != background)
    build_line_over_tables(c, background);

  // 16.16 fixed point: the upper half is the pixel, the lower half the fraction. The ends have
  // passed floor_inside, so no negative value reaches the unsigned conversion.
  uint32_t X = static_cast<uint32_t>(x0 * 65536.0f);
  uint32_t Y = static_cast<uint32_t>(y0 * 65536.0f);
  // Going through int32_t gives negative steps in two's complement, so wrapping addition
  // subtracts: a step of -0.5 is 0xFFFF8000, and adding it to 3.0 gives 0x00028000, or 2.5.
  uint32_t dX = static_cast<uint32_t>(static_cast<int32_t>(dx * 65536.0f / L));
  uint32_t dY = static_cast<uint32_t>(static_cast<int32_t>(dy * 65536.0f / L));
  // The long axis moves one pixel per step; the bound only guards the loop.
  int steps_left = static_cast<int>(L) + 2;

  if (fabsf(dx) > fabsf(dy))
  {
    uint32_t end = static_cast<uint32_t>(x1);
    for (; steps_left > 0; steps_left--)
    {
      int32_t row = static_cast<int32_t>(Y >> 16);
      // Keeps row + 1 on the panel for the unclipped set_pixel. A Y stepped just below 0 wraps to
      // a row near 65535 and is skipped too.
      if (row <= H - 2)
      {
        int32_t col = static_cast<int32_t>(X >> 16);
        // The top four fraction bits pick the table entry: Y = 5.25 is 0x00054000, so i = 4.
        unsigned i = (Y >> 12) & 15;
        p->set_pixel({col, row}, t.near_pixel[i]);
        p->set_pixel({col, row + 1}, t.far_pixel[i]);
      }
      Y += dY;
      // Tested after drawing and before X moves, so the end column is drawn too.
      if ((X >> 16) == end)
        break;
      X += dX;
    }
  }
  else
  {
    uint32_t end = static_cast<uint32_t>(y1);
    for (; steps_left > 0; steps_left--)
    {
      int32_t col = static_cast<int32_t>(X >> 16);
      // Here two columns share each step, so it is col + 1 that must stay on the panel; lines at
      // exactly 45 degrees also come this way.
      if (col <= W - 2)
      {
        int32_t row = static_cast<int32_t>(Y >> 16);
        unsigned i = (X >> 12) & 15;
        p->set_pixel({col, row}, t.near_pixel[i]);
        p->set_pixel({col + 1, row}, t.far_pixel[i]);
      }
      X += dX;
      if ((Y >> 16) == end)
        break;
      Y += dY;
    }
  }
}
