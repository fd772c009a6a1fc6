#include "web/web_interface.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "util/exit_status.h"

int web_server_port = 80;
web_interface* the_web_interface = nullptr;
const char* web_interface::documents_directory = "/opt/Qev/Documents/";

namespace {

// The last field lets one send() pass a whole write: left 0, libwebsockets would cut every
// message into pieces of the receive buffer's 128 bytes, a send and a poll round trip each.
const lws_protocols protocols[] = {
    {"http", callback_http, 32, 0, 0, nullptr, 0},
    {"lws-qev", callback_qev, 16, 128, 0, nullptr, WS_MAX_WRITE_BYTES + LWS_PRE},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

}  // namespace

web_interface::web_interface(int32_t port) : port(port)
{
  pthread_mutex_init(&mutex, nullptr);
  start();
}

web_interface::~web_interface()
{
  // The thread is stopped by asking, not by cancelling: a cancelled service call could leave
  // the library's own state half changed for the context destruction below.
  stop_requested = true;
  if (thread)
  {
    while (pthread_tryjoin_np(thread, nullptr) != 0)
    {
      if (context)
        lws_cancel_service(context);
      usleep(1000);
    }
    thread = 0;
  }
  if (context)
    lws_context_destroy(context);
  context = nullptr;
  connections.clear();
  pthread_mutex_destroy(&mutex);
}

// Kept out of run(): run() ends by cancellation, and a frame left that way must hold no local
// whose address was taken (the sanitizers would find its guard bytes still marked).
static __attribute__((noinline)) lws_context* create_context(web_interface* server)
{
  lws_context_creation_info info;
  memset(&info, 0, sizeof info);
  info.port = server->port;
  info.protocols = protocols;
  info.user = server;
  info.vhost_name = "RFSOC";
  // One service call must be able to pass a web socket write of up to 100000 bytes.
  info.pt_serv_buf_size = 131072;
  return lws_create_context(&info);
}

void web_interface::run()
{
  lws_set_log_level(LLL_ERR | LLL_WARN | LLL_NOTICE | LLL_USER, nullptr);
  lws_context* created = create_context(this);
  if (!created)
  {
    lwsl_err("lws init failed\n");
    // A server that cannot start has always ended with 10, not the environment status.
    exit(EXIT_CONFIGURATION_SYNTAX);
  }
  context = created;
  while (!stop_requested && lws_service(context, 0) >= 0)
  {}
}

void web_interface::append_connection(web_socket_connection* record)
{
  auto* element = new ListElement<web_socket_connection>(record, 1);
  pthread_mutex_lock(&mutex);
  // The main thread walks the list without a lock: the element and its record must be
  // complete before the links that make them reachable.
  std::atomic_thread_fence(std::memory_order_release);
  connections.append(element);
  std::atomic_thread_fence(std::memory_order_release);
  pthread_mutex_unlock(&mutex);
  open_web_sockets++;
}

void web_interface::connection_closed(web_socket_connection* record)
{
  open_web_sockets--;
  record->wsi = nullptr;
  record->ready.store(false, std::memory_order_release);
  record->closing.store(true, std::memory_order_release);
  // A text-size query waiting for this browser ends now.
  pthread_mutex_lock(&record->mutex);
  pthread_cond_broadcast(&record->condition);
  pthread_mutex_unlock(&record->mutex);
  record->gone.store(true, std::memory_order_release);
}

void web_interface::request_writeable_everywhere()
{
  pthread_mutex_lock(&mutex);
  for (auto* e = connections.tail; e; e = e->prev_element())
  {
    web_socket_connection* c = e->item;
    lws* wsi = c->wsi;
    if (!wsi)
      continue;
    // Cleared before the ring is read: a command published after this wakes us anew.
    bool woken = c->wake_pending.exchange(false, std::memory_order_acq_rel);
    // A browser that stopped reading never becomes writeable again, so a connection marked
    // closing is not left to its next writeable callback.
    if (c->closing.load(std::memory_order_acquire))
      lws_set_timeout(wsi, PENDING_TIMEOUT_USER_OK, LWS_TO_KILL_ASYNC);
    else if (woken || !c->command_queue_empty())
      lws_callback_on_writable(wsi);
  }
  pthread_mutex_unlock(&mutex);
}

bool web_interface::remove_closed_connections(const web_socket_connection* watched)
{
  bool watched_removed = false;
  for (auto* e = connections.head; e;)
  {
    auto* next = e->next_element();
    if (e->item->gone.load(std::memory_order_acquire))
    {
      if (e->item == watched)
        watched_removed = true;
      e->item->event_reports.closed();
      pthread_mutex_lock(&mutex);
      connections.unlink(e);
      pthread_mutex_unlock(&mutex);
      delete e;  // frees the record
    }
    e = next;
  }
  return watched_removed;
}
