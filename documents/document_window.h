#pragma once

#include <cstdint>

#include "toolkit/multiwindow.h"

// Shows the document `name` in `directory` (the folder directory/name holding name_001.svg,
// name_002.svg, ...) page by page. A tap on the right half turns to the next page, on the left
// half to the previous one; a drag along the width scrubs through the pages; two fingers or the
// wheel zoom, the middle button pans; holding two fingers or the middle button shows the whole
// page again. A page is rendered when the gesture that changed it ends.
class document_window : public multiwindow
{
 public:
  char directory[200];
  char name[100];
  char document_path[400];
  int32_t page = 1;
  int32_t page_count = 0;
  bool pages_known = false;
  int32_t svg_width = 0;  // of the first page rendered, used for every page
  int32_t svg_height = 0;
  double zoom = 1.0;     // within MIN_ZOOM ... MAX_ZOOM
  int32_t center_x = 0;  // where the page's centre lies in the window
  int32_t center_y = 0;
  int32_t drawn_width = 0;
  int32_t drawn_height = 0;

  // Gesture state: a pinch, pan or wheel zoom in progress, and where it started.
  bool adjusting = false;
  int32_t anchor_x = 0;
  int32_t anchor_y = 0;
  double zoom_start = 1.0;
  int32_t center_start_x = 0;
  int32_t center_start_y = 0;
  double distance_start = 1.0;
  bool show_page_number = false;
  // A one-finger press: where it began, and whether it has moved far enough to slide through
  // the pages (a browser's tap may bring a drag that has not moved).
  int32_t press_x = 0;
  bool sliding = false;
  static constexpr int SLIDE_PIXELS = 10;
  int32_t settle_frames = 0;  // frames left before a wheel zoom is rendered

  static constexpr double MIN_ZOOM = 0.5;
  static constexpr double MAX_ZOOM = 4.0;

  document_window(const char* directory, const char* name);

  // The file of page k: "<document_path>/<name>_NNN.svg".
  void page_file(int k, char* out, int size);

  void draw() override;
  void update() override;
  void draw_touch_hints() override;
  bool handle_event(event* e) override;

  // Gestures, with positions relative to the window.
  void one_touch(const event* e, int x, int y);
  void two_touches(const event* e, int x0, int y0, int x1, int y1);
  void middle_button(const event* e, int x, int y);
  void wheel(const event* e, int x, int y);
  void reset_view();

 private:
  void show_message(const char* text);
  void pan_to(int x, int y);
  // A pinch, pan or wheel zoom begins: the anchor, the zoom and the centre it starts from.
  void start_adjusting(int x, int y);
  void end_adjusting();
  // Two fingers or the middle button held long enough show the whole page again.
  void reset_on_hold(const event* e);
};
