/*
 * Converts values to colour levels and levels to colours, and paints a ring of level rows onto a
 * panel. Painting takes its colours from a table filled once through waterfall_color, which itself
 * packs the interpolated result of waterfall_rgb.
 */
#include "toolkit/waterfall_picture.h"

#include <cmath>
#include <initializer_list>

#include "toolkit/backing_panel.h"

uint8_t waterfall_level(float v, float lo, float hi)
{
  if (std::isnan(v))
    return WATERFALL_NO_DATA;
  // An empty or reversed scale puts every number in the middle, level 128.
  float t = hi > lo ? (v - lo) / (hi - lo) : 0.5f;
  // Written as a negation so that a NaN from infinite inputs also becomes 0 before the rounding.
  if (!(t > 0))
    t = 0;
  if (t > 1)
    t = 1;
  // Starting at 1 keeps measured values apart from WATERFALL_NO_DATA; t = 0.5 gives 128.
  return (uint8_t)(1 + (int)std::lround(t * 254));
}

uint32_t waterfall_rgb(uint8_t level)
{
  float t = level == 0 ? 0 : (level - 1) / 254.0f * (WATERFALL_ANCHORS - 1);
  int a = (int)t;
  // Level 255 gives t = 9; stepping back to anchor 8 with f = 1 keeps a + 1 inside the array.
  if (a >= WATERFALL_ANCHORS - 1)
    a = WATERFALL_ANCHORS - 2;
  float f = t - a;
  uint32_t out = 0;
  for (int shift : {16, 8, 0})
  {
    float c0 = (float)((waterfall_anchors[a] >> shift) & 0xFF);
    float c1 = (float)((waterfall_anchors[a + 1] >> shift) & 0xFF);
    out |= (uint32_t)std::lround(c0 + (c1 - c0) * f) << shift;
  }
  return out;
}

color waterfall_color(uint8_t level)
{
  uint32_t rgb = waterfall_rgb(level);
  // Keeps the top 5, 6 and 5 bits: 0xFDE725 becomes 0xFF24.
  return (color)(((rgb >> 19) & 0x1F) << 11 | ((rgb >> 10) & 0x3F) << 5 | ((rgb >> 3) & 0x1F));
}

namespace {

struct color_table
{
  color c[WATERFALL_LEVELS];
  color_table()
  {
    for (int i = 0; i < WATERFALL_LEVELS; i++)
      c[i] = waterfall_color((uint8_t)i);
  }
};

const color_table& colors()
{
  static const color_table table;
  return table;
}

}  // namespace

void paint_waterfall(panel* p, const waterfall_picture& w)
{
  const color* c = colors().c;
  const int x0 = (int)w.left, y0 = (int)w.top;
  auto* pixels = dynamic_cast<backing_panel*>(p);
  for (int age = 0; age < w.rows_held && age < w.height; age++)
  {
    int y = y0 + age;
    if (y < 0 || y >= p->height)
      continue;
    const uint8_t* row = w.row(age);
    // Clips columns to the panel: x0 = -5 starts at column 5. A picture wholly outside leaves from
    // >= to, so nothing is painted.
    int from = x0 < 0 ? -x0 : 0;
    int to = x0 + w.width > p->width ? p->width - x0 : w.width;
    if (pixels)
    {
      // Straight into the pixel buffer: the monitor paints the whole picture every frame.
      color* out = pixels->pixels + (int64_t)pixels->row_pitch * y + x0;
      for (int x = from; x < to; x++)
        if (row[x] != WATERFALL_NO_DATA)
          out[x] = c[row[x]];
      continue;
    }
    // Any other surface: runs of one level as rectangles.
    for (int x = from; x < to;)
    {
      // Levels 7 7 7 9 give one rectangle three pixels wide, then another; the right corner is
      // inclusive, hence end - 1.
      int end = x + 1;
      while (end < to && row[end] == row[x])
        end++;
      if (row[x] != WATERFALL_NO_DATA)
        p->fill_rectangle(c[row[x]], {x0 + x, y}, {x0 + end - 1, y});
      x = end;
    }
  }
}
