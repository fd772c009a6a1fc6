#include "scpi/scpi_server.h"

scpi_server::scpi_server(const char*, int port, int max_clients, void (*message_queued)())
    : port(port),
      max_clients(max_clients),
      listening(false),
      listen_socket(-1),
      message_queued(message_queued),
      clients(nullptr),
      stopping(false),
      open_clients(0),
      refused_clients(0),
      next_client_id(1)
{
  wake_pipe[0] = wake_pipe[1] = -1;
}

scpi_server::~scpi_server() {}

void scpi_server::run() {}

void scpi_server_process(scpi_server&, scpi_table&, void*) {}
