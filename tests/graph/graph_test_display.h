/*
 * Records the arguments of each curve and text call, then paints curves on the surface itself and
 * passes text on to the base class, so a test can check both the request and the pixels. The lists
 * grow from frame to frame until forget() empties them; a test that wants one frame's calls clears
 * them first. Input goes the other way: mouse() and fingers() build an event and hand it to
 * handle_event().
 */
#pragma once
// A pixel display for graph tests that also writes down every curve and text
// it is asked to draw.

#include <string>
#include <vector>

#include "tests/toolkit/widgets/widget_test_display.h"

class graph_test_display : public widget_test_display
{
 public:
  struct curve_call
  {
    color c;
    std::vector<float> pairs;
    float x_start, x_step, x_at_left, x_at_right, y_at_bottom, y_at_top;
    float x_offset, y_offset, width, height;
  };
  struct text_call
  {
    std::string text;
    color c;
    int x, y, flags, font_size;
  };
  std::vector<curve_call> curves;
  std::vector<text_call> texts;
  int font = 0;

  graph_test_display(int w, int h) : widget_test_display(w, h) {}

  void draw_graph_data(color c, int n, const float* pairs, float x_start, float x_step,
                       float x_at_left, float x_at_right, float y_at_bottom, float y_at_top,
                       float x_offset, float y_offset, float width, float height) override
  {
    curves.push_back({c, std::vector<float>(pairs, pairs + 2 * n), x_start, x_step, x_at_left,
                      x_at_right, y_at_bottom, y_at_top, x_offset, y_offset, width, height});
    // Painted too, as columns joined to their neighbours, so saved pictures show the curves.
    auto px = [&](int i) {
      return x_offset + (x_start + i * x_step - x_at_left) * width / (x_at_right - x_at_left);
    };
    auto py = [&](float v) {
      // Rows grow downwards: with -110 to 10 over 120 pixels, -20 lands 30 rows below y_offset.
      // Values outside the view are clamped to the edge rows.
      float y = y_offset + (y_at_top - v) * height / (y_at_top - y_at_bottom);
      return y < y_offset ? y_offset : (y > y_offset + height - 1 ? y_offset + height - 1 : y);
    };
    auto inside = [&](float x) {
      return x >= x_offset && x < x_offset + width;
    };
    for (int i = 0; i < n; i++)
    {
      float lo = pairs[2 * i], hi = pairs[2 * i + 1];
      // Only NaN differs from itself; such a column leaves a gap, and the join below tests its
      // neighbour likewise.
      if (lo != lo || !inside(px(i)))
        continue;
      surface.draw_line(c, px(i), py(lo), px(i), py(hi));
      if (i + 1 < n && pairs[2 * i + 2] == pairs[2 * i + 2] && inside(px(i + 1)))
        surface.draw_line(c, px(i), py(hi), px(i + 1), py(pairs[2 * i + 2]));
    }
  }
  void set_font_size(int pixels) override
  {
    // Kept because the text calls carry no size of their own.
    font = pixels;
    widget_test_display::set_font_size(pixels);
  }
  void draw_text(const char* text, color c, int x, int y, int flags) override
  {
    texts.push_back({text, c, x, y, flags, font});
    widget_test_display::draw_text(text, c, x, y, flags);
  }
  void draw_multicolored_text(const char* text, const color colors[MAX_COLORS], int x, int y,
                              int flags) override
  {
    texts.push_back({text, colors[0], x, y, flags, font});
    widget_test_display::draw_multicolored_text(text, colors, x, y, flags);
  }

  // Matches the whole text and returns the earliest call, or null. The pointer lasts only until
  // the next text is drawn or forget() runs.
  const text_call* find(const std::string& text) const
  {
    for (auto& t : texts)
      if (t.text == text)
        return &t;
    return nullptr;
  }
  void forget() { curves.clear(), texts.clear(); }

  // Events as the outputs deliver them, at absolute display coordinates.
  bool mouse(int type, int x, int y, int buttons = 1, int value = 0)
  {
    event e{};
    e.type = type;
    e.position[0] = {x, y};
    e.buttons = (uint8_t)buttons;
    e.value = value;
    e.is_mouse = true;
    return handle_event(&e);
  }
  bool fingers(int type, std::vector<point> at, int value = 0)
  {
    event e{};
    e.type = type;
    // Counts all the fingers, even those beyond EVENT_MAX_POSITIONS whose positions are dropped.
    e.touch_count = (int)at.size();
    for (size_t i = 0; i < at.size() && i < EVENT_MAX_POSITIONS; i++)
      e.position[i] = at[i];
    e.value = value;
    return handle_event(&e);
  }
};
