#pragma once
// The abstract drawing surface. Every pixel, line, text and picture passes
// through these 25 virtual operations; their order is fixed.

#include <cstdint>

#include "toolkit/color.h"

// Text placement flags: three independent fields.
constexpr int DRAW_TEXT_X_LEFT = 0x00;
constexpr int DRAW_TEXT_X_CENTER = 0x01;
constexpr int DRAW_TEXT_X_RIGHT = 0x02;
constexpr int DRAW_TEXT_X_MASK = 0x03;
constexpr int DRAW_TEXT_Y_BOTTOM = 0x00;
constexpr int DRAW_TEXT_Y_CENTER = 0x10;
constexpr int DRAW_TEXT_Y_TOP = 0x20;
constexpr int DRAW_TEXT_Y_MASK = 0x30;
constexpr int DRAW_TEXT_ROTATE_0 = 0x000;
constexpr int DRAW_TEXT_ROTATE_90_LEFT = 0x100;
constexpr int DRAW_TEXT_ROTATE_90_RIGHT = 0x200;
constexpr int DRAW_TEXT_ROTATE_MASK = 0x300;

// Multicoloured text: bytes 10 … 31 select colour (byte - 10).
constexpr int MAX_COLORS = 22;

class panel
{
 public:
  int32_t width = 0;
  int32_t height = 0;
  int32_t row_pitch = 0;  // pixels from one row to the next; pixel buffers only

  panel() = default;
  panel(int32_t width, int32_t height, int32_t row_pitch)
      : width(width), height(height), row_pitch(row_pitch)
  {}
  panel(const panel&) = delete;
  panel& operator=(const panel&) = delete;

  virtual ~panel();
  virtual void set_pixel(point p, color c) = 0;  // p must be inside
  virtual color get_pixel(point p) = 0;          // p must be inside
  virtual void draw_panel(panel* src, int x, int y);
  virtual void set_pixel_clipped(point p, color c);
  virtual void blend_pixel(point p, color c, float coverage);
  virtual void set_pixel_at(color c, float x, float y);
  virtual color get_pixel_clipped(point p);
  virtual void clear(color c);
  virtual void fill_rectangle(color c, point a, point b) = 0;
  virtual void draw_line_over(color c, color background, float x0, float y0, float x1,
                              float y1) = 0;
  virtual void draw_line(color c, float x0, float y0, float x1, float y1) = 0;
  virtual void draw_line_vertical(point a, point b, color c) = 0;
  virtual void draw_line_horizontal(point a, point b, color c) = 0;
  virtual void draw_circle(color c, float cx, float cy, float r) = 0;
  virtual void draw_triangle(color c, float x0, float y0, float x1, float y1, float x2,
                             float y2) = 0;
  virtual void draw_text(const char* text, color c, int x, int y, int flags) = 0;
  virtual void draw_multicolored_text(const char* text, const color colors[MAX_COLORS], int x,
                                      int y, int flags) = 0;
  virtual int text_width(const char* text) = 0;
  virtual int text_height(const char* text) = 0;
  virtual void set_font_size(int pixels) = 0;
  virtual void draw_svg_data(const char* svg, int length, int x, int y, int w, int h) = 0;
  virtual bool draw_svg_file(const char* file, int x, int y, int w, int h) = 0;
  virtual bool svg_dimensions(const char* file, int* w, int* h) = 0;

  bool contains(point p) const { return p.x >= 0 && p.y >= 0 && p.x < width && p.y < height; }

  // Filled rectangle with rounded corners of diameter d, made of four discs and
  // three rectangles through the virtual operations (so it works on any surface).
  void fill_rounded_rectangle(color c, int x, int y, int w, int h, int d);
};
