#pragma once
// Small windows for the tree tests: a leaf that records what happens to it,
// and a root that stands in for a display (capture list, surface).

#include <string>
#include <vector>

#include "tests/toolkit/recording_panel.h"
#include "toolkit/multiwindow_multipane.h"

// Shared record of events, draws and deaths, in order.
inline std::vector<std::string>& journal()
{
  static std::vector<std::string> j;
  return j;
}

class probe_window : public window
{
 public:
  static int alive;
  std::string name;
  bool consumes = true;

  explicit probe_window(std::string name, color bg = 0) : window(bg), name(std::move(name))
  {
    alive++;
  }
  ~probe_window() override
  {
    alive--;
    journal().push_back("~" + name);
  }
  void draw() override
  {
    journal().push_back("draw " + name);
    window::draw();
  }
  void update() override
  {
    journal().push_back("update " + name);
    window::update();
  }
  bool handle_event(event*) override
  {
    journal().push_back("event " + name);
    return consumes;
  }
};
inline int probe_window::alive = 0;

class probe_container : public multiwindow
{
 public:
  std::string name;
  explicit probe_container(std::string name, color bg = 0) : multiwindow(bg), name(std::move(name))
  {}
  ~probe_container() override { journal().push_back("~" + name); }
};

// The top of a tree: keeps a capture list as a display does and draws onto a
// recording surface at its own origin.
class test_root : public multiwindow_multipane
{
 public:
  recording_panel surface;
  List<window> captures;  // not owned; newest at the tail
  int panes_changed = 0;

  test_root(int w, int h, int panes = 3) : multiwindow_multipane(0x0001, panes), surface(w, h)
  {
    width = w;
    height = h;
    row_pitch = w;
  }
  ~test_root() override { captures.clear(); }

  void set_pixel(point p, color c) override { surface.set_pixel(p, c); }
  color get_pixel(point p) override { return surface.get_pixel(p); }
  void fill_rectangle(color c, point a, point b) override { surface.fill_rectangle(c, a, b); }
  void draw_line(color c, float x0, float y0, float x1, float y1) override
  {
    surface.draw_line(c, x0, y0, x1, y1);
  }
  void draw_circle(color c, float cx, float cy, float r) override
  {
    surface.draw_circle(c, cx, cy, r);
  }
  void draw_text(const char* text, color c, int x, int y, int flags) override
  {
    surface.draw_text(text, c, x, y, flags);
  }
  int text_width(const char* text) override { return surface.text_width(text); }
  bool draw_svg_file(const char* file, int x, int y, int w, int h) override
  {
    return surface.draw_svg_file(file, x, y, w, h);
  }

  void capture_events(window* w) override
  {
    if (!captures.find(w))
      captures.append(new ListElement<window>(w, 0));
  }
  void release_events(window* w) override
  {
    if (ListElement<window>* e = captures.find(w))
      captures.remove_element(e);
  }
  display* get_display() override { return reinterpret_cast<display*>(this); }
  void pane_changed() override { panes_changed++; }

  bool handle_event(event* e) override
  {
    for (ListElement<window>* c = captures.tail; c; c = c->prev_element())
      if (c->item->handle_event(e))
        return true;
    return child_count ? multiwindow::handle_event(e) : true;
  }
};

inline event press_at(int x, int y)
{
  event e{};
  e.type = EVENT_PRESS;
  e.touch_count = 1;
  e.position[0] = {x, y};
  return e;
}
