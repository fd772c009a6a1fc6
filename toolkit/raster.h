#pragma once
// Software renderer for pixel-buffer panels: everything is built on the two raw
// accessors and never writes outside the panel (except the raw set_pixel,
// which is only called with points known to be inside).

#include "toolkit/panel.h"

void raster_fill_rectangle(panel* p, color c, point a, point b);
void raster_draw_line_horizontal(panel* p, point a, point b, color c);
void raster_draw_line_vertical(panel* p, point a, point b, color c);
void raster_draw_line(panel* p, color c, float x0, float y0, float x1, float y1);
void raster_draw_line_over(panel* p, color c, color background, float x0, float y0, float x1,
                           float y1);

// The two colour tables of draw_line_over, shared by all panels and rebuilt
// only when a call brings another (colour, background) pair.
struct line_over_color_tables
{
  bool valid = false;
  color line = 0;
  color background = 0;
  color near_pixel[16] = {};  // coverage 1 - i/16
  color far_pixel[16] = {};   // coverage i/16
  unsigned builds = 0;        // how often the tables were built
};
extern line_over_color_tables line_over_tables;
