#pragma once
// The display multiplexer: the one display application code talks to. It holds the
// application's windows and hangs itself into whichever output is primary (the one with the
// latest input); drawing on it goes straight to the primary.

#include <pthread.h>

#include "toolkit/display.h"
#include "display/remote_display.h"
#include "util/runnable.h"

constexpr int MAX_LOCAL_DISPLAYS = 20;

class displays : public display, public runnable
{
 public:
  display* local_displays[MAX_LOCAL_DISPLAYS] = {};  // owned; only the first is used
  int local_display_count = 0;
  remote_display* web;  // owned: the browsers
  int panes;
  // Held by the main thread around process_input, tick and refresh, and by the monitor check
  // while it changes the local displays and the tree.
  pthread_mutex_t lock;

  // Takes the output for the browsers, which the application builds. Without watch_monitor no
  // thread looks for the local monitor (tests run the check themselves).
  displays(int panes, remote_display* web, bool watch_monitor = true);
  ~displays() override;

  display* primary() const { return static_cast<display*>(parent); }
  // Where drawing goes: the primary, or the browsers while they are sent the monitor's picture.
  display* target() const { return mirror_target ? mirror_target : primary(); }
  display* mirror_target = nullptr;
  // The browsers watch the monitor at most this often: each picture is the whole tree drawn
  // once more.
  static constexpr int64_t MIRROR_PERIOD_US = 200000;
  int64_t last_mirror_us = 0;
  // Renewed each pass while under remote control, so input waits out no hold-off afterwards.
  static constexpr int64_t REMOTE_HOLD_OFF_US = 50000;

  // The last refresh brought a frame to someone: the monitor, or a browser in charge. The
  // browsers' output without one, or no output at all, draws for nobody.
  bool frame_reached_a_viewer = false;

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

  void tick() override;
  void ignore_rest_of_touch() override;
  void pane_changed() override;
  void beep_touch_recognized() override;
  void beep_entry_accepted() override;
  void beep_entry_rejected() override;
  void offer_download(const char* path) override;
  void begin_background() override;
  void end_background() override;
  void reset_background() override;
  void hold_off_input(int64_t us) override;
  bool refresh() override;
  void process_input() override;
  bool is_calibrating() override;
  void draw_graph_data(color c, int n, const float* pairs, float x_start, float x_step,
                       float x_at_left, float x_at_right, float y_at_bottom, float y_at_top,
                       float x_offset, float y_offset, float width, float height) override;
  void draw_waterfall(const waterfall_picture& w) override;
  void show_message_box(const char* text, int font_size, color foreground,
                        color background) override;
  bool caught_up() override;

  void run() override;  // the monitor check every 2 s

  // Gives charge to the output with the latest input (the monitor on a tie).
  void choose_primary();
  // The monitor's picture to the browsers that watch it, when one is due.
  void mirror_to_browsers();
};

// The multiplexer of the program, parent of every application window.
extern displays* the_displays;

// Looks for a monitor on the DisplayPort and attaches or drops the local display; called by the
// multiplexer's thread every 2 s.
void check_local_display(displays* d, int panes);
