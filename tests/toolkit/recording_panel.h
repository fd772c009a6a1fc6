/*
 * Stands in for a real drawing surface in tests. The drawing, text and picture overrides paint
 * nothing but append one formatted line each to a log, so a test can compare the order and the
 * arguments of the calls with a list of strings. Single pixels go to a plain buffer instead and
 * leave no log entry. Queries give simple fixed answers, which show whether a return value came
 * back through the caller.
 */
#pragma once
// A surface that keeps raw pixels and writes every other operation it receives
// into a log, to check what a forwarding surface passes on.

#include <cstdio>
#include <string>
#include <vector>

#include "toolkit/panel.h"

class recording_panel : public panel
{
 public:
  // Row by row from the top left, with pixel (x, y) at y * width + x.
  std::vector<color> pixels;
  std::vector<std::string> log;
  int font_size = 16;

  recording_panel(int w, int h) : panel(w, h, w), pixels(static_cast<size_t>(w) * h, 0) {}

  template <class... A>
  void note(const char* format, A... args)
  {
    // An entry longer than 255 characters is cut off by snprintf, which still terminates it. The
    // arguments pass through a C variadic call, so they must be numbers or C strings and match the
    // format.
    char line[256];
    snprintf(line, sizeof line, format, args...);
    log.emplace_back(line);
  }

  // The point must lie inside the panel, because the index is formed without a check.
  void set_pixel(point p, color c) override { pixels[static_cast<size_t>(p.y) * width + p.x] = c; }
  color get_pixel(point p) override { return pixels[static_cast<size_t>(p.y) * width + p.x]; }
  void fill_rectangle(color c, point a, point b) override
  {
    note("fill_rectangle %u %d,%d %d,%d", c, a.x, a.y, b.x, b.y);
  }
  void draw_line_over(color c, color bg, float x0, float y0, float x1, float y1) override
  {
    // %g prints no trailing zeros, so 54.0 is logged as 54 and 100.5 as 100.5; expected strings
    // must be written that way.
    note("draw_line_over %u %u %g,%g %g,%g", c, bg, x0, y0, x1, y1);
  }
  void draw_line(color c, float x0, float y0, float x1, float y1) override
  {
    note("draw_line %u %g,%g %g,%g", c, x0, y0, x1, y1);
  }
  void draw_line_vertical(point a, point b, color c) override
  {
    note("draw_line_vertical %d,%d %d,%d %u", a.x, a.y, b.x, b.y, c);
  }
  void draw_line_horizontal(point a, point b, color c) override
  {
    note("draw_line_horizontal %d,%d %d,%d %u", a.x, a.y, b.x, b.y, c);
  }
  void draw_circle(color c, float cx, float cy, float r) override
  {
    note("draw_circle %u %g,%g %g", c, cx, cy, r);
  }
  void draw_triangle(color c, float x0, float y0, float x1, float y1, float x2, float y2) override
  {
    note("draw_triangle %u %g,%g %g,%g %g,%g", c, x0, y0, x1, y1, x2, y2);
  }
  void draw_text(const char* text, color c, int x, int y, int flags) override
  {
    note("draw_text %s %u %d,%d %d", text, c, x, y, flags);
  }
  void draw_multicolored_text(const char* text, const color colors[MAX_COLORS], int x, int y,
                              int flags) override
  {
    // The first colour alone is logged, which is enough to tell whether the array was passed on.
    note("draw_multicolored_text %s %u %d,%d %d", text, colors[0], x, y, flags);
  }
  int text_width(const char* text) override
  {
    note("text_width %s", text);
    return 42;
  }
  int text_height(const char* text) override
  {
    note("text_height %s", text);
    return font_size;
  }
  void set_font_size(int pixels) override
  {
    note("set_font_size %d", pixels);
    font_size = pixels;
  }
  void draw_svg_data(const char* svg, int length, int x, int y, int w, int h) override
  {
    // The precision limits the output to length bytes, so svg needs no terminating zero.
    note("draw_svg_data %.*s %d,%d %dx%d", length, svg, x, y, w, h);
  }
  bool draw_svg_file(const char* file, int x, int y, int w, int h) override
  {
    note("draw_svg_file %s %d,%d %dx%d", file, x, y, w, h);
    return true;
  }
  bool svg_dimensions(const char* file, int* w, int* h) override
  {
    // The two sides differ, so exchanged pointers would show in the result.
    note("svg_dimensions %s", file);
    *w = 3;
    *h = 4;
    return true;
  }
};
