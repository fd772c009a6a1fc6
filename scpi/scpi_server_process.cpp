#include <unistd.h>

#include "scpi/scpi_error.h"
#include "scpi/scpi_server.h"
#include "scpi/scpi_server_client.h"

// Units a client's message runs per pass, and its messages per pass: a flood from one client
// costs each pass a bounded time, however long its messages.
constexpr int UNITS_PER_PASS = 256;
constexpr int MESSAGES_PER_PASS = 4;

namespace {
class client_work
{
 public:
  scpi_server_client& c;
  scpi_session& s;
  bool& wake;

  // A finished message's reply goes to the thread.
  void hand_over()
  {
    if (s.busy() || s.output.empty())
      return;
    pthread_mutex_lock(&c.lock);
    if (c.queued.empty())
      c.queued.swap(s.output);
    else
      c.queued.append(s.output);
    pthread_mutex_unlock(&c.lock);
    s.output.clear();
    wake = true;
  }

  // Runs the client's queued messages while it is not waiting on a handler.
  void run_messages()
  {
    for (int run = 0; run < MESSAGES_PER_PASS && !s.busy(); run++)
    {
      bool interrupted = false;
      pthread_mutex_lock(&c.lock);
      if (c.message_count == 0)
      {
        if (c.read_ended && !c.drained)
        {
          c.drained = true;
          wake = true;
        }
        pthread_mutex_unlock(&c.lock);
        return;
      }
      scpi_client_message& next = c.messages[c.first_message];
      if (next.unread_before && !c.queued.empty())
      {
        // The peer sent more while it did not read: the replies it has not begun to read go.
        c.queued.clear();
        interrupted = true;
      }
      else if (c.queued.size() >= SCPI_CLIENT_QUEUED_MAX)
      {
        // Replies are on their way; more messages wait for them.
        pthread_mutex_unlock(&c.lock);
        return;
      }
      scpi_client_message m = c.messages[c.first_message];
      c.first_message = (c.first_message + 1) % SCPI_CLIENT_MESSAGES;
      c.message_count--;
      s.transport_unsent = c.unsent + c.queued.size();
      pthread_mutex_unlock(&c.lock);
      wake = true;  // room in the queue: the thread reads on
      if (interrupted)
        s.error(SCPI_QUERY_INTERRUPTED);
      if (m.data)
        s.execute(m.data, m.length);
      else
        s.error(SCPI_INPUT_BUFFER_OVERRUN);
      free(m.data);
      hand_over();
    }
  }
};
}  // namespace

void scpi_server_process(scpi_server& server, scpi_table& table, void* context)
{
  if (!server.listening)
    return;
  bool wake = false;
  for (int i = 0; i < server.max_clients; i++)
  {
    scpi_server_client& c = server.clients[i];
    pthread_mutex_lock(&c.lock);
    int state = c.state;
    int id = c.id;
    pthread_mutex_unlock(&c.lock);
    if (state == SCPI_CLIENT_FREE)
      continue;
    if (!c.session)
    {
      c.session = new scpi_session(table, context, 0);
      c.session->units_per_pass = UNITS_PER_PASS;
    }
    scpi_session& s = *c.session;
    s.table = &table;
    s.context = context;
    if (state == SCPI_CLIENT_CLOSED)
    {
      pthread_mutex_lock(&c.lock);
      c.drop_messages();
      pthread_mutex_unlock(&c.lock);
      if (s.client != 0 && table.client_closed)
        table.client_closed(s.client, context);
      s.reset(0);
      pthread_mutex_lock(&c.lock);
      c.state = SCPI_CLIENT_FREE;
      pthread_mutex_unlock(&c.lock);
      continue;
    }
    if (s.client != id)
      s.reset(id);
    client_work w{c, s, wake};
    pthread_mutex_lock(&c.lock);
    s.transport_unsent = c.unsent + c.queued.size();
    pthread_mutex_unlock(&c.lock);
    s.poll();
    w.hand_over();
    w.run_messages();
  }
  if (wake && write(server.wake_pipe[1], "x", 1) < 0)
  {
    // A full pipe wakes the thread already.
  }
}
