#include "scpi/scpi_session.h"

#include <cstring>

scpi_session::scpi_session(scpi_table& table, void* context, int client)
    : table(&table),
      context(context),
      client(client),
      path_count(0),
      message(nullptr),
      message_length(0),
      parser(nullptr, 0),
      running(false),
      reply_start(0),
      reply_overflowed(false),
      transport_unsent(0)
{
  memset(&call, 0, sizeof call);
}

scpi_session::~scpi_session() {}

void scpi_session::execute(const char*, size_t) {}
void scpi_session::execute(const char* text)
{
  execute(text, strlen(text));
}
void scpi_session::poll() {}

std::string scpi_session::read()
{
  std::string taken;
  taken.swap(output);
  return taken;
}

void scpi_session::reset(int c)
{
  client = c;
}
