/*
 * Builds drawing commands as little-endian messages directly in a connection's ring slots and
 * hands them to the server thread; input events come back through a second ring. A write method
 * reserves a slot with begin_command, fills the fields behind the 8-byte header and publishes with
 * end_command; a null slot means the command is dropped. Graph and waterfall commands carry a
 * running count, and caught_up compares it with the browser's acknowledgements to hold back
 * frames. A stalled connection is only marked closing here and the server thread woken to act on
 * it.
 */
#include "web/web_socket_connection.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "web/web_protocol.h"

std::atomic<int> web_socket_connection::live_records{0};

namespace {

// The wire is little-endian, as are the board and the hosts we build on.
inline void put_int(unsigned char* m, int offset, int32_t v)
{
  // memcpy copies the host's bytes unchanged and puts no alignment demand on m + offset.
  memcpy(m + offset, &v, 4);
}
inline void put_uint(unsigned char* m, int offset, uint32_t v)
{
  memcpy(m + offset, &v, 4);
}
inline void put_float(unsigned char* m, int offset, float v)
{
  memcpy(m + offset, &v, 4);
}

// Length of text that fits a slot after the fixed part of its message.
int fitting_length(const char* text, int fixed)
{
  // The fixed part already counts the closing zero, so a cut text still has room for it: with
  // 50000-byte slots and 29 fixed bytes, at most 49971 bytes of text are kept.
  size_t n = strlen(text);
  size_t room = WS_COMMAND_SLOT_BYTES - fixed;
  return (int)(n < room ? n : room);
}

// Steps a ring index and wraps at the end: with 64 slots, 62 gives 63 and 63 gives 0.
int next_index(int i, int slots)
{
  return i + 1 == slots ? 0 : i + 1;
}

}  // namespace

web_socket_connection::web_socket_connection(int32_t id, lws* wsi, lws_context* context)
    : id(id), wsi(wsi), context(context), last_caught_up_us(time_of_day_us())
{
  pthread_mutex_init(&mutex, nullptr);
  pthread_cond_init(&condition, nullptr);
  live_records.fetch_add(1);
}

// Being noexcept, a null result makes the new expression yield null without running the
// constructor, so whoever creates a record must check for it. mmap reports failure as MAP_FAILED,
// which is not null and has to be translated.
void* web_socket_connection::operator new(size_t size) noexcept
{
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

// munmap needs the length of the mapping, hence the sized form of delete; size is the same object
// size that operator new mapped.
void web_socket_connection::operator delete(void* record, size_t size)
{
  munmap(record, size);
}

web_socket_connection::~web_socket_connection()
{
  pthread_cond_destroy(&condition);
  pthread_mutex_destroy(&mutex);
  live_records.fetch_sub(1);
}

void web_socket_connection::wake_service()
{
  // Whatever this thread published before the exchange is seen by the server thread once it has
  // cleared the flag (acq_rel on both sides), so a skipped wake-up loses nothing.
  if (context && !wake_pending.exchange(true, std::memory_order_acq_rel))
    lws_cancel_service(context);
}

bool web_socket_connection::command_queue_empty() const
{
  return command_read.load(std::memory_order_acquire) ==
         command_write.load(std::memory_order_acquire);
}

// One slot always stays unused, because equal indices already mean empty. A ring of 64 therefore
// holds at most 63 commands.
bool web_socket_connection::command_queue_full() const
{
  return next_index(command_write.load(std::memory_order_acquire), WS_COMMAND_SLOTS) ==
         command_read.load(std::memory_order_acquire);
}

int web_socket_connection::free_command_slots() const
{
  // The difference goes negative once the writer has wrapped: write 3 and read 60 give -57, plus
  // 64 is 7 used, leaving 56 free. Called on the writing thread, the answer can only be too low,
  // since the other side does nothing but free slots.
  int used =
      command_write.load(std::memory_order_acquire) - command_read.load(std::memory_order_acquire);
  if (used < 0)
    used += WS_COMMAND_SLOTS;
  return WS_COMMAND_SLOTS - 1 - used;
}

bool web_socket_connection::event_queue_full() const
{
  return next_index(event_write.load(std::memory_order_acquire), WS_EVENT_SLOTS) ==
         event_read.load(std::memory_order_acquire);
}

bool web_socket_connection::room_for(int slots)
{
  if (free_command_slots() >= slots)
  {
    waiting_for_room_since_us = 0;
    return true;
  }
  int64_t now = time_of_day_us();
  // A moved read index shows that the server thread is still sending, so a slow browser restarts
  // the clock and only a standstill counts towards the limit.
  int32_t read = command_read.load(std::memory_order_acquire);
  // The time counts from the last slot the server thread sent.
  if (!waiting_for_room_since_us || read != read_index_seen)
  {
    waiting_for_room_since_us = now;
    read_index_seen = read;
  }
  else if (now - waiting_for_room_since_us > WS_BLOCKED_LIMIT_US)
  {
    printf("WS command queue blocked too long -- closing connection.\n");
    // The flag goes up before the wake-up so that the server thread sees it when it looks. The
    // caller still gets false, and begin_command gives up on its next pass.
    closing.store(true, std::memory_order_release);
    wake_service();
  }
  return false;
}

unsigned char* web_socket_connection::begin_command(int32_t type, int32_t length)
{
  for (int looks = 1;; looks++)
  {
    // Checked on every pass, since room_for itself may have set the flag during the previous one.
    if (closing.load(std::memory_order_acquire))
      return nullptr;
    if (room_for(1))
      break;
    // The rest of a frame already given up is dropped at once while the ring stays full.
    if (frame_lost)
      return nullptr;
    // Reached after two sleeps, and at most once per command however long the wait lasts.
    if (looks == 3)
      printf("WS command queue full, blocked at least twice.\n");
    usleep(1000);
    // Looked at only after a full ring: while there is room, commands are accepted even before the
    // connection is ready and stay queued.
    if (!ready.load(std::memory_order_acquire))
      return nullptr;
    if (stop_waiting && stop_waiting())
    {
      // From here on, commands that meet a full ring return at once instead of each waiting again;
      // one that finds room is still written.
      frame_lost = true;
      return nullptr;
    }
  }
  // Relaxed is enough because this thread is the only one that stores command_write. The slot
  // stays invisible to the server thread until end_command, so an abandoned one is simply reused.
  pending_slot = command_write.load(std::memory_order_relaxed);
  unsigned char* m = commands[pending_slot].data;
  put_int(m, 0, type);
  // The length is stored as given, so it must equal the bytes the caller goes on to fill and must
  // fit the slot.
  put_int(m, 4, length);
  return m;
}

// Call only after begin_command returned a slot, and after the last field is written: the release
// store makes those bytes visible to the server thread, which may send them immediately. Without a
// begun slot, pending_slot is -1 and the write index would jump to 0.
void web_socket_connection::end_command()
{
  command_write.store(next_index(pending_slot, WS_COMMAND_SLOTS), std::memory_order_release);
  pending_slot = -1;
  if (ready.load(std::memory_order_acquire))
    wake_service();
}

void web_socket_connection::write_rectangle(uint32_t rgba, float x1, float y1, float x2, float y2)
{
  // 28 bytes are the 8-byte header, the colour and four floats; the length must match the table in
  // web_protocol.h.
  unsigned char* m = begin_command(WS_COMMAND_RECTANGLE, 28);
  if (!m)
    return;
  put_uint(m, 8, rgba);
  put_float(m, 12, x1);
  put_float(m, 16, y1);
  put_float(m, 20, x2);
  put_float(m, 24, y2);
  end_command();
}

void web_socket_connection::write_triangle(uint32_t rgba, float x0, float y0, float x1, float y1,
                                           float x2, float y2)
{
  unsigned char* m = begin_command(WS_COMMAND_TRIANGLE, 36);
  if (!m)
    return;
  put_uint(m, 8, rgba);
  put_float(m, 12, x0);
  put_float(m, 16, y0);
  put_float(m, 20, x1);
  put_float(m, 24, y1);
  put_float(m, 28, x2);
  put_float(m, 32, y2);
  end_command();
}

void web_socket_connection::write_circle(uint32_t rgba, float cx, float cy, float r)
{
  unsigned char* m = begin_command(WS_COMMAND_CIRCLE, 24);
  if (!m)
    return;
  put_uint(m, 8, rgba);
  put_float(m, 12, cx);
  put_float(m, 16, cy);
  put_float(m, 20, r);
  end_command();
}

void web_socket_connection::write_line(uint32_t rgba, float stroke_width, float x1, float y1,
                                       float x2, float y2)
{
  unsigned char* m = begin_command(WS_COMMAND_LINE, 32);
  if (!m)
    return;
  put_uint(m, 8, rgba);
  put_float(m, 12, stroke_width);
  put_float(m, 16, x1);
  put_float(m, 20, y1);
  put_float(m, 24, x2);
  put_float(m, 28, y2);
  end_command();
}

void web_socket_connection::write_graph_data(uint32_t rgba, int n, const float* pairs,
                                             float x_start, float x_step, float x_at_left,
                                             float x_at_right, float y_at_bottom, float y_at_top,
                                             float x_offset, float y_offset, float w, float h)
{
  // A column is two floats, 8 bytes, so a 50000-byte slot holds (50000 - 60) / 8 = 6242 columns.
  const int max_columns = (WS_COMMAND_SLOT_BYTES - WS_GRAPH_DATA_FIXED_BYTES) / 8;
  if (n < 0)
    n = 0;
  if (n > max_columns)
    n = max_columns;
  unsigned char* m = begin_command(WS_COMMAND_GRAPH_DATA, WS_GRAPH_DATA_FIXED_BYTES + 8 * n);
  if (!m)
    return;
  put_uint(m, 8, rgba);
  put_int(m, 12, n);
  put_float(m, 16, x_start);
  put_float(m, 20, x_step);
  put_float(m, 24, x_at_left);
  put_float(m, 28, x_at_right);
  put_float(m, 32, y_at_bottom);
  put_float(m, 36, y_at_top);
  put_float(m, 40, x_offset);
  put_float(m, 44, y_offset);
  put_float(m, 48, w);
  put_float(m, 52, h);
  // Counted only once a slot is secured; counting a dropped graph would leave caught_up waiting
  // for an acknowledgement that cannot come. Plain load and store suffice as long as one thread
  // sends.
  int32_t count = graphs_sent.load(std::memory_order_relaxed) + 1;
  graphs_sent.store(count, std::memory_order_release);
  put_int(m, 56, count);
  memcpy(m + 60, pairs, 8 * (size_t)n);
  end_command();
}

// Unlike the graph, n is not cut here: the caller must keep 44 + width * n within a slot. At 800
// pixels wide, a 50000-byte slot takes 62 rows.
bool web_socket_connection::write_waterfall(const waterfall_picture& p, int32_t scroll,
                                            int32_t first_row, int32_t n)
{
  unsigned char* m = begin_command(WS_COMMAND_WATERFALL, WS_WATERFALL_FIXED_BYTES + p.width * n);
  if (!m)
    return false;
  put_int(m, 8, p.id);
  put_int(m, 12, p.width);
  put_int(m, 16, p.height);
  put_float(m, 20, p.left);
  put_float(m, 24, p.top);
  put_int(m, 28, scroll);
  put_int(m, 32, first_row);
  put_int(m, 36, n);
  // Shares the counter with write_graph_data, so caught_up waits for waterfalls as well.
  int32_t count = graphs_sent.load(std::memory_order_relaxed) + 1;
  graphs_sent.store(count, std::memory_order_release);
  put_int(m, 40, count);
  for (int32_t r = 0; r < n; r++)
    memcpy(m + WS_WATERFALL_FIXED_BYTES + (size_t)r * p.width, p.row(first_row + r),
           (size_t)p.width);
  end_command();
  return true;
}

void web_socket_connection::write_text(const char* text, uint32_t rgba, int flags, float x, float y)
{
  int len = fitting_length(text, WS_TEXT_FIXED_BYTES);
  unsigned char* m = begin_command(WS_COMMAND_TEXT, WS_TEXT_FIXED_BYTES + len);
  if (!m)
    return;
  put_uint(m, 8, rgba);
  put_int(m, 12, flags);
  put_float(m, 16, x);
  put_float(m, 20, y);
  put_int(m, 24, len);
  memcpy(m + 28, text, len);
  // For "abc" the length word says 3, the zero lands at byte 31 and the message is 32 bytes long.
  m[28 + len] = 0;
  end_command();
}

void web_socket_connection::write_font(int size, const char* family)
{
  int len = fitting_length(family, WS_FONT_FIXED_BYTES);
  unsigned char* m = begin_command(WS_COMMAND_FONT, WS_FONT_FIXED_BYTES + len);
  if (!m)
    return;
  put_int(m, 8, size);
  put_int(m, 12, len);
  memcpy(m + 16, family, len);
  m[16 + len] = 0;
  end_command();
}

void web_socket_connection::write_multicolored_text(const char* text, const uint32_t rgba[22],
                                                    int flags, float x, float y)
{
  int len = fitting_length(text, WS_MULTICOLORED_TEXT_FIXED_BYTES);
  unsigned char* m =
      begin_command(WS_COMMAND_MULTICOLORED_TEXT, WS_MULTICOLORED_TEXT_FIXED_BYTES + len);
  if (!m)
    return;
  // All 22 colours are sent whatever the text uses, so rgba must have that many entries; they fill
  // bytes 8 to 95, which puts the flags at 96.
  for (int i = 0; i < WS_MAX_COLORS; i++)
    put_uint(m, 8 + 4 * i, rgba[i]);
  put_int(m, 96, flags);
  put_float(m, 100, x);
  put_float(m, 104, y);
  put_int(m, 108, len);
  memcpy(m + 112, text, len);
  m[112 + len] = 0;
  end_command();
}

void web_socket_connection::write_svg_from_web(float x, float y, float w, float h, const char* path)
{
  int len = fitting_length(path, WS_SVG_FROM_WEB_FIXED_BYTES);
  unsigned char* m = begin_command(WS_COMMAND_SVG_FROM_WEB, WS_SVG_FROM_WEB_FIXED_BYTES + len);
  if (!m)
    return;
  put_float(m, 8, x);
  put_float(m, 12, y);
  put_float(m, 16, w);
  put_float(m, 20, h);
  put_int(m, 24, len);
  memcpy(m + 28, path, len);
  m[28 + len] = 0;
  end_command();
}

void web_socket_connection::write_layer_command(int32_t type, int32_t value)
{
  unsigned char* m = begin_command(type, 12);
  if (!m)
    return;
  put_int(m, 8, value);
  end_command();
}

void web_socket_connection::write_layer_to_layer(int32_t type, int32_t from, int32_t to)
{
  unsigned char* m = begin_command(type, 16);
  if (!m)
    return;
  put_int(m, 8, from);
  put_int(m, 12, to);
  end_command();
}

void web_socket_connection::write_beep(int32_t beep_id)
{
  write_layer_command(WS_COMMAND_BEEP, beep_id);
}

// The layout is header, count at 8, text at 12, then the zero, so fixed must be 13 for the length
// to come out right.
void web_socket_connection::write_counted_text(int32_t type, int fixed, const char* text)
{
  int len = fitting_length(text, fixed);
  unsigned char* m = begin_command(type, fixed + len);
  if (!m)
    return;
  put_int(m, 8, len);
  memcpy(m + 12, text, len);
  m[12 + len] = 0;
  end_command();
}

void web_socket_connection::write_text_size(const char* text)
{
  write_counted_text(WS_COMMAND_TEXT_SIZE, WS_TEXT_SIZE_FIXED_BYTES, text);
}

void web_socket_connection::write_download(const char* path)
{
  write_counted_text(WS_COMMAND_DOWNLOAD, WS_DOWNLOAD_FIXED_BYTES, path);
}

bool web_socket_connection::caught_up()
{
  if (graphs_sent.load(std::memory_order_acquire) ==
      graphs_acknowledged.load(std::memory_order_acquire))
  {
    // The limit runs from the last call that found the counts equal, not from the moment the
    // oldest unacknowledged graph was sent.
    last_caught_up_us = time_of_day_us();
    return true;
  }
  if (time_of_day_us() - last_caught_up_us > WS_CATCH_UP_LIMIT_US)
  {
    closing.store(true, std::memory_order_release);
    wake_service();
  }
  return false;
}

void web_socket_connection::query_text_size(const char* text, int* w, int* h)
{
  *w = 100;
  *h = 20;
  pthread_mutex_lock(&mutex);
  // -1 marks the answer as outstanding. It is set before the question goes out, so an old size is
  // not taken for the new one and a quick reply is not overwritten.
  text_size_width = -1;
  pthread_mutex_unlock(&mutex);
  write_text_size(text);
  if (!ready.load(std::memory_order_acquire))
    return;
  timespec deadline;
  // The condition was initialised with default attributes, so its timed wait measures against
  // CLOCK_REALTIME. The deadline is absolute, and early wake-ups do not extend the 2 seconds.
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += 2;
  pthread_mutex_lock(&mutex);
  int result = 0;
  while (text_size_width < 0 && ready.load(std::memory_order_acquire) && result != ETIMEDOUT)
    result = pthread_cond_timedwait(&condition, &mutex, &deadline);
  // Tests the width rather than the wait's result, so an answer that arrives just as the time runs
  // out is still used.
  if (text_size_width >= 0)
  {
    *w = text_size_width;
    *h = text_size_height;
  }
  pthread_mutex_unlock(&mutex);
}

bool web_socket_connection::event_pending() const
{
  return event_read.load(std::memory_order_acquire) != event_write.load(std::memory_order_acquire);
}

// Call only after event_pending returned true: its acquire load is what makes the slot's bytes
// visible here, and an empty ring would yield a stale slot.
const unsigned char* web_socket_connection::peek_event() const
{
  return events[event_read.load(std::memory_order_relaxed)].data;
}

void web_socket_connection::next_event_done()
{
  // The release store gives the slot back to the server thread, which may overwrite it at once, so
  // finish with the peeked bytes first.
  event_read.store(next_index(event_read.load(std::memory_order_relaxed), WS_EVENT_SLOTS),
                   std::memory_order_release);
}
