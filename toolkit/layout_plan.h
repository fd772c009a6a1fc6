#pragma once
// Grid layout of a container's children: the column count whose cells come
// closest to the preferred aspect ratio, equal cells with fixed margins,
// children placed column by column.

#include "toolkit/list.h"

class window;

class layout_plan
{
 public:
  // Places (set_geometry) and draws every child whose in_layout is set inside
  // the rectangle (x, y, w, h) of the container's coordinates.
  virtual void plan(int x, int y, int w, int h, int margin_x, int margin_y, List<window>& children,
                    int aspect_width, int aspect_height, bool keep_aspect);
  virtual ~layout_plan() = default;
};

// Number of columns the plan uses for n cells (n >= 1).
int layout_columns(int n, int w, int h, int margin_x, int margin_y, int aspect_width,
                   int aspect_height);
