#pragma once
// The top of a window tree for one output (the DisplayPort monitor, the web browsers, or the
// multiplexer standing for whichever of them is in charge): beeps, a stored background image,
// frames, input, graph curves and message boxes on top of the window tree.

#include <sys/time.h>

#include <cstdint>

#include "toolkit/waterfall_picture.h"
#include "toolkit/list.h"
#include "toolkit/multiwindow_multipane.h"
#include "util/time_of_day.h"

class display : public multiwindow_multipane
{
 public:
  List<window> capture_list;  // not owned; the most recently added at the tail
  bool ignore_touch = false;
  int64_t hold_off_us = 0;
  timeval hold_off_start{};
  // Time of day (µs) of the last input this output took; the multiplexer gives charge to the
  // output with the latest.
  int64_t last_input = 0;

  display(int width, int height, int panes);
  ~display() override;

  bool handle_event(event* e) override;
  void capture_events(window* w) override;
  void release_events(window* w) override;  // null aborts
  void ignore_rest_of_touch() override;
  display* get_display() override;
  void pane_changed() override;

  virtual void beep_touch_recognized() = 0;
  virtual void beep_entry_accepted() = 0;
  virtual void beep_entry_rejected() = 0;
  virtual void begin_background() = 0;  // drawing goes to the background image
  virtual void end_background() = 0;
  virtual void reset_background() = 0;
  virtual void release_all_captures();
  virtual void hold_off_input(int64_t us);  // swallow input for that long from now
  virtual bool refresh() = 0;               // false when the output cannot take a frame now
  virtual void process_input() = 0;
  virtual bool is_calibrating();
  // Asks the output to save what the server offers at `path` (a browser downloads it); an output
  // that cannot save anything ignores it.
  virtual void offer_download(const char* /*path*/) {}
  virtual void draw_graph_data(color c, int n, const float* pairs, float x_start, float x_step,
                               float x_at_left, float x_at_right, float y_at_bottom, float y_at_top,
                               float x_offset, float y_offset, float width, float height) = 0;
  // The rows of a waterfall picture, newest at the top of its plot; by default painted onto the
  // display's own surface.
  virtual void draw_waterfall(const waterfall_picture& w);
  virtual void show_message_box(const char* text, int font_size, color foreground,
                                color background) = 0;
  virtual bool caught_up();
};

// The notice a display shows while another output is in charge.
void show_other_display_notice(display* d);
