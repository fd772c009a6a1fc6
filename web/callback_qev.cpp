// The "lws-qev" web socket handler, on the server thread: creates and removes connection
// records, gathers incoming events into the event ring and sends the command ring.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "web/connection_limit.h"
#include "web/web_interface.h"
#include "web/web_protocol.h"
#include "web/ws_event.h"
#include "util/main_loop_wake.h"

namespace {

// How often a held event looks for room again.
constexpr int EVENT_RETRY_US = 1000;

struct qev_session
{
  web_socket_connection* record;
  int32_t sent;
  int32_t received;
};
static_assert(sizeof(qev_session) == 16);

int32_t get_int(const unsigned char* m, int offset)
{
  int32_t v;
  memcpy(&v, m + offset, 4);
  return v;
}

// A float from the browser as an int, truncated toward zero. Past the int range it stops at the
// range's end and NaN is 0: converting those is undefined.
int32_t truncated_int(float v)
{
  if (std::isnan(v))
    return 0;
  if (v >= 2147483648.0f)
    return INT32_MAX;
  if (v <= -2147483648.0f)
    return INT32_MIN;
  return (int32_t)v;
}

web_interface* server_of(lws* wsi)
{
  return static_cast<web_interface*>(lws_context_user(lws_get_context(wsi)));
}

void publish_event(web_socket_connection* c)
{
  int32_t slot = c->event_write.load(std::memory_order_relaxed);
  c->event_write.store(slot + 1 == WS_EVENT_SLOTS ? 0 : slot + 1, std::memory_order_release);
  main_loop_wake_signal();
}

void overwhelmed(lws* wsi, web_socket_connection* c)
{
  printf("WS connection somehow overwhelming us with events -- closing connection.\n");
  c->event_held_since_us = 0;
  c->closing.store(true, std::memory_order_release);
  lws_callback_on_writable(wsi);
  main_loop_wake_signal();
}

// A complete event waits in the slot at event_write for the main thread to make room. The
// server thread does not wait for it: input from this browser stops until the event is
// queued, and a timer looks again, so every other browser is served meanwhile.
void hold_event(lws* wsi, web_socket_connection* c)
{
  c->event_held_since_us = time_of_day_us();
  c->event_held_looks = 1;
  lws_rx_flow_control(wsi, 0);
  lws_set_timer_usecs(wsi, EVENT_RETRY_US);
}

void retry_held_event(lws* wsi, web_socket_connection* c)
{
  if (!c->event_held_since_us || c->closing.load(std::memory_order_acquire))
    return;
  if (!c->event_queue_full())
  {
    publish_event(c);
    c->event_held_since_us = 0;
    lws_rx_flow_control(wsi, 1);
    return;
  }
  if (++c->event_held_looks == 3)
    printf("WS event queue full, blocked at least twice.\n");
  if (time_of_day_us() - c->event_held_since_us > WS_BLOCKED_LIMIT_US)
  {
    overwhelmed(wsi, c);
    return;
  }
  lws_set_timer_usecs(wsi, EVENT_RETRY_US);
}

void receive(lws* wsi, qev_session* session, const unsigned char* in, int length)
{
  web_socket_connection* c = session->record;
  bool final_fragment = lws_is_final_fragment(wsi);
  // Whatever a connection being closed still sends is dropped unread.
  if (c->closing.load(std::memory_order_acquire))
    return;
  // Input is stopped while an event is held; whatever libwebsockets had already read still
  // comes, and is more than this browser may send.
  if (c->event_held_since_us)
  {
    overwhelmed(wsi, c);
    session->received = final_fragment ? 0 : event_bytes_after_fragment(session->received, length);
    return;
  }
  if (event_bytes_after_fragment(session->received, length) > WS_EVENT_SLOT_BYTES)
  {
    if (c->too_long_reports.allow())
      printf("Packet length %d exceeds maximum allowed length %d.  Dropping packet.\n", length,
             WS_EVENT_SLOT_BYTES);
    session->received = final_fragment ? 0 : event_bytes_after_fragment(session->received, length);
    return;
  }
  // The slot at event_write belongs to this thread until event_write moves on, full ring or not.
  int32_t slot = c->event_write.load(std::memory_order_relaxed);
  unsigned char* m = c->events[slot].data;
  memcpy(m + session->received, in, length);
  if (!final_fragment)
  {
    session->received += length;
    return;
  }
  int32_t gathered = session->received + length;
  session->received = 0;
  // A message too short for its header cannot carry a length that matches.
  int32_t embedded = gathered >= 8 ? get_int(m, 4) : -1;
  // Its bytes are not printed: whatever a peer sends must not reach the log as it is.
  if (embedded != gathered)
  {
    if (c->mismatch_reports.allow())
      printf("Packet length %d mismatches embedded length %d.  Bad packet (type might be %d).\n",
             length, embedded, gathered >= 4 ? get_int(m, 0) : -1);
    return;
  }
  ws_event e = decode_ws_event(m, gathered);
  switch (e.type)
  {
    case WS_EVENT_TEXT_SIZE:
      if (!e.complete)
        return;
      pthread_mutex_lock(&c->mutex);
      c->text_size_width = truncated_int(e.text_width);
      c->text_size_height = truncated_int(e.text_height);
      pthread_cond_broadcast(&c->condition);
      pthread_mutex_unlock(&c->mutex);
      return;
    case WS_EVENT_GRAPH_COUNT_UPDATE:
      if (!e.complete)
        return;
      c->graphs_acknowledged.store(e.graph_count, std::memory_order_release);
      // A frame's graphs are acknowledged one by one: the last makes the browser ready for the
      // next frame.
      if (e.graph_count == c->graphs_sent.load(std::memory_order_acquire))
        main_loop_wake_signal();
      return;
    case WS_EVENT_RESIZE:
      if (ws_size_allowed(e.width, e.height))
      {
        if (!c->ready.load(std::memory_order_relaxed))
          lws_set_timeout(wsi, NO_PENDING_TIMEOUT, 0);
        c->width.store(e.width, std::memory_order_release);
        c->height.store(e.height, std::memory_order_release);
        c->ready.store(true, std::memory_order_release);
      }
      else
      {
        c->closing.store(true, std::memory_order_release);
        main_loop_wake_signal();
      }
      lws_callback_on_writable(wsi);
      break;
    default:
      break;
  }
  if (c->event_queue_full())
    hold_event(wsi, c);
  else
    publish_event(c);
}

int send_commands(lws* wsi, qev_session* session)
{
  web_socket_connection* c = session->record;
  if (c->closing.load(std::memory_order_acquire))
    return -1;
  // As many messages as the socket takes now, each still its own: a poll round trip per
  // command costs the server thread more than the sends. A choked socket (or a partial write
  // the library holds) stops the burst, so a browser that stops reading still fills the ring.
  // The check costs a system call, so the last command queued goes without it.
  if (c->command_queue_empty())
    return 0;
  for (;;)
  {
    int32_t slot = c->command_read.load(std::memory_order_relaxed);
    unsigned char* m = c->commands[slot].data;
    int32_t length = get_int(m, 4);
    int32_t padded = (length + 3) & ~3;
    if (session->sent == 0 && padded > length)
      memset(m + length, 0, padded - length);
    int32_t remaining = padded - session->sent;
    int32_t n = remaining < WS_MAX_WRITE_BYTES ? remaining : WS_MAX_WRITE_BYTES;
    int protocol = session->sent == 0 ? LWS_WRITE_BINARY : LWS_WRITE_CONTINUATION;
    if (n < remaining)
      protocol |= LWS_WRITE_NO_FIN;
    int written = lws_write(wsi, m + session->sent, n, (lws_write_protocol)protocol);
    if (written < 0)
      return -1;
    session->sent += n;
    if (n == remaining)
    {
      c->command_read.store(slot + 1 == WS_COMMAND_SLOTS ? 0 : slot + 1, std::memory_order_release);
      session->sent = 0;
    }
    if (c->command_queue_empty())
      return 0;
    if (lws_send_pipe_choked(wsi))
      break;
  }
  lws_callback_on_writable(wsi);
  return 0;
}

}  // namespace

int callback_qev(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len)
{
  auto* session = static_cast<qev_session*>(user);
  switch (reason)
  {
    case LWS_CALLBACK_PROTOCOL_INIT:
      return 0;
    case LWS_CALLBACK_EVENT_WAIT_CANCELLED:
    {
      web_interface* server = server_of(wsi);
      if (server)
        server->request_writeable_everywhere();
      return 0;
    }
    case LWS_CALLBACK_ESTABLISHED:
    case LWS_CALLBACK_CLOSED:
    case LWS_CALLBACK_RECEIVE:
    case LWS_CALLBACK_SERVER_WRITEABLE:
    case LWS_CALLBACK_TIMER:
      if (!session)
      {
        printf("callback_qev with reason=%d unexpectedly has zero user data pointer.\n",
               (int)reason);
        return 0;
      }
      break;
    default:
      return 0;
  }

  web_interface* server = server_of(wsi);
  switch (reason)
  {
    case LWS_CALLBACK_ESTABLISHED:
    {
      session->record = nullptr;
      // Refused here rather than at the handshake's filter, where the library logs every
      // refusal: a flood of them would flood the log.
      if (refuse_web_socket(server->open_web_sockets))
        return -1;
      auto* record =
          new web_socket_connection(server->next_connection_id++, wsi, lws_get_context(wsi));
      if (!record)
      {
        printf("WARNING: No memory for another web connection; refused.\n");
        return -1;
      }
      session->record = record;
      session->sent = 0;
      session->received = 0;
      server->append_connection(record);
      lws_set_timeout(wsi, PENDING_TIMEOUT_USER_OK, WS_FIRST_SIZE_DEADLINE_S);
      main_loop_wake_signal();
      return 0;
    }
    case LWS_CALLBACK_CLOSED:
    {
      web_socket_connection* c = session->record;
      if (!c)
        return 0;
      session->record = nullptr;
      c->too_long_reports.closed();
      c->mismatch_reports.closed();
      server->connection_closed(c);
      main_loop_wake_signal();
      return 0;
    }
    case LWS_CALLBACK_RECEIVE:
      if (session->record)
        receive(wsi, session, static_cast<const unsigned char*>(in), (int)len);
      return 0;
    case LWS_CALLBACK_SERVER_WRITEABLE:
      if (!session->record)
        return 0;
      return send_commands(wsi, session);
    case LWS_CALLBACK_TIMER:
      if (session->record)
        retry_held_event(wsi, session->record);
      return 0;
    default:
      return 0;
  }
}
