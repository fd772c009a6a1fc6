/*
 * Lets tests put a web display behind the multiplexer with no network and control whether it can
 * become primary. A test sets current, has_current() reports it, and the multiplexer's choice then
 * shows in primary() and in its size. Drawing calls do nothing, apart from counting notices, and
 * accepted beeps are counted as well.
 */
#pragma once
// Browsers as the multiplexer sees them, without a server: a viewer is current or not, and its
// last input time is set by the test.

#include <string>

#include "display/remote_display.h"

class fake_browsers : public remote_display
{
 public:
  bool current = false;
  int notices = 0;
  int beeps_accepted = 0;

  // The 1280 x 720 size differs from the 1920 x 1080 monitor in the tests, so a takeover by the
  // browser is visible in the multiplexer's width and height.
  fake_browsers() : remote_display(1280, 720, 3) {}

  void select_connection() override {}
  bool has_current() const override { return current; }

  void set_pixel(point, color) override {}
  color get_pixel(point) override { return 0; }
  void fill_rectangle(color, point, point) override {}
  void draw_line_over(color, color, float, float, float, float) override {}
  void draw_line(color, float, float, float, float) override {}
  void draw_line_vertical(point, point, color) override {}
  void draw_line_horizontal(point, point, color) override {}
  void draw_circle(color, float, float, float) override {}
  void draw_triangle(color, float, float, float, float, float, float) override {}
  void draw_text(const char* text, color, int, int, int) override
  {
    // Matches only the first of the notice's two lines, so one notice adds one to the count, not
    // two.
    if (std::string(text) == "Some other display is active.")
      notices++;
  }
  void draw_multicolored_text(const char*, const color[MAX_COLORS], int, int, int) override {}
  int text_width(const char*) override { return 100; }
  int text_height(const char*) override { return 20; }
  void set_font_size(int) override {}
  void draw_svg_data(const char*, int, int, int, int, int) override {}
  bool draw_svg_file(const char*, int, int, int, int) override { return true; }
  bool svg_dimensions(const char*, int*, int*) override { return true; }
  void beep_touch_recognized() override {}
  void beep_entry_accepted() override { beeps_accepted++; }
  void beep_entry_rejected() override {}
  void begin_background() override {}
  void end_background() override {}
  void reset_background() override {}
  bool refresh() override { return true; }
  void process_input() override {}
  void draw_graph_data(color, int, const float*, float, float, float, float, float, float, float,
                       float, float, float) override
  {}
  void show_message_box(const char*, int, color, color) override {}
};
