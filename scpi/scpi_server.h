#pragma once
// The SCPI socket server. Its thread owns the sockets: it listens, accepts up to max_clients
// (past that a connection is accepted and closed at once), reads bytes, splits them into
// messages at LF (CR LF accepted; a block's bytes may hold LF) and queues them per client; it
// writes the replies the main thread queued, never blocking. The main thread calls
// scpi_server_process once per pass: it runs the queued messages on the clients' sessions and
// polls pending handlers, never waiting for a socket.

#include <pthread.h>

#include <atomic>
#include <string>

#include "scpi/scpi_session.h"
#include "scpi/scpi_table.h"
#include "util/runnable.h"

constexpr int SCPI_CLIENT_MESSAGES = 16;  // queued messages per client; then reading pauses
// Replies queued for a client that does not read past this: its further messages wait.
constexpr size_t SCPI_CLIENT_QUEUED_MAX = 65536;

class scpi_server_client;

class scpi_server : public runnable
{
 public:
  int port;  // 0: off (no socket, no thread)
  int max_clients;
  bool listening;
  int listen_socket;
  int wake_pipe[2];  // written to wake the thread (replies queued, stop)
  // Called by the thread when the main thread has work (a message queued or left waiting, a
  // connection ended) after the thread's turn, to wake it; may be null.
  void (*message_queued)();
  scpi_server_client* clients;  // max_clients places
  std::atomic<bool> stopping;
  std::atomic<int> open_clients;
  std::atomic<long> refused_clients;
  int next_client_id;  // the thread's

  // Listens on address ("" for every address, IPv6 and IPv4) and port and starts the thread.
  // A port that cannot be bound is reported ("ERROR: ...") and leaves listening false.
  scpi_server(const char* address, int port, int max_clients, void (*message_queued)() = nullptr);
  ~scpi_server() override;

  void run() override;
  // The address of client id's peer ("" when it is gone), for log lines.
  std::string peer_of(int id);
};

// One main-loop pass: sessions of closed connections are reset (table.client_closed is
// called), pending handlers polled, queued messages run, replies handed to the thread.
void scpi_server_process(scpi_server& server, scpi_table& table, void* context);
