#pragma once
// A pixel buffer whose raw accessors report any point outside the panel, so a
// routine that fails to clip shows up as a test failure instead of a stray write.

#include <gtest/gtest.h>

#include "toolkit/backing_panel.h"

class checked_panel : public backing_panel
{
 public:
  int stray_writes = 0;

  checked_panel(int w, int h, color fill = 0) : backing_panel(w, h)
  {
    for (int i = 0; i < w * h; i++)
      pixels[i] = fill;
  }
  void set_pixel(point p, color c) override
  {
    if (!contains(p))
    {
      if (stray_writes++ == 0)
        ADD_FAILURE() << "raw set_pixel outside the panel at " << p.x << "," << p.y;
      return;
    }
    backing_panel::set_pixel(p, c);
  }
  color get_pixel(point p) override
  {
    if (!contains(p))
    {
      ADD_FAILURE() << "raw get_pixel outside the panel at " << p.x << "," << p.y;
      return 0;
    }
    return backing_panel::get_pixel(p);
  }
  int count(color c) const
  {
    int n = 0;
    for (int i = 0; i < width * height; i++)
      n += pixels[i] == c;
    return n;
  }
  int count_not(color c) const { return width * height - count(c); }
  color at(int x, int y) const { return pixels[row_pitch * y + x]; }
};

// Bounding box of the pixels that differ from the background.
struct painted_box
{
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  bool empty() const { return x1 < 0; }
};

inline painted_box find_painted(const backing_panel& p, color background)
{
  painted_box b;
  for (int y = 0; y < p.height; y++)
    for (int x = 0; x < p.width; x++)
      if (p.pixels[p.row_pitch * y + x] != background)
      {
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x);
        b.y1 = std::max(b.y1, y);
      }
  return b;
}
