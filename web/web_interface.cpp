#include "web/web_interface.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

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
  stop_thread();
  // The closed callbacks that destroying the context runs must not wait for a window that the
  // main thread, busy here, would never open.
  pthread_mutex_lock(&mutex);
  shutting_down = true;
  removal_allowed = true;
  pthread_mutex_unlock(&mutex);
  if (context)
    lws_context_destroy(context);
  context = nullptr;
  connections.clear();
  pthread_cond_broadcast(&condition);
}

void web_interface::run()
{
  lws_set_log_level(LLL_ERR | LLL_WARN | LLL_NOTICE | LLL_USER, nullptr);
  lws_context_creation_info info;
  memset(&info, 0, sizeof info);
  info.port = port;
  info.protocols = protocols;
  info.user = this;
  info.vhost_name = "RFSOC";
  // One service call must be able to pass a web socket write of up to 100000 bytes.
  info.pt_serv_buf_size = 131072;
  lws_context* created = lws_create_context(&info);
  if (!created)
  {
    lwsl_err("lws init failed\n");
    exit(10);
  }
  context = created;
  while (lws_service(context, 0) >= 0)
  {
  }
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
