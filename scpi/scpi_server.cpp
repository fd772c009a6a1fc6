/*
 * Runs the socket side of the server in a single thread around poll(). Bytes received go through a
 * client's framer into its ring of messages, and replies come back through queued, which the
 * thread swaps into writing and sends. A place goes from free to open when a connection is
 * accepted and to closed when its socket is closed; this thread does not free it itself. The
 * client's lock covers what both threads touch, while sockets, input and the reply being sent
 * belong to the thread and are used without it.
 */
#include "scpi/scpi_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "scpi/scpi_server_client.h"
#include "util/time_of_day.h"

// A big reply's buffer is given back once sent, so an idle client keeps little.
constexpr size_t KEPT_BUFFER_BYTES = 1 << 20;
// Out of file descriptors: accepting waits this long rather than spin on a listen socket that
// stays readable.
constexpr int ACCEPT_PAUSE_MS = 100;

scpi_server_client::scpi_server_client()
    : state(SCPI_CLIENT_FREE),
      id(0),
      first_message(0),
      message_count(0),
      read_ended(false),
      drained(false),
      stalled(false),
      unsent(0),
      socket(-1),
      input((char*)malloc(SCPI_READ_CHUNK)),
      input_start(0),
      input_end(0),
      written(0),
      session(nullptr)
{
  if (!input)
    abort();
  pthread_mutex_init(&lock, nullptr);
}

// Takes no lock, so no thread may still use the client. ~scpi_server joins its thread before it
// deletes the places.
scpi_server_client::~scpi_server_client()
{
  drop_messages();
  if (socket >= 0)
    close(socket);
  free(input);
  delete session;
  pthread_mutex_destroy(&lock);
}

void scpi_server_client::drop_messages()
{
  for (; message_count > 0; message_count--)
  {
    free(messages[first_message].data);
    first_message = (first_message + 1) % SCPI_CLIENT_MESSAGES;
  }
  first_message = 0;
}

static int listen_on(const char* address, int port)
{
  char service[16];
  snprintf(service, sizeof service, "%d", port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  // Every address: IPv6 with IPv4 mapped where the machine has IPv6, else IPv4.
  const char* host = address && address[0] ? address : "::";
  addrinfo* found = nullptr;
  // The IPv4 wildcard is tried just when no address was asked for; a given address that cannot be
  // resolved fails instead of widening to every address.
  if (getaddrinfo(host, service, &hints, &found) != 0 && !(address && address[0]))
    getaddrinfo("0.0.0.0", service, &hints, &found);
  int s = -1;
  for (addrinfo* a = found; a && s < 0; a = a->ai_next)
  {
    s = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (s < 0)
      continue;
    // SO_REUSEADDR lets a restarted server bind while old connections on the port linger in
    // TIME_WAIT. Clearing IPV6_V6ONLY lets one IPv6 socket take IPv4 connections too.
    int one = 1, zero = 0;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (a->ai_family == AF_INET6)
      setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
    // A failed address resets s to -1, which makes the loop go on to the next one. The first that
    // listens ends it.
    if (bind(s, a->ai_addr, a->ai_addrlen) != 0 || listen(s, 64) != 0)
    {
      close(s);
      s = -1;
    }
  }
  if (found)
    freeaddrinfo(found);
  if (s < 0 && !(address && address[0]))
  {
    // No IPv6 on this machine.
    s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    int one = 1;
    if (s >= 0)
      setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (s >= 0 && (bind(s, (sockaddr*)&a, sizeof a) != 0 || listen(s, 64) != 0))
    {
      close(s);
      s = -1;
    }
  }
  return s;
}

scpi_server::scpi_server(const char* address, int port, int max_clients, void (*message_queued)())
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
  // -1 marks descriptors that were never opened, so the destructor can tell what to close after an
  // early return.
  wake_pipe[0] = wake_pipe[1] = -1;
  if (port == 0)
    return;
  if (port < 0 || port > 65535 || max_clients < 1)
  {
    printf("ERROR: SCPI server: bad port %d or client count %d\n", port, max_clients);
    return;
  }
  // Listening begins in the constructor, not in the thread, so the caller knows from listening
  // whether it worked as soon as the constructor returns.
  listen_socket = listen_on(address, port);
  if (listen_socket < 0)
  {
    printf("ERROR: SCPI server can't listen on %s port %d: %s\n",
           address && address[0] ? address : "every address", port, strerror(errno));
    return;
  }
  if (pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
  {
    printf("ERROR: SCPI server can't make its wake-up pipe: %s\n", strerror(errno));
    close(listen_socket);
    listen_socket = -1;
    return;
  }
  clients = new scpi_server_client[max_clients];
  listening = true;
  // Comes last because run() uses the pipe, the listen socket and the places from its first turn.
  start();
}

scpi_server::~scpi_server()
{
  if (thread != 0)
  {
    // Set before the write, so that the thread finds it true when the pipe wakes it from poll().
    stopping = true;
    if (write(wake_pipe[1], "x", 1) < 0)
    {
      // The pipe is full: the thread is being woken already.
    }
    pthread_join(thread, nullptr);
    thread = 0;
  }
  // The places and descriptors go after the join, as the thread uses them until run() returns.
  delete[] clients;
  if (listen_socket >= 0)
    close(listen_socket);
  for (int fd : wake_pipe)
    if (fd >= 0)
      close(fd);
}

namespace {
// The thread's work on one connection.
class connection_work
{
 public:
  scpi_server& server;
  scpi_server_client& c;

  // The socket is closed and the place left to the main thread.
  void close_connection()
  {
    // Closes the socket and resets the thread's own fields before the state changes under lock, so
    // whoever sees SCPI_CLIENT_CLOSED finds the thread done with the connection. Messages still in
    // the ring are left there.
    close(c.socket);
    c.socket = -1;
    c.writing.clear();
    c.written = 0;
    c.unsent = 0;
    c.stalled = false;
    pthread_mutex_lock(&c.lock);
    c.state = SCPI_CLIENT_CLOSED;
    c.queued.clear();
    pthread_mutex_unlock(&c.lock);
    server.open_clients--;
  }

  // Reads what the socket has if the last read is framed; false when the connection is gone.
  bool read_socket()
  {
    // Bytes from the last read are still waiting for room in the queue; a new read would overwrite
    // them.
    if (c.input_start < c.input_end)
      return true;
    ssize_t n = recv(c.socket, c.input, SCPI_READ_CHUNK, MSG_DONTWAIT);
    if (n > 0)
    {
      c.input_start = 0;
      c.input_end = (size_t)n;
      return true;
    }
    if (n == 0)
    {
      // A read of 0 means the peer stopped sending, not that it is gone. It may still be reading
      // replies, so the connection stays until finished() says otherwise.
      pthread_mutex_lock(&c.lock);
      c.read_ended = true;
      pthread_mutex_unlock(&c.lock);
      return true;
    }
    // These errors mean there is nothing to read just now; any other ends the connection.
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  }

  // Frames the bytes read into messages while the queue has room; true if one was queued.
  bool queue_messages()
  {
    bool queued = false;
    while (c.input_start < c.input_end)
    {
      // The lock can be released before the message is added, because no other code here adds to
      // the ring: room found now is not taken by someone else.
      pthread_mutex_lock(&c.lock);
      bool room = c.message_count < SCPI_CLIENT_MESSAGES;
      pthread_mutex_unlock(&c.lock);
      if (!room)
        break;
      int event;
      // take() returns the bytes it used, and input_start moves past them. What is left when the
      // queue is full is framed on a later turn.
      c.input_start += c.framer.take(c.input + c.input_start, c.input_end - c.input_start, event);
      // A message of length 0, such as a bare LF, is dropped here and takes no place in the queue.
      if (event == SCPI_FRAME_MORE || (event == SCPI_FRAME_MESSAGE && c.framer.length == 0))
      {
        if (event == SCPI_FRAME_MESSAGE)
          c.framer.clear();
        continue;
      }
      // For any other event the entry keeps its null data, which marks an overrun. stalled is
      // recorded now, since it may have changed by the time the message is run.
      scpi_client_message m{nullptr, 0, c.stalled};
      if (event == SCPI_FRAME_MESSAGE)
      {
        m.length = c.framer.length;
        m.data = (char*)malloc(m.length);
        if (!m.data)
          abort();
        memcpy(m.data, c.framer.message, m.length);
        c.framer.clear();
      }
      pthread_mutex_lock(&c.lock);
      // The free slot lies message_count places after the first. With 16 slots, first_message 14
      // and 3 messages, the new one goes to (14 + 3) % 16 = 1.
      c.messages[(c.first_message + c.message_count) % SCPI_CLIENT_MESSAGES] = m;
      c.message_count++;
      c.drained = false;  // the main thread has this one to run before the connection may end
      pthread_mutex_unlock(&c.lock);
      queued = true;
    }
    if (c.input_start == c.input_end)
      c.input_start = c.input_end = 0;
    return queued;
  }

  // Sends what it can without waiting; false when the connection is gone.
  bool write_socket()
  {
    // New replies are taken once the previous batch is fully sent, which keeps them in order.
    // writing is empty at this point, so the swap leaves queued empty and holds the lock briefly,
    // without copying.
    if (c.written == c.writing.size())
    {
      pthread_mutex_lock(&c.lock);
      c.writing.swap(c.queued);
      pthread_mutex_unlock(&c.lock);
    }
    while (c.written < c.writing.size())
    {
      // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE,
      // which would by default end the process.
      ssize_t n = send(c.socket, c.writing.data() + c.written, c.writing.size() - c.written,
                       MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0)
        c.written += (size_t)n;
      else if (n < 0 && errno == EINTR)
        continue;
      else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        break;
      else
        return false;
    }
    c.unsent = c.writing.size() - c.written;
    c.stalled = c.unsent > 0;
    if (c.unsent == 0)
    {
      c.writing.clear();
      c.written = 0;
      // clear() keeps the capacity, so a swap with an empty temporary is what releases the memory.
      if (c.writing.capacity() > KEPT_BUFFER_BYTES)
        std::string().swap(c.writing);
    }
    return true;
  }

  bool wants_to_write()
  {
    if (c.written < c.writing.size())
      return true;
    pthread_mutex_lock(&c.lock);
    bool any = !c.queued.empty();
    pthread_mutex_unlock(&c.lock);
    return any;
  }

  // Whether the peer's reading ended and everything it sent has run and been answered.
  bool finished()
  {
    // drained is needed besides the empty ring: the last message may have left the ring while its
    // reply is not yet in queued. Bytes not yet framed and a reply partly sent also hold the
    // connection open.
    pthread_mutex_lock(&c.lock);
    bool done = c.read_ended && c.drained && c.message_count == 0 && c.queued.empty();
    pthread_mutex_unlock(&c.lock);
    return done && c.written == c.writing.size() && c.input_start == c.input_end;
  }
};
}  // namespace

// Accepts until no connection is waiting, so one wake-up serves several peers. When descriptors or
// memory run out, accept_resume_us tells run() when to try again.
static void accept_connections(scpi_server& server, int64_t& accept_resume_us)
{
  for (;;)
  {
    sockaddr_storage from{};
    socklen_t from_length = sizeof from;
    int s =
        accept4(server.listen_socket, (sockaddr*)&from, &from_length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (s < 0)
    {
      // These errors concern a single connection or an interrupted call, so the next waiting one
      // is tried.
      if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO)
        continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        accept_resume_us = monotonic_us() + ACCEPT_PAUSE_MS * 1000;
      return;
    }
    scpi_server_client* place = nullptr;
    for (int i = 0; i < server.max_clients && !place; i++)
    {
      scpi_server_client& c = server.clients[i];
      pthread_mutex_lock(&c.lock);
      // A closed place is passed over: it may still hold messages and a session of the previous
      // connection.
      if (c.state == SCPI_CLIENT_FREE)
      {
        place = &c;
        c.state = SCPI_CLIENT_OPEN;
        // Each connection gets a new id even in a reused place, so peer_of() with an old id does
        // not find the newcomer.
        c.id = server.next_client_id++;
        c.read_ended = false;
        c.drained = false;
        c.queued.clear();
        char host[INET6_ADDRSTRLEN] = "?";
        if (from.ss_family == AF_INET)
          inet_ntop(AF_INET, &((sockaddr_in*)&from)->sin_addr, host, sizeof host);
        else if (from.ss_family == AF_INET6)
          inet_ntop(AF_INET6, &((sockaddr_in6*)&from)->sin6_addr, host, sizeof host);
        snprintf(c.peer, sizeof c.peer, "%s", host);
      }
      pthread_mutex_unlock(&c.lock);
    }
    if (!place)
    {
      // Past the bound: refused at once, so the peer sees its connection end.
      server.refused_clients++;
      close(s);
      continue;
    }
    int one = 1;
    // Replies are often short; without TCP_NODELAY they could be held back to be joined with later
    // data. Keep-alive lets the system notice a peer that vanished without closing.
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
    place->socket = s;
    // Clears what the previous connection left, such as a half-framed message. No lock is needed,
    // as these fields are the thread's.
    place->framer.clear();
    place->input_start = place->input_end = 0;
    place->writing.clear();
    place->written = 0;
    place->stalled = false;
    place->unsent = 0;
    server.open_clients++;
  }
}

// Whether a pass of the main thread has something to do: messages to run (a pass runs only a
// few of a client's, and one behind a reply that was on its way waits for the thread), a peer
// whose reading ended, a closed connection's place to free.
static bool main_thread_has_work(scpi_server& server)
{
  bool work = false;
  for (int i = 0; i < server.max_clients && !work; i++)
  {
    scpi_server_client& c = server.clients[i];
    pthread_mutex_lock(&c.lock);
    work = c.state == SCPI_CLIENT_CLOSED ||
           (c.state == SCPI_CLIENT_OPEN && (c.message_count > 0 || (c.read_ended && !c.drained)));
    pthread_mutex_unlock(&c.lock);
  }
  return work;
}

// Each turn rebuilds the poll list: the pipe at index 0, the listen socket at 1 unless accepting
// is paused, then the open clients. place_of maps an entry back to its client, as unused places
// are left out.
void scpi_server::run()
{
  pollfd* fds = new pollfd[2 + max_clients];
  int* place_of = new int[2 + max_clients];
  int64_t accept_resume_us = 0;
  while (!stopping)
  {
    int n = 0;
    fds[n++] = {wake_pipe[0], POLLIN, 0};
    bool accepting = monotonic_us() >= accept_resume_us;
    int listen_index = -1;
    if (accepting)
    {
      listen_index = n;
      fds[n++] = {listen_socket, POLLIN, 0};
    }
    for (int i = 0; i < max_clients; i++)
    {
      scpi_server_client& c = clients[i];
      if (c.socket < 0)
        continue;
      connection_work w{*this, c};
      pthread_mutex_lock(&c.lock);
      bool room = c.message_count < SCPI_CLIENT_MESSAGES && !c.read_ended;
      pthread_mutex_unlock(&c.lock);
      short events = 0;
      // Asks for input just when it can be stored. poll() reports unread data again at once, so
      // asking with a full queue or after the peer's end would spin. Unread bytes stay in the
      // socket and TCP slows the sender.
      if (room && c.input_start == c.input_end)
        events |= POLLIN;
      // Asked for just while there is something to send, since a socket is writable most of the
      // time and poll() would return at once.
      if (w.wants_to_write())
        events |= POLLOUT;
      place_of[n] = i;
      fds[n++] = {c.socket, events, 0};
    }
    // While accepting is paused, the timeout brings the loop round to listen again; otherwise it
    // sleeps until a descriptor is ready.
    int ready = poll(fds, (nfds_t)n, accepting ? -1 : ACCEPT_PAUSE_MS);
    // After EINTR the revents fields are still the 0 they were set to, so the turn goes on as if
    // nothing were ready.
    if (ready < 0 && errno != EINTR)
      break;
    if (fds[0].revents & POLLIN)
    {
      char drain[256];
      // The pipe is emptied, however many wake-ups are in it, or poll() would return at once for
      // the remaining bytes.
      while (read(wake_pipe[0], drain, sizeof drain) > 0)
      {}
    }
    if (listen_index >= 0 && (fds[listen_index].revents & POLLIN))
      accept_connections(*this, accept_resume_us);
    // Clients accepted in this turn have no entry in fds; they are first polled in the next one.
    for (int k = (listen_index >= 0 ? 2 : 1); k < n; k++)
    {
      scpi_server_client& c = clients[place_of[k]];
      if (c.socket != fds[k].fd)
        continue;
      connection_work w{*this, c};
      // POLLHUP: both directions are shut (a peer that only stopped sending gives POLLIN and
      // a read of 0); nothing sent now can arrive.
      bool alive = !(fds[k].revents & (POLLERR | POLLNVAL | POLLHUP));
      if (alive && (fds[k].revents & POLLIN))
        alive = w.read_socket();
      // Done for each live client whatever poll() reported, because a wake-up may mean that the
      // ring has room again for bytes read earlier. write_socket() likewise picks up replies
      // queued since the list was built.
      if (alive)
        w.queue_messages();
      if (alive)
        alive = w.write_socket();
      if (!alive || w.finished())
        w.close_connection();
    }
    // Asked after all clients are served and about the state, not about new events, so work left
    // over from earlier turns wakes the main thread again.
    if (message_queued && main_thread_has_work(*this))
      message_queued();
  }
  delete[] fds;
  delete[] place_of;
}

std::string scpi_server::peer_of(int id)
{
  // The address is copied under lock, so the result stays valid when the place is reused.
  std::string peer;
  for (int i = 0; i < max_clients; i++)
  {
    scpi_server_client& c = clients[i];
    pthread_mutex_lock(&c.lock);
    if (c.state == SCPI_CLIENT_OPEN && c.id == id)
      peer = c.peer;
    pthread_mutex_unlock(&c.lock);
  }
  return peer;
}
