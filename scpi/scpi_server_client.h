#pragma once
// One place for a connection in the server: what the socket thread and the main thread share
// (under lock), and what each keeps for itself.

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <string>

#include "scpi/scpi_input_framer.h"
#include "scpi/scpi_server.h"
#include "scpi/scpi_session.h"

enum
{
  SCPI_CLIENT_FREE,    // the thread may take it for a new connection
  SCPI_CLIENT_OPEN,    // a connection uses it
  SCPI_CLIENT_CLOSED,  // the thread closed the socket; the main thread frees the place
};

// Bytes one read takes from a socket.
constexpr size_t SCPI_READ_CHUNK = 65536;

class scpi_client_message
{
 public:
  char* data;  // malloc'd; nullptr for an overrun
  size_t length;
  bool unread_before;  // it came while the socket refused the client's replies
};

class scpi_server_client
{
 public:
  // Shared, under lock.
  pthread_mutex_t lock;
  int state;
  int id;
  char peer[64];                                       // the peer's address, for log lines
  scpi_client_message messages[SCPI_CLIENT_MESSAGES];  // a ring
  int first_message, message_count;
  std::string queued;  // replies the main thread made that the thread has not begun to send
  bool read_ended;     // the peer sent its last byte: close once all is run and sent
  bool drained;        // the main thread has nothing more to run for it
  // Set by the thread, read by the main thread.
  std::atomic<bool> stalled;   // the socket refused bytes: the peer does not read
  std::atomic<size_t> unsent;  // bytes of writing not sent yet

  // The thread's.
  int socket;
  scpi_input_framer framer;
  char* input;  // SCPI_READ_CHUNK bytes read and not yet framed
  size_t input_start, input_end;
  std::string writing;
  size_t written;

  // The main thread's.
  scpi_session* session;

  scpi_server_client();
  ~scpi_server_client();

  // Frees the queued messages; under lock.
  void drop_messages();
};
