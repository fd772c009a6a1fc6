#pragma once
// A display over an off-screen pixel buffer for widget tests: it draws like a
// local display, counts its beeps and answers a press that no window takes
// the way the real outputs do (rejected beep and touch hints).

#include <cstdint>
#include <string>

#include "toolkit/display.h"
#include "toolkit/backing_panel.h"

class widget_test_display : public display
{
 public:
  backing_panel surface;
  int touch_beeps = 0;
  int accepted_beeps = 0;
  int rejected_beeps = 0;
  int ignore_requests = 0;
  int frames = 0;
  std::string offered_download;  // the last path offered

  widget_test_display(int w, int h);

  // Input as the outputs deliver it, at absolute display coordinates.
  bool send(int type, int x, int y);
  bool press(int x, int y) { return send(EVENT_PRESS, x, y); }
  bool drag(int x, int y) { return send(EVENT_DRAG, x, y); }
  bool release(int x, int y) { return send(EVENT_RELEASE, x, y); }
  // A whole touch: press, move and release at one point, as a browser tap.
  bool tap(int x, int y);

  // One frame: draw or update what changed, then the touch hints.
  void frame();
  int beeps() const { return touch_beeps + accepted_beeps + rejected_beeps; }
  color pixel(int x, int y) { return surface.get_pixel(point{x, y}); }
  bool save_png(const char* file);

  void set_pixel(point p, color c) override { surface.set_pixel(p, c); }
  color get_pixel(point p) override { return surface.get_pixel(p); }
  void fill_rectangle(color c, point a, point b) override { surface.fill_rectangle(c, a, b); }
  void draw_line_over(color c, color bg, float x0, float y0, float x1, float y1) override
  {
    surface.draw_line_over(c, bg, x0, y0, x1, y1);
  }
  void draw_line(color c, float x0, float y0, float x1, float y1) override
  {
    surface.draw_line(c, x0, y0, x1, y1);
  }
  void draw_line_vertical(point a, point b, color c) override
  {
    surface.draw_line_vertical(a, b, c);
  }
  void draw_line_horizontal(point a, point b, color c) override
  {
    surface.draw_line_horizontal(a, b, c);
  }
  void draw_circle(color c, float cx, float cy, float r) override
  {
    surface.draw_circle(c, cx, cy, r);
  }
  void draw_triangle(color c, float x0, float y0, float x1, float y1, float x2, float y2) override
  {
    surface.draw_triangle(c, x0, y0, x1, y1, x2, y2);
  }
  void draw_text(const char* text, color c, int x, int y, int flags) override
  {
    surface.draw_text(text, c, x, y, flags);
  }
  void draw_multicolored_text(const char* text, const color colors[MAX_COLORS], int x, int y,
                              int flags) override
  {
    surface.draw_multicolored_text(text, colors, x, y, flags);
  }
  int text_width(const char* text) override { return surface.text_width(text); }
  int text_height(const char* text) override { return surface.text_height(text); }
  void set_font_size(int pixels) override { surface.set_font_size(pixels); }
  void draw_svg_data(const char* svg, int length, int x, int y, int w, int h) override
  {
    surface.draw_svg_data(svg, length, x, y, w, h);
  }
  bool draw_svg_file(const char* file, int x, int y, int w, int h) override
  {
    return surface.draw_svg_file(file, x, y, w, h);
  }
  bool svg_dimensions(const char* file, int* w, int* h) override
  {
    return surface.svg_dimensions(file, w, h);
  }

  void ignore_rest_of_touch() override
  {
    ignore_requests++;
    display::ignore_rest_of_touch();
  }
  void beep_touch_recognized() override { touch_beeps++; }
  void beep_entry_accepted() override { accepted_beeps++; }
  void beep_entry_rejected() override { rejected_beeps++; }
  void offer_download(const char* path) override { offered_download = path; }
  void begin_background() override {}
  void end_background() override {}
  void reset_background() override {}
  bool refresh() override
  {
    frame();
    return true;
  }
  void process_input() override {}
  void draw_graph_data(color, int, const float*, float, float, float, float, float, float, float,
                       float, float, float) override
  {}
  void show_message_box(const char*, int, color, color) override {}
};
