/*
 * Lets tests check a screen by its calls instead of its pixels. Text and SVG drawing append to
 * public vectors in call order, beeps are counted by kind, and the other drawing operations do
 * nothing. A text entry takes the font size last set, so the size must be set before the text is
 * drawn. Nothing here empties the vectors, so a test that looks at one frame of several clears
 * them itself.
 */
#pragma once
// A display that draws nothing and writes down what it is asked to do.

#include <string>
#include <vector>

#include "toolkit/display.h"

class recording_display : public display
{
 public:
  struct text_call
  {
    std::string text;
    color c;
    int x, y, flags, font_size;
  };
  struct svg_call
  {
    int x, y, w, h;
  };
  std::vector<text_call> texts;
  std::vector<svg_call> svgs;
  int font_size = 0;
  // Index 1 counts recognized touches, 2 accepted entries and 3 rejected ones.
  int beeps[4] = {};
  bool refresh_result = true;

  recording_display(int w, int h) : display(w, h, 3) {}

  void set_pixel(point, color) override {}
  color get_pixel(point) override { return 0; }
  void fill_rectangle(color, point, point) override {}
  void draw_line_over(color, color, float, float, float, float) override {}
  void draw_line(color, float, float, float, float) override {}
  void draw_line_vertical(point, point, color) override {}
  void draw_line_horizontal(point, point, color) override {}
  void draw_circle(color, float, float, float) override {}
  void draw_triangle(color, float, float, float, float, float, float) override {}
  void draw_text(const char* text, color c, int x, int y, int flags) override
  {
    texts.push_back({text, c, x, y, flags, font_size});
  }
  void draw_multicolored_text(const char* text, const color colors[MAX_COLORS], int x, int y,
                              int flags) override
  {
    // Only the first colour is kept, so find() sees this text like any other.
    draw_text(text, colors[0], x, y, flags);
  }
  // Ten pixels per byte whatever the font size, so "Start" is 50 wide.
  int text_width(const char* text) override { return 10 * (int)std::string(text).size(); }
  int text_height(const char*) override { return font_size; }
  void set_font_size(int pixels) override { font_size = pixels; }
  void draw_svg_data(const char*, int, int x, int y, int w, int h) override
  {
    svgs.push_back({x, y, w, h});
  }
  bool draw_svg_file(const char*, int, int, int, int) override { return true; }
  bool svg_dimensions(const char*, int*, int*) override { return true; }

  void beep_touch_recognized() override { beeps[1]++; }
  void beep_entry_accepted() override { beeps[2]++; }
  void beep_entry_rejected() override { beeps[3]++; }
  void begin_background() override {}
  void end_background() override {}
  void reset_background() override {}
  bool refresh() override { return refresh_result; }
  void process_input() override {}
  void draw_graph_data(color, int, const float*, float, float, float, float, float, float, float,
                       float, float, float) override
  {}
  void show_message_box(const char*, int, color, color) override {}

  // Returns the first exact match; the pointer is invalid once texts grows or is cleared.
  const text_call* find(const std::string& text) const
  {
    for (auto& t : texts)
      if (t.text == text)
        return &t;
    return nullptr;
  }
};
