#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <semaphore>
#include <string>
#include <thread>

#include "scpi/scpi_server.h"
#include "scpi/scpi_server_client.h"
#include "tests/scpi/test_instrument.h"
#include "tests/util/free_port.h"

namespace {

std::atomic<int> messages_signalled{0};
std::counting_semaphore<> main_loop_wakes{0};
void count_wake()
{
  messages_signalled++;
  main_loop_wakes.release();
}

// A client as a script has one: a blocking socket with a time-out on every wait.
class client
{
 public:
  int fd = -1;
  std::string leftover;

  explicit client(int port, int receive_buffer = 0)
  {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    if (receive_buffer)
      setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, (sockaddr*)&a, sizeof a) != 0)
    {
      close(fd);
      fd = -1;
    }
  }
  ~client()
  {
    if (fd >= 0)
      close(fd);
  }

  bool send_all(const std::string& bytes)
  {
    size_t done = 0;
    while (done < bytes.size())
    {
      ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0)
        return false;
      done += (size_t)n;
    }
    return true;
  }

  // Waits up to timeout_ms for bytes; false on time-out or end.
  bool fill(int timeout_ms = 5000)
  {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0)
      return false;
    char buffer[65536];
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0)
      return false;
    leftover.append(buffer, (size_t)n);
    return true;
  }

  // One reply up to its LF (without it); "<timeout>" when none comes.
  std::string line(int timeout_ms = 5000)
  {
    size_t at;
    while ((at = leftover.find('\n')) == std::string::npos)
      if (!fill(timeout_ms))
        return "<timeout>";
    std::string l = leftover.substr(0, at);
    leftover.erase(0, at + 1);
    return l;
  }

  // A reply that is one definite-length block: its bytes; the LF after it is checked.
  bool block(std::string& bytes, int timeout_ms = 5000)
  {
    while (leftover.size() < 2)
      if (!fill(timeout_ms))
        return false;
    if (leftover[0] != '#')
      return false;
    size_t digits = (size_t)(leftover[1] - '0');
    while (leftover.size() < 2 + digits)
      if (!fill(timeout_ms))
        return false;
    size_t n = std::stoul(leftover.substr(2, digits));
    while (leftover.size() < 2 + digits + n + 1)
      if (!fill(timeout_ms))
        return false;
    bytes = leftover.substr(2 + digits, n);
    bool terminated = leftover[2 + digits + n] == '\n';
    leftover.erase(0, 2 + digits + n + 1);
    return terminated;
  }

  std::string query(const std::string& message)
  {
    if (!send_all(message + "\n"))
      return "<send failed>";
    return line();
  }

  // Whether the server ends the connection within timeout_ms.
  bool closed_by_server(int timeout_ms)
  {
    for (;;)
    {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, timeout_ms) <= 0)
        return false;
      char buffer[4096];
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0)
        return true;
    }
  }
};

class scpi_server_test : public ::testing::Test
{
 public:
  static constexpr int max_clients = 4;
  scpi_table table;
  test_instrument instrument;
  int port = free_tcp_port();
  std::unique_ptr<scpi_server> server;
  std::atomic<bool> stop{false};
  std::thread main_loop;

  scpi_server_test()
  {
    add_test_commands(table);
    server = std::make_unique<scpi_server>("127.0.0.1", port, max_clients, count_wake);
    // The test's main loop: one pass every 200 us, as the program's would while it polls; or,
    // once only_when_woken is set, a pass only when the server wakes it.
    main_loop = std::thread([this] {
      while (!stop)
      {
        scpi_server_process(*server, table, &instrument);
        if (only_when_woken)
          main_loop_wakes.acquire();
        else
          usleep(200);
      }
    });
  }
  ~scpi_server_test() override
  {
    stop = true;
    main_loop_wakes.release();
    main_loop.join();
  }

  std::atomic<bool> only_when_woken{false};
  void pass_only_when_woken()
  {
    while (main_loop_wakes.try_acquire())
    {}
    only_when_woken = true;
  }

  // What the server holds for unsent replies of all its clients.
  size_t held_reply_bytes()
  {
    size_t held = 0;
    for (int i = 0; i < max_clients; i++)
    {
      scpi_server_client& c = server->clients[i];
      pthread_mutex_lock(&c.lock);
      held += c.queued.size() + c.unsent;
      pthread_mutex_unlock(&c.lock);
    }
    return held;
  }

  // Until every place is free again (the main loop frees a closed connection's place).
  bool wait_places_free(int timeout_ms = 5000)
  {
    for (int t = 0; t < timeout_ms; t++)
    {
      int used = 0;
      for (int i = 0; i < max_clients; i++)
      {
        pthread_mutex_lock(&server->clients[i].lock);
        used += server->clients[i].state != SCPI_CLIENT_FREE;
        pthread_mutex_unlock(&server->clients[i].lock);
      }
      if (used == 0)
        return true;
      usleep(1000);
    }
    return false;
  }

  bool wait_open_clients(int n, int timeout_ms = 5000)
  {
    for (int t = 0; t < timeout_ms; t++)
    {
      if (server->open_clients == n)
        return true;
      usleep(1000);
    }
    return false;
  }
};

TEST_F(scpi_server_test, replies_end_with_lf_and_commands_answer_nothing)
{
  ASSERT_TRUE(server->listening);
  client c(port);
  ASSERT_GE(c.fd, 0);
  int signalled = messages_signalled;
  EXPECT_EQ(c.query("*IDN?"), "Qev,Test,0,1.0");
  EXPECT_GT(messages_signalled, signalled);
  EXPECT_TRUE(c.send_all("FREQ:STAR 1 GHZ\r\n"));
  EXPECT_EQ(c.query("FREQ:STAR?"), "1000000000");
  // Several messages in one write, and a CR LF among them: each answered in order.
  EXPECT_TRUE(c.send_all("*IDN?\nFREQ:STAR 7\r\nFREQ:STAR?\r\n\n\n*ESE 4;*ESE?\n"));
  EXPECT_EQ(c.line(), "Qev,Test,0,1.0");
  EXPECT_EQ(c.line(), "7");
  EXPECT_EQ(c.line(), "4");
  EXPECT_EQ(c.query("SYST:ERR?"), "0,\"No error\"");
  EXPECT_EQ(c.leftover, "");
}

TEST_F(scpi_server_test, each_client_has_its_own_errors_status_and_path)
{
  client a(port), b(port), d(port);
  ASSERT_TRUE(a.send_all("BOGUS\n*ESE 32\n"));
  ASSERT_TRUE(b.send_all("FREQ:STAR 5\n"));
  EXPECT_EQ(b.query("SYST:ERR?;*ESE?"), "0,\"No error\";0");
  EXPECT_EQ(a.query("*ESE?;SYST:ERR?"), "32;-113,\"Undefined header\"");
  EXPECT_EQ(d.query("FREQ:STAR?"), "5");  // the instrument is shared, the state per client not
}

TEST_F(scpi_server_test, blocks_carry_any_byte_both_ways)
{
  client c(port);
  std::string bytes("a\nb\r\n\0#9;", 10);
  ASSERT_TRUE(c.send_all("TEST:BLOC #210" + bytes + "\nTEST:BLOC?\n"));
  std::string back;
  ASSERT_TRUE(c.block(back));
  EXPECT_EQ(back, bytes);
  ASSERT_TRUE(c.send_all("TEST:BIG? 3000000\n"));
  ASSERT_TRUE(c.block(back));
  ASSERT_EQ(back.size(), 3000000u);
  EXPECT_EQ((unsigned char)back[2999999], 2999999 & 0xff);
  EXPECT_EQ(c.query("*IDN?"), "Qev,Test,0,1.0");
}

TEST_F(scpi_server_test, queries_sent_together_are_all_answered_behind_a_big_reply)
{
  client c(port, 4096);  // a small buffer: the big reply is still on its way when the rest runs
  std::string together = "TEST:BIG? 3000000\n";
  for (int i = 0; i < 10; i++)
    together += "*IDN?\n";
  ASSERT_TRUE(c.send_all(together));
  std::string back;
  ASSERT_TRUE(c.block(back));
  EXPECT_EQ(back.size(), 3000000u);
  for (int i = 0; i < 10; i++)
    EXPECT_EQ(c.line(), "Qev,Test,0,1.0");
  EXPECT_EQ(c.query("SYST:ERR?"), "0,\"No error\"");
}

// A main loop that sleeps until the server wakes it still serves everything: the messages a pass
// leaves (it runs only a few of a client's), those behind a reply still on its way, a peer that
// stops sending, a closed connection's place.
TEST_F(scpi_server_test, a_main_loop_woken_only_by_the_server_serves_all)
{
  pass_only_when_woken();
  {
    client c(port, 4096);
    std::string together = "TEST:BIG? 300000\n";
    for (int i = 0; i < 12; i++)
      together += "*IDN?\n";
    ASSERT_TRUE(c.send_all(together));
    std::string back;
    ASSERT_TRUE(c.block(back));
    EXPECT_EQ(back.size(), 300000u);
    for (int i = 0; i < 12; i++)
      EXPECT_EQ(c.line(), "Qev,Test,0,1.0") << i;
    ASSERT_TRUE(c.send_all("*IDN?\n"));
    shutdown(c.fd, SHUT_WR);
    EXPECT_EQ(c.line(), "Qev,Test,0,1.0");
    EXPECT_TRUE(c.closed_by_server(5000));
  }
  EXPECT_TRUE(wait_places_free());
}

TEST_F(scpi_server_test, an_over_long_line_is_skipped_with_its_error)
{
  client c(port);
  std::string longer(SCPI_INPUT_MAX + 10, 'A');
  // Sent in pieces, as a network delivers it; then a good message.
  for (size_t at = 0; at < longer.size(); at += 1000)
    ASSERT_TRUE(c.send_all(longer.substr(at, 1000)));
  ASSERT_TRUE(c.send_all("\n*IDN?\n"));
  EXPECT_EQ(c.line(), "Qev,Test,0,1.0");
  EXPECT_EQ(c.query("SYST:ERR?;NEXT?"), "-363,\"Input buffer overrun\";0,\"No error\"");
  // A line of exactly the bound is a message; one byte more is not.
  std::string exact = "FREQ:STAR 9" + std::string(SCPI_INPUT_MAX - 11, ' ');
  ASSERT_TRUE(c.send_all(exact + "\n" + exact + ";STAR?\n"));
  EXPECT_EQ(c.query("FREQ:STAR?;:SYST:ERR?;NEXT?"),
            "9;-363,\"Input buffer overrun\";0,\"No error\"");
}

TEST_F(scpi_server_test, binary_garbage_neither_crashes_nor_stalls_the_server)
{
  client c(port), other(port);
  std::mt19937 random(36);
  std::string garbage(1 << 20, 0);
  for (char& b : garbage)
    b = (char)random();
  ASSERT_TRUE(c.send_all(garbage));
  EXPECT_EQ(other.query("*IDN?"), "Qev,Test,0,1.0");
  // A block header in the garbage may have opened a long block: the input bound ends it and
  // the next LF begins a message.
  ASSERT_TRUE(c.send_all(std::string(SCPI_INPUT_MAX + 2, '\n') + "*CLS;*IDN?\n"));
  std::string l;
  for (int i = 0; i < 10000 && l != "Qev,Test,0,1.0" && l != "<timeout>"; i++)
    l = c.line();
  EXPECT_EQ(l, "Qev,Test,0,1.0");
}

TEST_F(scpi_server_test, a_client_that_never_reads_is_bounded_and_blocks_no_one)
{
  client silent(port, 4096), other(port);
  // Queries whose replies it never reads, far more than the socket buffers hold.
  std::string message = "TEST:BIG? 100000\n";
  int flags = MSG_NOSIGNAL | MSG_DONTWAIT;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int sent = 0;
  while (sent < 300 && std::chrono::steady_clock::now() < until)
  {
    if (send(silent.fd, message.data(), message.size(), flags) == (ssize_t)message.size())
      sent++;
    else
      usleep(1000);
    EXPECT_LE(held_reply_bytes(), 2 * (SCPI_CLIENT_QUEUED_MAX + 100000 + 16));
  }
  EXPECT_EQ(sent, 300);
  EXPECT_EQ(other.query("*IDN?"), "Qev,Test,0,1.0");
  // It reads at last: whole replies, then its queue tells what it missed.
  ASSERT_TRUE(silent.send_all("SYST:ERR?\n"));
  std::string bytes;
  int blocks = 0;
  while (silent.block(bytes))
  {
    ASSERT_EQ(bytes.size(), 100000u);
    blocks++;
  }
  EXPECT_GT(blocks, 0);
  EXPECT_LT(blocks, 300);
  EXPECT_EQ(silent.line(), "-410,\"Query INTERRUPTED\"");
}

TEST_F(scpi_server_test, a_client_gone_mid_reply_or_mid_block_frees_its_place)
{
  client other(port);
  EXPECT_EQ(other.query("*IDN?"), "Qev,Test,0,1.0");
  {
    client gone(port);
    ASSERT_TRUE(gone.send_all("TEST:BIG? 5000000\n"));
    ASSERT_TRUE(gone.fill());
    linger abrupt{1, 0};
    setsockopt(gone.fd, SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
  }
  EXPECT_TRUE(wait_open_clients(1));
  {
    client gone(port);
    ASSERT_TRUE(gone.send_all("TEST:BLOC #6100000" + std::string(50000, '\n')));  // half a block
    EXPECT_TRUE(wait_open_clients(2));
  }
  EXPECT_TRUE(wait_open_clients(1));
  EXPECT_EQ(other.query("*IDN?"), "Qev,Test,0,1.0");
  for (int i = 0; i < 200 && held_reply_bytes() > 0; i++)
    usleep(10000);
  EXPECT_EQ(held_reply_bytes(), 0u);
}

TEST_F(scpi_server_test, past_the_bound_connections_are_refused_at_once)
{
  std::vector<std::unique_ptr<client>> clients;
  for (int i = 0; i < max_clients; i++)
  {
    clients.push_back(std::make_unique<client>(port));
    EXPECT_EQ(clients.back()->query("*IDN?"), "Qev,Test,0,1.0");
  }
  client refused(port);
  EXPECT_TRUE(refused.closed_by_server(5000));
  EXPECT_GE(server->refused_clients, 1);
  clients.pop_back();
  EXPECT_TRUE(wait_open_clients(max_clients - 1));
  for (int i = 0; i < 200; i++)
  {
    client again(port);
    if (again.query("*IDN?") == "Qev,Test,0,1.0")
      return;
    usleep(10000);  // its place is freed by the next main-loop pass
  }
  ADD_FAILURE() << "a place freed was not given to a new client";
}

TEST_F(scpi_server_test, a_thousand_connections_come_and_go)
{
  for (int i = 0; i < 1000; i++)
  {
    client c(port);
    ASSERT_GE(c.fd, 0);
    if (i % 3 == 0)
      c.send_all("*IDN?\n");
  }
  EXPECT_TRUE(wait_places_free());
  // Hundreds at once: the bound's worth are served, the rest refused, and nothing waits.
  {
    long refused = server->refused_clients;
    std::vector<std::unique_ptr<client>> many;
    for (int i = 0; i < 300; i++)
      many.push_back(std::make_unique<client>(port));
    for (int t = 0; t < 5000 && server->refused_clients < refused + 300 - max_clients; t++)
      usleep(1000);
    int closed = 0;
    for (auto& c : many)
      closed += c->closed_by_server(100) ? 1 : 0;
    EXPECT_EQ(closed, 300 - max_clients);
  }
  std::string reply;
  for (int i = 0; i < 100 && reply != "Qev,Test,0,1.0"; i++)
  {
    client last(port);
    reply = last.query("*IDN?");
    usleep(10000);
  }
  EXPECT_EQ(reply, "Qev,Test,0,1.0");
}

TEST_F(scpi_server_test, messages_sent_before_the_peer_stops_sending_still_run)
{
  {
    client c(port);
    ASSERT_TRUE(c.send_all("FREQ:STAR 123\n"));
  }
  client half(port);
  ASSERT_TRUE(half.send_all("*IDN?\n"));
  shutdown(half.fd, SHUT_WR);
  EXPECT_EQ(half.line(), "Qev,Test,0,1.0");
  EXPECT_TRUE(half.closed_by_server(5000));
  client c(port);
  std::string reply;
  for (int i = 0; i < 100 && (reply = c.query("FREQ:STAR?")) != "123"; i++)
    usleep(10000);
  EXPECT_EQ(reply, "123");
}

TEST_F(scpi_server_test, a_waiting_command_holds_its_client_only)
{
  client waiting(port), other(port);
  ASSERT_TRUE(waiting.send_all("TEST:WAIT 200;*IDN?\n"));
  EXPECT_EQ(other.query("*IDN?"), "Qev,Test,0,1.0");
  EXPECT_EQ(waiting.line(), "Qev,Test,0,1.0");
}

TEST(scpi_server_off_test, port_zero_is_off_and_a_taken_port_is_reported)
{
  scpi_server off("", 0, 4);
  EXPECT_FALSE(off.listening);
  scpi_table table;
  scpi_server_process(off, table, nullptr);  // nothing to do, nothing breaks
  int port = free_tcp_port();
  scpi_server first("127.0.0.1", port, 4);
  EXPECT_TRUE(first.listening);
  testing::internal::CaptureStdout();
  scpi_server second("127.0.0.1", port, 4);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(second.listening);
  EXPECT_NE(printed.find("ERROR: SCPI server can't listen on 127.0.0.1 port"), std::string::npos);
}

}  // namespace
