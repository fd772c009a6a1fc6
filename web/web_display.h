#pragma once
// The display standing for all web browsers together. One ready browser is current: the tree
// is drawn for it as protocol commands and its input becomes events; every other browser shows
// the notice that another display is active until it is used.

#include "display/remote_display.h"
#include "toolkit/motion_state.h"
#include "web/web_interface.h"
#include "web/touch_gesture.h"
#include "web/web_protocol.h"

struct ws_event;

// Browser layers: 0 shows the background, 1 the overlay; 2 and 3 are where they are drawn.
constexpr int WEB_LAYER_BACKGROUND_SHOWN = 0;
constexpr int WEB_LAYER_OVERLAY_SHOWN = 1;
constexpr int WEB_LAYER_BACKGROUND = 2;
constexpr int WEB_LAYER_OVERLAY = 3;

// Layers 0 and 1 shown, all others hidden (a WS_COMMAND_SET_LAYER_VISIBILITY mask).
constexpr int WEB_SHOWN_LAYERS = (1 << WEB_LAYER_BACKGROUND_SHOWN) | (1 << WEB_LAYER_OVERLAY_SHOWN);

constexpr const char* WEB_FONT_FAMILY = "Helvetica";
constexpr int WEB_TEXT_CENTRED = DRAW_TEXT_X_CENTER | DRAW_TEXT_Y_CENTER;

// The notice a browser shows while another display is in charge: font size, colour and how far
// its first line stands above the middle of the page.
constexpr int WEB_NOTICE_FONT_SIZE = 40;
constexpr color WEB_NOTICE_COLOR = 0x021F;
constexpr int WEB_NOTICE_LINE_SPACING = 60;

// Room around a message box's text.
constexpr int WEB_MESSAGE_BOX_MARGIN = 60;

// Commands in the notice: font, visibility, a clear of every layer, layer choice, two texts.
constexpr int WEB_NOTICE_COMMANDS = 3 + WS_LAYER_COUNT + 2;

// Events taken from one browser in one process_input call: a browser that floods cannot keep
// the main loop in there.
constexpr int WEB_EVENTS_PER_PASS = WS_EVENT_SLOTS;

// Frames that only redraw the overlay (touch hints, curves) go out at most this often: a browser
// shows 60 frames a second, and an idle menu would otherwise send one per main-loop pass
// (about 2000 a second), which keeps a browser's machine busy and its input late.
constexpr int64_t WEB_OVERLAY_FRAME_PERIOD_US = 1000000 / 60;
// Without a frame limit: frames that change nothing go at most this often. A browser behind (no
// acknowledgement yet, or no room for its notice) is looked at this often.
constexpr int64_t WEB_UNLIMITED_FRAME_GAP_US = 400;
constexpr int64_t WEB_LOOK_WHILE_BEHIND_US = 20000;

class web_display : public remote_display
{
 public:
  web_interface* server;
  web_socket_connection* current = nullptr;
  int32_t current_id = -1;
  int32_t current_layer = -1;
  int32_t font_size = 0;
  int32_t background_depth = 0;
  int64_t last_beep;
  int last_beep_id = 0;  // the kind of the last beep sent
  // The current browser's touch gesture; its events reach the tree through gesture_target.
  touch_gesture gesture;
  uint8_t buttons = 0;
  int64_t overlay_frame_period_us = WEB_OVERLAY_FRAME_PERIOD_US;
  int64_t last_frame_us = 0;

  explicit web_display(int panes);
  // The program never ends its web display; tests do, and the server goes with it.
  ~web_display() override;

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
  void offer_download(const char* path) override;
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
  bool caught_up() override;

  // Before each primary decision: lets closed connections go and picks the current browser.
  void select_connection() override;
  bool has_current() const override { return current; }

  // Writes the notice straight into a browser that is not current.
  static void send_notice(web_socket_connection* c);

 private:
  int drawing_layer() const
  {
    return background_depth > 0 ? WEB_LAYER_BACKGROUND : WEB_LAYER_OVERLAY;
  }
  void select_layer(int layer);
  // Ends a frame: the overlay drawn becomes the one shown.
  void show_overlay();
  void beep(int id);
  void show_touch_areas_and_reject();
  bool dispatch(event e, int type);
  // Marks the notice as owed to every other browser not already showing it; it is written by
  // send_due_notices once it fits, so each browser gets it once per switch.
  void notice_to_others();
  void send_due_notices();
  void choose_current();
  void make_current(web_socket_connection* c);
  static bool can_claim(const web_socket_connection* c);
  bool another_browser_wants_the_display() const;
  // One event of the current browser.
  void take_event(const ws_event& w);

  class gesture_events : public touch_gesture_target
  {
   public:
    web_display* owner;
    explicit gesture_events(web_display* owner) : owner(owner) {}
    bool dispatch(event e, int type) override;
    void reject() override;
  };
  gesture_events gesture_target{this};
};
