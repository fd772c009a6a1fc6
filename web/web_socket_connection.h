#pragma once
// One browser's web socket: its state, a ring of drawing commands (main thread writes, server
// thread sends) and a ring of input events (server thread writes, main thread reads). Each ring
// has one writer and one reader and no lock: a side fills or empties its slot first and then
// publishes its own index with release ordering; the other side reads it with acquire.

#include <libwebsockets.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <functional>

#include "util/time_of_day.h"
#include "web/peer_reports.h"
#include "web/web_waterfall.h"

// The fuzz build, which compiles the web sources itself, gives smaller command slots and fewer
// event slots: a record of this size, made per input under AddressSanitizer, costs more than the
// rest of the input. The program always has these.
#ifndef QEV_WS_COMMAND_SLOT_BYTES
#define QEV_WS_COMMAND_SLOT_BYTES 50000
#endif
#ifndef QEV_WS_EVENT_SLOTS
#define QEV_WS_EVENT_SLOTS 128
#endif
constexpr int WS_COMMAND_SLOTS = 64;
constexpr int WS_COMMAND_SLOT_BYTES = QEV_WS_COMMAND_SLOT_BYTES;
constexpr int WS_EVENT_SLOTS = QEV_WS_EVENT_SLOTS;
constexpr int WS_EVENT_SLOT_BYTES = 1000;
// Longest piece of a command message one write passes; a longer one goes on in continuation
// frames.
constexpr int WS_MAX_WRITE_BYTES = 100000;

// Bytes gathered so far of an incoming message after another fragment. Past a slot's size only
// "too long" matters, so the count stops just above it: one endless message cannot overflow it.
inline int32_t event_bytes_after_fragment(int32_t received, int length)
{
  int64_t total = (int64_t)received + length;
  return total > WS_EVENT_SLOT_BYTES ? WS_EVENT_SLOT_BYTES + 1 : (int32_t)total;
}
constexpr int64_t WS_CATCH_UP_LIMIT_US = 5000000;
// How long a ring may stay full before its browser is taken to have stopped reading (commands)
// or to be flooding us (events); the connection is then closed.
constexpr int64_t WS_BLOCKED_LIMIT_US = 3000000;
// A web socket that has sent no valid size this long after it opened is closed: a browser sends
// its size 200 ms after the socket opens, and until then the connection is of no use to anyone.
constexpr int WS_FIRST_SIZE_DEADLINE_S = 5;

// A command slot keeps room in front of the message for the frame header libwebsockets writes,
// so a message is built in place and sent from there.
struct ws_command_slot
{
  unsigned char header_room[LWS_PRE];
  alignas(4) unsigned char data[WS_COMMAND_SLOT_BYTES];
};

struct ws_event_slot
{
  alignas(4) unsigned char data[WS_EVENT_SLOT_BYTES];
};

class web_socket_connection
{
 public:
  int32_t id;
  lws* wsi;
  lws_context* context;  // to wake the server thread

  pthread_mutex_t mutex;
  pthread_cond_t condition;
  int32_t text_size_width = 100;
  int32_t text_size_height = 20;

  std::atomic<bool> ready{false};
  std::atomic<bool> closing{false};
  // Set by the server thread when the socket has closed; the main thread then unlinks and frees
  // the record (web_interface::remove_closed_connections), so neither thread waits for the other.
  std::atomic<bool> gone{false};
  // A wake-up of the server thread is on its way: further commands of a burst need none. The
  // server thread clears it before it next looks at the ring (request_writeable_everywhere).
  std::atomic<bool> wake_pending{false};
  std::atomic<int32_t> graphs_sent{0};
  std::atomic<int32_t> graphs_acknowledged{0};
  std::atomic<int32_t> width{1920};
  std::atomic<int32_t> height{1080};
  // Each connection keeps its own time, so one browser that keeps up cannot hide another that
  // does not.
  int64_t last_caught_up_us;

  ws_command_slot commands[WS_COMMAND_SLOTS];
  std::atomic<int32_t> command_write{0};
  std::atomic<int32_t> command_read{0};
  ws_event_slot events[WS_EVENT_SLOTS];
  std::atomic<int32_t> event_write{0};
  std::atomic<int32_t> event_read{0};

  // ---- server thread only ----

  // Since when a complete incoming event has waited for room in the event ring; 0 for none.
  int64_t event_held_since_us = 0;
  int event_held_looks = 0;
  // Reports of bad messages from this browser, one limit for each kind.
  peer_report_limit too_long_reports{"oversized packets"};
  peer_report_limit mismatch_reports{"mismatched packets"};

  // ---- main thread only: the web display's bookkeeping ----

  // The "another display is active" notice is owed to this browser, or already on its screen.
  bool notice_due = false;
  bool shows_notice = false;
  // Since when the main thread has needed room in the command ring and found none, with the
  // server thread sending nothing meanwhile; 0 while there is room.
  int64_t waiting_for_room_since_us = 0;
  int32_t read_index_seen = 0;
  // Asked while a full ring is waited for: true ends the wait, drops the command and marks the
  // frame lost, so the browser gets a whole new frame once it is drawn for again.
  std::function<bool()> stop_waiting;
  bool frame_lost = false;
  // The waterfall pictures this browser holds.
  waterfalls_seen waterfalls;
  // Reports of events the display cannot use.
  peer_report_limit event_reports{"unhandled packets"};

  // Records alive in this process; a closed connection's record must be gone.
  static std::atomic<int> live_records;

  web_socket_connection(int32_t id, lws* wsi, lws_context* context);
  ~web_socket_connection();
  web_socket_connection(const web_socket_connection&) = delete;
  web_socket_connection& operator=(const web_socket_connection&) = delete;
  // Records are mapped and unmapped whole: the allocator would keep a freed record's 3.3 MB
  // (its threshold for mapping rises past that size once one is freed), so a program that had
  // many browsers would keep their memory for good. Null when there is no memory for one.
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* record, size_t size);

  // ---- main thread: commands ----

  // Waits for a free slot and returns the message area with type and length filled in; null
  // when the command is dropped (closing, not ready any more, or blocked for 3 s).
  unsigned char* begin_command(int32_t type, int32_t length);
  // True when `slots` commands fit now. A browser that has left no room for 3 s while the
  // server thread could send nothing to it has stopped reading: it is marked closing.
  bool room_for(int slots);
  // Publishes the slot begun last and wakes the server thread.
  void end_command();
  // Wakes the server thread unless a wake-up is already pending.
  void wake_service();

  void write_rectangle(uint32_t rgba, float x1, float y1, float x2, float y2);
  void write_triangle(uint32_t rgba, float x0, float y0, float x1, float y1, float x2, float y2);
  void write_circle(uint32_t rgba, float cx, float cy, float r);
  void write_line(uint32_t rgba, float stroke_width, float x1, float y1, float x2, float y2);
  // n columns of (min, max); more than a slot holds are cut off.
  void write_graph_data(uint32_t rgba, int n, const float* pairs, float x_start, float x_step,
                        float x_at_left, float x_at_right, float y_at_bottom, float y_at_top,
                        float x_offset, float y_offset, float width, float height);
  // Texts longer than a slot holds are cut off.
  void write_text(const char* text, uint32_t rgba, int flags, float x, float y);
  void write_font(int size, const char* family);
  void write_multicolored_text(const char* text, const uint32_t rgba[22], int flags, float x,
                               float y);
  void write_svg_from_web(float x, float y, float w, float h, const char* path);
  void write_layer_command(int32_t type, int32_t value);              // 201 … 205
  void write_layer_to_layer(int32_t type, int32_t from, int32_t to);  // 206, 207
  void write_beep(int32_t id);
  void write_text_size(const char* text);
  void write_download(const char* path);
  // Rows first_row … first_row + n - 1 of the picture (0 the newest), after moving the browser's
  // copy down by `scroll` rows (WS_WATERFALL_NEW_PICTURE: a blank one). False when dropped.
  bool write_waterfall(const waterfall_picture& p, int32_t scroll, int32_t first_row, int32_t n);

  // Flow control before a frame: true when every graph sent was acknowledged; a connection
  // behind for more than 5 s is closed.
  bool caught_up();

  // Asks the browser to measure text; (100, 20) on time-out or when not ready.
  void query_text_size(const char* text, int* w, int* h);

  // ---- main thread: events ----

  bool event_pending() const;
  // The message at the read slot; valid until next_event_done().
  const unsigned char* peek_event() const;
  void next_event_done();

  // ---- server thread ----

  bool command_queue_empty() const;
  bool command_queue_full() const;
  bool event_queue_full() const;
  // Slots the writer may fill before the ring is full.
  int free_command_slots() const;

 private:
  int32_t pending_slot = -1;
  // A command of a count and that many characters (NUL after them), cut to fit one slot.
  void write_counted_text(int32_t type, int fixed, const char* text);
};
