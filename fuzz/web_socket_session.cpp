#include "fuzz/web_socket_session.h"

#include <libwebsockets.h>
#include <pthread.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "web/web_display.h"
#include "web/web_interface.h"
#include "web/web_protocol.h"
#include "util/runnable.h"

// ---- the session's clock ----

namespace {

int64_t clock_us;
web_session* running = nullptr;
bool serving = false;

}  // namespace

extern "C" int gettimeofday(struct timeval* tv, void*)
{
  tv->tv_sec = clock_us / 1000000;
  tv->tv_usec = clock_us % 1000000;
  return 0;
}

// A sleep of the main thread is when the server thread gets on with its work.
extern "C" int usleep(useconds_t us)
{
  clock_us += us;
  if (running && !serving)
    running->serve();
  return 0;
}

// ---- the sockets: what the web code asks of libwebsockets ----

namespace {

struct fake_socket
{
  int browser;
  alignas(8) unsigned char user[16];  // the handler's per-connection data, zeroed as lws does
  bool final_fragment = true;
  bool writeable_wanted = false;
  bool input_stopped = false;
  bool reading = true;
  int64_t timer_due_us = 0;
  bool killed = false;           // to be closed by the server thread
  std::vector<uint8_t> message;  // the command being received by the browser
  bool in_message = false;
  size_t turn_bytes = 0;  // written in this writeable callback
};

// What a socket takes in one writeable callback before it reports itself choked: a few commands,
// so a burst both ends on its own and is cut short.
constexpr size_t SOCKET_TURN_BYTES = 4096;

struct fake_context
{
  web_interface* server = nullptr;
  bool woken = false;
} context;

fake_socket* sockets[FUZZ_BROWSERS];
int opened;

fake_socket* socket_of(lws* wsi)
{
  return reinterpret_cast<fake_socket*>(wsi);
}
lws* wsi_of(fake_socket* s)
{
  return reinterpret_cast<lws*>(s);
}
lws_context* the_context()
{
  return reinterpret_cast<lws_context*>(&context);
}

int32_t word(const std::vector<uint8_t>& m, size_t offset)
{
  int32_t v;
  memcpy(&v, m.data() + offset, 4);
  return v;
}

bool layer_ok(int32_t layer)
{
  return layer >= 0 && layer < WS_LAYER_COUNT;
}

// A whole command as the browser gets it: padded to words, its length and fields where the
// client looks for them, texts ending in their zero byte.
void check_command(const std::vector<uint8_t>& m)
{
  FUZZ_CHECK(m.size() >= 8 && m.size() % 4 == 0 && m.size() <= WS_COMMAND_SLOT_BYTES);
  int32_t type = word(m, 0);
  int32_t length = word(m, 4);
  FUZZ_CHECK(length >= 8 && ((length + 3) & ~3) == (int32_t)m.size());
  for (size_t i = length; i < m.size(); i++)
    FUZZ_CHECK(m[i] == 0);
  auto text_at = [&](int fixed, size_t len_offset) {
    FUZZ_CHECK(length >= fixed);
    int32_t n = word(m, len_offset);
    FUZZ_CHECK(n >= 0 && fixed + n == length);
    FUZZ_CHECK(m[length - 1] == 0);
  };
  switch (type)
  {
    case WS_COMMAND_RECTANGLE:
      FUZZ_CHECK(length == 28);
      break;
    case WS_COMMAND_TRIANGLE:
      FUZZ_CHECK(length == 36);
      break;
    case WS_COMMAND_CIRCLE:
      FUZZ_CHECK(length == 24);
      break;
    case WS_COMMAND_LINE:
      FUZZ_CHECK(length == 32);
      break;
    case WS_COMMAND_GRAPH_DATA:
      FUZZ_CHECK(length >= WS_GRAPH_DATA_FIXED_BYTES);
      FUZZ_CHECK(word(m, 12) >= 0 && WS_GRAPH_DATA_FIXED_BYTES + 8 * word(m, 12) == length);
      break;
    case WS_COMMAND_TEXT:
      text_at(WS_TEXT_FIXED_BYTES, 24);
      break;
    case WS_COMMAND_FONT:
      text_at(WS_FONT_FIXED_BYTES, 12);
      break;
    case WS_COMMAND_MULTICOLORED_TEXT:
      text_at(WS_MULTICOLORED_TEXT_FIXED_BYTES, 108);
      break;
    case WS_COMMAND_SVG_FROM_WEB:
      text_at(WS_SVG_FROM_WEB_FIXED_BYTES, 24);
      break;
    case WS_COMMAND_TEXT_SIZE:
      text_at(WS_TEXT_SIZE_FIXED_BYTES, 8);
      break;
    case WS_COMMAND_SET_CURRENT_LAYER:
    case WS_COMMAND_CLEAR_LAYER:
    case WS_COMMAND_MAKE_LAYER_VISIBLE:
    case WS_COMMAND_MAKE_LAYER_HIDDEN:
      FUZZ_CHECK(length == 12 && layer_ok(word(m, 8)));
      break;
    case WS_COMMAND_SET_LAYER_VISIBILITY:
      FUZZ_CHECK(length == 12);
      break;
    case WS_COMMAND_COPY_LAYER_TO_LAYER:
    case WS_COMMAND_MOVE_LAYER_TO_LAYER:
      FUZZ_CHECK(length == 16 && layer_ok(word(m, 8)) && layer_ok(word(m, 12)));
      break;
    case WS_COMMAND_BEEP:
      FUZZ_CHECK(length == 12 && word(m, 8) >= 1 && word(m, 8) <= 3);
      break;
    default:
      FUZZ_CHECK(!"a command of a type the client does not know");
  }
}

int call_handler(fake_socket* s, lws_callback_reasons reason, void* in = nullptr, size_t len = 0)
{
  return callback_qev(wsi_of(s), reason, s->user, in, len);
}

}  // namespace

extern "C" {

lws_context* lws_create_context(const lws_context_creation_info* info)
{
  context.server = static_cast<web_interface*>(info->user);
  return the_context();
}

// The server thread's own loop ends at once: the session serves on the fuzzing thread.
int lws_service(lws_context*, int)
{
  return -1;
}

void lws_context_destroy(lws_context*) {}

void lws_set_log_level(int, void (*)(int, const char*)) {}

void _lws_log(int, const char*, ...) {}

void lws_cancel_service(lws_context* c)
{
  FUZZ_CHECK(c == the_context());
  context.woken = true;
}

lws_context* lws_get_context(const lws*)
{
  return the_context();
}

void* lws_context_user(lws_context* c)
{
  FUZZ_CHECK(c == the_context());
  return context.server;
}

int lws_callback_on_writable(lws* wsi)
{
  FUZZ_CHECK(wsi);
  socket_of(wsi)->writeable_wanted = true;
  return 1;
}

int lws_is_final_fragment(lws* wsi)
{
  return socket_of(wsi)->final_fragment;
}

int lws_rx_flow_control(lws* wsi, int enable)
{
  socket_of(wsi)->input_stopped = !enable;
  return 0;
}

// The asynchronous kill closes the connection at the next service; the deadline for a first
// size (or its end, 0) is not played: an input is over long before it.
void lws_set_timeout(lws* wsi, pending_timeout, int secs)
{
  FUZZ_CHECK(secs == LWS_TO_KILL_ASYNC || secs >= 0);
  if (secs == LWS_TO_KILL_ASYNC)
    socket_of(wsi)->killed = true;
}

void lws_set_timer_usecs(lws* wsi, lws_usec_t us)
{
  socket_of(wsi)->timer_due_us = us < 0 ? 0 : clock_us + us;
}

int lws_write(lws* wsi, unsigned char* buf, size_t len, lws_write_protocol protocol)
{
  fake_socket* s = socket_of(wsi);
  FUZZ_CHECK(serving);  // only the server thread writes to sockets
  FUZZ_CHECK(len <= 100000);
  int kind = protocol & ~LWS_WRITE_NO_FIN;
  FUZZ_CHECK(kind == (s->in_message ? LWS_WRITE_CONTINUATION : LWS_WRITE_BINARY));
  s->turn_bytes += len;
  s->message.insert(s->message.end(), buf, buf + len);
  s->in_message = (protocol & LWS_WRITE_NO_FIN) != 0;
  if (!s->in_message)
  {
    check_command(s->message);
    s->message.clear();
  }
  return (int)len;
}

int lws_send_pipe_choked(lws* wsi)
{
  return socket_of(wsi)->turn_bytes >= SOCKET_TURN_BYTES;
}

// The HTTP side is not part of this session.
int lws_add_http_common_headers(lws*, unsigned int, const char*, lws_filepos_t, unsigned char**,
                                unsigned char*)
{
  abort();
}
int lws_add_http_header_by_name(lws*, const unsigned char*, const unsigned char*, int,
                                unsigned char**, unsigned char*)
{
  abort();
}
int lws_add_http_header_status(lws*, unsigned int, unsigned char**, unsigned char*)
{
  abort();
}
int lws_callback_http_dummy(lws*, lws_callback_reasons, void*, void*, size_t)
{
  abort();
}
int lws_finalize_write_http_header(lws*, unsigned char*, unsigned char**, unsigned char*)
{
  abort();
}
int lws_http_transaction_completed(lws*)
{
  abort();
}
const char* lws_get_mimetype(const char*, const lws_http_mount*)
{
  abort();
}

}  // extern "C"

// ---- the server thread ----

// The session's server thread only makes its context and ends (its service loop above returns at
// once), so run() is called in place of starting it: a thread per input, with its stack and the
// sanitizers' records and unmappings for it, cost more than the rest of the input.
runnable::runnable() : thread(0) {}

runnable::~runnable() {}

int runnable::start()
{
  run();
  return 0;
}

void runnable::stop_thread() {}

void report_thread_creation_failure(int)
{
  abort();
}

// ---- the session ----

void web_session_init()
{
  web_server_port = 8080;  // never listened on: the stand-in opens no socket
}

web_session::web_session()
{
  clock_us = 1700000000000000;
  context = fake_context();
  opened = 0;
  for (fake_socket*& s : sockets)
    s = nullptr;
  display = new web_display(2);
  FUZZ_CHECK(context.server == display->server);
  running = this;
}

web_session::~web_session()
{
  running = nullptr;
  for (int i = 0; i < FUZZ_BROWSERS; i++)
    close_browser(i);
  delete display;
  FUZZ_CHECK(web_socket_connection::live_records.load() == 0);
}

void web_session::open_browser()
{
  // Tabs come and go; a bound keeps each input quick.
  if (opened >= 8)
    return;
  for (int i = 0; i < FUZZ_BROWSERS; i++)
  {
    if (sockets[i])
      continue;
    sockets[i] = new fake_socket{};
    sockets[i]->browser = i;
    opened++;
    serving = true;
    call_handler(sockets[i], LWS_CALLBACK_ESTABLISHED);
    serving = false;
    return;
  }
}

void web_session::close_browser(int browser)
{
  fake_socket* s = sockets[browser];
  if (!s)
    return;
  serving = true;
  call_handler(s, LWS_CALLBACK_CLOSED);
  serving = false;
  sockets[browser] = nullptr;
  delete s;
}

void web_session::receive(int browser, const uint8_t* bytes, int length, bool final_fragment,
                          bool already_read)
{
  fake_socket* s = sockets[browser];
  if (!s || (s->input_stopped && !already_read))
    return;
  s->final_fragment = final_fragment;
  // An empty fragment still points into libwebsockets' receive buffer.
  static uint8_t nothing[1];
  serving = true;
  call_handler(s, LWS_CALLBACK_RECEIVE, length ? (void*)bytes : nothing, (size_t)length);
  serving = false;
}

void web_session::set_reading(int browser, bool reading)
{
  if (sockets[browser])
    sockets[browser]->reading = reading;
}

void web_session::serve()
{
  serving = true;
  if (context.woken)
  {
    context.woken = false;
    callback_qev(nullptr, LWS_CALLBACK_EVENT_WAIT_CANCELLED, nullptr, nullptr, 0);
  }
  for (int i = 0; i < FUZZ_BROWSERS; i++)
  {
    fake_socket* s = sockets[i];
    if (!s)
      continue;
    if (s->killed)
    {
      serving = false;
      close_browser(i);
      serving = true;
      continue;
    }
    if (s->timer_due_us && clock_us >= s->timer_due_us)
    {
      s->timer_due_us = 0;
      call_handler(s, LWS_CALLBACK_TIMER);
    }
    // A writeable callback sends commands until the socket's turn is used up; a reading browser
    // gets as many callbacks as the handler asks for.
    for (int turns = 0; s->writeable_wanted && s->reading && turns < 2 * WS_COMMAND_SLOTS; turns++)
    {
      s->writeable_wanted = false;
      s->turn_bytes = 0;
      if (call_handler(s, LWS_CALLBACK_SERVER_WRITEABLE) < 0)
      {
        // The handler asked for the connection to close.
        serving = false;
        close_browser(i);
        serving = true;
        break;
      }
    }
  }
  serving = false;
}

void web_session::main_loop_pass()
{
  display->process_input();
  display->select_connection();
  display->refresh();
}

void web_session::advance_clock(int64_t us)
{
  clock_us += us;
}

void web_session::check()
{
  int records = 0;
  web_interface* server = display->server;
  for (auto* e = server->connections.head; e; e = e->next_element())
  {
    web_socket_connection* c = e->item;
    records++;
    for (int32_t index : {c->command_read.load(), c->command_write.load()})
      FUZZ_CHECK(index >= 0 && index < WS_COMMAND_SLOTS);
    for (int32_t index : {c->event_read.load(), c->event_write.load()})
      FUZZ_CHECK(index >= 0 && index < WS_EVENT_SLOTS);
    int32_t w = c->width.load(), h = c->height.load();
    FUZZ_CHECK(w >= 101 && w <= 19999 && h >= 101 && h <= 19999);
  }
  FUZZ_CHECK(web_socket_connection::live_records.load() == records);
  if (display->current)
  {
    bool listed = false;
    for (auto* e = server->connections.head; e; e = e->next_element())
      listed = listed || e->item == display->current;
    FUZZ_CHECK(listed);
  }
}
