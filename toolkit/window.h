#pragma once
// A window is a panel that draws into its parent at an offset and an event
// listener. Ownership runs down the tree: deleting a window deletes its
// subtree, and a window deleted on its own unhooks itself from its parent.

#include <cstdint>

#include "toolkit/event.h"
#include "toolkit/panel.h"

class display;  // the root of a tree, one per output

class window : public panel, public event_listener
{
 public:
  window* parent = nullptr;  // not owned; always the multiwindow that added it
  int32_t x_offset = 0;
  int32_t y_offset = 0;
  color background;
  bool in_layout = true;     // placed and drawn by the parent's grid layout
  bool needs_redraw = true;  // must paint itself at the next update
  bool changed = true;       // something in the subtree was or must be painted

  explicit window(color background);
  ~window() override;

  // Drawing passes to the parent with the offset added. Raw set_pixel outside
  // the window aborts; fill_rectangle is clamped to the window first.
  void set_pixel(point p, color c) override;
  color get_pixel(point p) override;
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

  virtual void mark_changed();             // own and every ancestor's `changed`
  virtual void request_redraw();           // `needs_redraw`, parent marked changed
  virtual void draw();                     // paint; default only updates the flags
  virtual void update();                   // bring the subtree up to date
  virtual void draw_touch_hints();         // per-frame overlay pass
  bool handle_event(event* e) override;    // true if consumed
  virtual void capture_events(window* w);  // w (null: this) sees every event first
  virtual void release_events(window* w);  // ends that capture (null: this)
  virtual void ignore_rest_of_touch();
  virtual display* get_display();  // aborts without a parent
  virtual void tick();             // per-frame call

  // Stores a new place and size; an actual change asks for a redraw here and
  // in the parent, which must repaint the area the window left.
  void set_geometry(int x, int y, int w, int h);

  // Position of the top-left corner in display coordinates.
  point absolute_origin() const;
  // True when position[0] lies in the window, its first row and column excluded.
  bool hit(const event* e) const;
};

// The first part of a display's frame: draw the top if it needs it, then
// update the changed parts of the tree.
void bring_window_tree_up_to_date(window* top);
