#include "toolkit/widgets/widget_support.h"

void absolute_origin(window* w, int* x, int* y) {
  int ox = 0;
  int oy = 0;
  for (window* p = w; p; p = p->parent) {
    ox += p->x_offset;
    oy += p->y_offset;
  }
  *x = ox;
  *y = oy;
}

void draw_outline(window* on, int x, int y, int w, int h) {
  float x0 = x;
  float y0 = y;
  float x1 = x + w - 1;
  float y1 = y + h - 1;
  on->draw_line(TOUCH_AREA_COLOR, x0, y0, x1, y0);
  on->draw_line(TOUCH_AREA_COLOR, x0, y0, x0, y1);
  on->draw_line(TOUCH_AREA_COLOR, x1, y0, x1, y1);
  on->draw_line(TOUCH_AREA_COLOR, x0, y1, x1, y1);
}
