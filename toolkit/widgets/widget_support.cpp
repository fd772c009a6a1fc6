/*
 * Draws the four edges in the window's own coordinates, ending at x + w - 1 and y + h - 1: a width
 * of 100 from 0 spans 0 to 99.
 */
#include "toolkit/widgets/widget_support.h"

void draw_outline(window* on, int x, int y, int w, int h)
{
  float x0 = x;
  float y0 = y;
  float x1 = x + w - 1;
  float y1 = y + h - 1;
  on->draw_line(TOUCH_AREA_COLOR, x0, y0, x1, y0);
  on->draw_line(TOUCH_AREA_COLOR, x0, y0, x0, y1);
  on->draw_line(TOUCH_AREA_COLOR, x1, y0, x1, y1);
  on->draw_line(TOUCH_AREA_COLOR, x0, y1, x1, y1);
}
