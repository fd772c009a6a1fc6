#pragma once
// The display for the monitor on the board's DisplayPort: three DRM dumb buffers flipped on the
// display controller, a background image in memory, and input from the evdev devices with the
// touch-screen calibration applied.

#include <cstdint>

#include "toolkit/display.h"
#include "display/local_display_panel.h"
#include "input/calibration_target.h"
#include "input/input_event_handler.h"
#include "input/input_feedback.h"

class touchscreen_calibration;

constexpr int64_t POINTER_HIDE_US = 3000000;
constexpr int64_t TOUCH_AREAS_US = 1000000;

class local_display : public display, public input_feedback, public calibration_target
{
 public:
  local_display_panel* shown;  // scanned out
  local_display_panel* back;   // the next frame is drawn here
  local_display_panel* spare;  // shown until the last flip
  backing_panel* background_image;
  int32_t row_pitch;
  int32_t background_depth = 0;
  int32_t pointer_x = 0, pointer_y = 0;
  bool pointer_shown = false;
  int64_t pointer_time = 0;
  touchscreen_calibration* calibration = nullptr;
  uint32_t crtc;
  int fd;
  input_event_handler* input = nullptr;

  local_display(int width, int height, local_display_panel* shown, local_display_panel* back,
                local_display_panel* spare, uint32_t crtc, int fd, int panes);
  // The frames are the card's; the drop destroys them first.
  ~local_display() override;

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

  void draw() override;
  void beep_touch_recognized() override;
  void beep_entry_accepted() override;
  void beep_entry_rejected() override;
  void begin_background() override;
  void end_background() override;
  void reset_background() override;
  bool refresh() override;
  void process_input() override;
  bool is_calibrating() override;
  void draw_graph_data(color c, int n, const float* pairs, float x_start, float x_step,
                       float x_at_left, float x_at_right, float y_at_bottom, float y_at_top,
                       float x_offset, float y_offset, float width, float height) override;
  void draw_waterfall(const waterfall_picture& w) override;
  void show_message_box(const char* text, int font_size, color foreground,
                        color background) override;
  virtual void draw_pointer(panel* p);

  multiwindow_multipane* calibrated_window() override { return this; }

  // One event taken from the input devices (the body of process_input).
  void take_event(event e);

 private:
  panel* target()
  {
    return background_depth > 0 ? static_cast<panel*>(background_image) : static_cast<panel*>(back);
  }
  void start_calibration();
  // Forgets a calibration window that ended itself.
  void forget_finished_calibration();
  // Shows back; false while the previous flip is still pending.
  bool flip();
};

// Pixel rendering of one graph curve (columns of minimum and maximum) onto any panel.
void draw_graph_pixels(panel* p, color c, int n, const float* pairs, float x_start, float x_step,
                       float x_at_left, float x_at_right, float y_at_bottom, float y_at_top,
                       float x_offset, float y_offset, float width, float height);
