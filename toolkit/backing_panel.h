/*
 * Holds an image in memory behind the panel interface, so pixels can be read back as well as
 * written. set_pixel and get_pixel address the buffer directly; the clipped, blending and copying
 * operations inherited from panel reach it through those two. The dimensions, row_pitch and pixels
 * describe one allocation and have to change together.
 */
#pragma once
// An off-screen pixel buffer: row-major RGB565, pixel (x, y) at
// row_pitch * y + x. Everything else is the shared pixel-buffer renderer.

#include "toolkit/panel.h"

class backing_panel : public panel
{
 public:
  color* pixels = nullptr;  // row_pitch * height values, owned

  // Width and height are 0 here, so contains() rejects every point and clipped drawing never
  // touches the null buffer.
  backing_panel() = default;
  backing_panel(int32_t width, int32_t height);  // row_pitch = width, pixels zeroed
  ~backing_panel() override;

  // No bounds check: with row_pitch 800, point (3, 2) is index 1603, and x = 800 would land in the
  // next row.
  void set_pixel(point p, color c) override { pixels[row_pitch * p.y + p.x] = c; }
  color get_pixel(point p) override { return pixels[row_pitch * p.y + p.x]; }
  void fill_rectangle(color c, point a, point b) override;
  void draw_line_over(color c, color background, float x0, float y0, float x1, float y1) override;
  void draw_line(color c, float x0, float y0, float x1, float y1) override;
  void draw_line_vertical(point a, point b, color c) override;
  void draw_line_horizontal(point a, point b, color c) override;
  void draw_circle(color c, float cx, float cy, float r) override;
  void draw_triangle(color c, float x0, float y0, float x1, float y1, float x2, float y2) override;
  void draw_text(const char* text, color c, int x, int y, int flags) override;
  void draw_multicolored_text(const char* text, const color colors[MAX_COLORS], int x, int y,
                              int flags) override;
  int text_width(const char* text) override;
  int text_height(const char* text) override;
  void set_font_size(int pixels) override;
  void draw_svg_data(const char* svg, int length, int x, int y, int w, int h) override;
  bool draw_svg_file(const char* file, int x, int y, int w, int h) override;
  bool svg_dimensions(const char* file, int* w, int* h) override;
};
