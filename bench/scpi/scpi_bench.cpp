// The remote-control library alone, without the instrument: a short query and a compound
// setting parsed and run in-process; round trips of a short query over loopback through the
// server thread and a main loop woken by it (as the program's loop is once it sleeps until
// something is due), or polled every 400 us (the fixed pause); and a 32768-point REAL,32 trace
// as one block. The instrument's own round trip is control's bench.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "scpi/scpi_server.h"
#include "tests/scpi/test_instrument.h"
#include "tests/util/free_port.h"

namespace {

constexpr int TRACE_POINTS = 32768;

scpi_result trace(scpi_call& call)
{
  static float points[TRACE_POINTS];
  for (int i = 0; i < TRACE_POINTS; i++)
    points[i] = (float)i * 0.5f;
  call.reply_block(points, sizeof points);
  return SCPI_DONE;
}

// The same trace as ASCII: one value each, as a double would be answered.
scpi_result trace_ascii(scpi_call& call)
{
  for (int i = 0; i < TRACE_POINTS; i++)
    call.reply_double(-100.0 + (double)i * 0.0013);
  return SCPI_DONE;
}

void bench_table(scpi_table& table)
{
  add_test_commands(table);
  table.add("TRACe[:DATA]?", trace);
  table.add("TRACe:ASCii?", trace_ascii);
}

void in_process(benchmark::State& state, const char* message)
{
  scpi_table table;
  bench_table(table);
  test_instrument instrument;
  scpi_session session(table, &instrument);
  size_t n = strlen(message);
  for (auto _ : state)
  {
    session.execute(message, n);
    benchmark::DoNotOptimize(session.read());
  }
}

void BM_short_query_in_process(benchmark::State& state)
{
  in_process(state, "*IDN?");
}
BENCHMARK(BM_short_query_in_process);

void BM_setting_query_in_process(benchmark::State& state)
{
  in_process(state, "FREQ:STAR?");
}
BENCHMARK(BM_setting_query_in_process);

void BM_compound_settings_in_process(benchmark::State& state)
{
  in_process(state, "SENS:FREQ:STAR 1.5 GHZ;STOP 2 GHZ;:CALC2:MARK3 ON;:SOUR2:POW -3 DBFS");
}
BENCHMARK(BM_compound_settings_in_process);

void BM_trace_ascii_in_process(benchmark::State& state)
{
  in_process(state, "TRAC:ASC?");
}
BENCHMARK(BM_trace_ascii_in_process)->Unit(benchmark::kMillisecond);

// A main loop on its own thread: a pass, then a wait of up to 400 us that a queued message
// ends when woken is set.
struct main_loop
{
  static inline std::mutex lock;
  static inline std::condition_variable due;
  static inline bool signalled = false;
  static void wake()
  {
    std::lock_guard<std::mutex> g(lock);
    signalled = true;
    due.notify_one();
  }

  scpi_table table;
  test_instrument instrument;
  int port = free_tcp_port();
  scpi_server server;
  std::atomic<bool> stop{false};
  std::thread thread;

  explicit main_loop(bool woken) : server("127.0.0.1", port, 4, woken ? wake : nullptr)
  {
    bench_table(table);
    thread = std::thread([this] {
      while (!stop)
      {
        scpi_server_process(server, table, &instrument);
        std::unique_lock<std::mutex> g(lock);
        due.wait_for(g, std::chrono::microseconds(400), [] { return signalled; });
        signalled = false;
      }
    });
  }
  ~main_loop()
  {
    stop = true;
    thread.join();
  }
};

int connect_to(int port)
{
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons((uint16_t)port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, (sockaddr*)&a, sizeof a) != 0)
    abort();
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// Sends the query and reads until its reply's last byte (bytes of it).
size_t round_trip(int fd, const char* query, size_t reply_bytes)
{
  if (send(fd, query, strlen(query), 0) <= 0)
    abort();
  static char buffer[1 << 18];
  size_t got = 0;
  while (got < reply_bytes)
  {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0)
      abort();
    got += (size_t)n;
  }
  return got;
}

void over_loopback(benchmark::State& state, bool woken, const char* query, size_t reply_bytes)
{
  main_loop loop(woken);
  int fd = connect_to(loop.port);
  size_t bytes = 0;
  for (auto _ : state)
    bytes += round_trip(fd, query, reply_bytes);
  state.SetBytesProcessed((int64_t)bytes);
  state.counters["round_trips_per_s"] =
      benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
  close(fd);
}

void BM_short_query_round_trip_woken(benchmark::State& state)
{
  over_loopback(state, true, "*IDN?\n", strlen("Qev,Test,0,1.0\n"));
}
BENCHMARK(BM_short_query_round_trip_woken)->UseRealTime();

void BM_short_query_round_trip_polled(benchmark::State& state)
{
  over_loopback(state, false, "*IDN?\n", strlen("Qev,Test,0,1.0\n"));
}
BENCHMARK(BM_short_query_round_trip_polled)->UseRealTime();

void BM_trace_real32_round_trip_woken(benchmark::State& state)
{
  size_t block = 4 * TRACE_POINTS;
  over_loopback(state, true, "TRAC?\n", 2 + 6 + block + 1);
}
BENCHMARK(BM_trace_real32_round_trip_woken)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
