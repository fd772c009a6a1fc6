#include "web/web_interface.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int web_server_port = 80;
web_interface* the_web_interface = nullptr;
const char* web_interface::documents_directory = "/opt/Qev/Documents/";

namespace {

const lws_protocols protocols[] = {
    {"http", callback_http, 32, 0, 0, nullptr, 0},
    {"lws-qev", callback_qev, 16, 128, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

}  // namespace

web_interface::web_interface(int32_t port) : port(port)
{
  pthread_mutex_init(&mutex, nullptr);
  pthread_cond_init(&condition, nullptr);
  start();
}

web_interface::~web_interface()
{
  // Closed callbacks must not wait for a removal window that the main thread, busy here, would
  // never open.
  pthread_mutex_lock(&mutex);
  shutting_down = true;
  removal_allowed = true;
  pthread_cond_broadcast(&condition);
  pthread_mutex_unlock(&mutex);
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
  pthread_cond_broadcast(&condition);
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
    exit(10);
  }
  context = created;
  while (!stop_requested && lws_service(context, 0) >= 0)
  {}
}

void web_interface::allow_removal()
{
  pthread_mutex_lock(&mutex);
  removal_allowed = true;
  pthread_cond_broadcast(&condition);
  pthread_mutex_unlock(&mutex);
}

void web_interface::forbid_removal()
{
  pthread_mutex_lock(&mutex);
  removal_allowed = false;
  pthread_cond_broadcast(&condition);
  pthread_mutex_unlock(&mutex);
}

void web_interface::append_connection(web_socket_connection* record)
{
  auto* element = new ListElement<web_socket_connection>(record, 1);
  // The main thread walks the list without a lock: the element and its record must be
  // complete before the links that make them reachable.
  std::atomic_thread_fence(std::memory_order_release);
  connections.append(element);
  std::atomic_thread_fence(std::memory_order_release);
}

static void unlock_mutex(void* m)
{
  pthread_mutex_unlock(static_cast<pthread_mutex_t*>(m));
}

void web_interface::remove_connection(web_socket_connection* record)
{
  pthread_mutex_lock(&mutex);
  pthread_cleanup_push(unlock_mutex, &mutex);
  while (!removal_allowed)
    pthread_cond_wait(&condition, &mutex);
  connections.remove(record);  // deletes the record; aborts when it is not listed
  pthread_cleanup_pop(1);
}
