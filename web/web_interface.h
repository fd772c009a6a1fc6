#pragma once
// The web server: libwebsockets on its own thread, offering "http" (the browser client, the
// captive-portal answers, documents) and "lws-qev" (the drawing protocol) on one port.

#include <libwebsockets.h>
#include <pthread.h>

#include "toolkit/list.h"
#include "util/runnable.h"
#include "web/web_socket_connection.h"

// The port the web display opens its server on; QevApp's "-port" option sets it.
extern int web_server_port;

class web_interface : public runnable
{
 public:
  int32_t port;
  lws_context* context = nullptr;
  // Newest at the tail. The main thread walks it without a lock: an element is linked in only
  // when complete. The server thread appends, the main thread unlinks closed connections; both
  // hold `mutex` while they change the links, and the server thread holds it while it walks.
  // Nobody waits for anything while holding it.
  List<web_socket_connection> connections;
  int32_t next_connection_id = 0;
  // Web sockets open now (server thread); a closed one may still wait in the list to be freed.
  int open_web_sockets = 0;
  pthread_mutex_t mutex;

  explicit web_interface(int32_t port);
  ~web_interface() override;

  void run() override;

  // Main thread: unlinks and frees the records of closed connections. True when `watched` was
  // one of them (the caller must forget it).
  bool remove_closed_connections(const web_socket_connection* watched);

  // Where documents are read from; "/opt/Qev/Documents/" on a board. Set once at start-up
  // (a host may keep them elsewhere, platform/documents_location.h); tests point it elsewhere.
  static const char* documents_directory;

  // ---- server thread ----
  void append_connection(web_socket_connection* record);
  // The socket has closed: the record is marked for the main thread to free; nothing waits.
  void connection_closed(web_socket_connection* record);
  // Asks for a writeable callback on every open connection that was woken or has commands
  // queued, newest first, and closes those marked closing.
  void request_writeable_everywhere();
  // Set by the destructor: the service loop ends after its current call, so libwebsockets is
  // never left in the middle of a call.
  std::atomic<bool> stop_requested{false};
};

// The one server of the program, made by the web display.
extern web_interface* the_web_interface;

// The HTTP body writes made so far (size and whether final), the last 64 kept: how a file was
// cut into chunks can only be seen from this side of the socket.
struct http_body_write
{
  int32_t bytes;
  bool final;
};
constexpr int HTTP_WRITE_LOG_SIZE = 64;
extern http_body_write http_write_log[HTTP_WRITE_LOG_SIZE];
extern std::atomic<int> http_write_count;

int callback_http(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len);
int callback_qev(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len);
