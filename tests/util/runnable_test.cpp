#include "tests/util/child_process.h"
#include "util/runnable.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>

namespace {

// Waits (without a deadline; ctest's timeout guards) until the thread has reached its wait.
void wait_for(const std::atomic<bool>& flag)
{
  while (!flag.load())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class sleeper : public runnable
{
 public:
  std::atomic<bool> started{false};
  sleeper() { start(); }
  void run() override
  {
    started = true;
    for (;;)
      sleep(1000);
  }
};

class pipe_reader : public runnable
{
 public:
  int fds[2];
  std::atomic<bool> started{false};
  pipe_reader()
  {
    if (pipe(fds) != 0)
      abort();
    start();
  }
  ~pipe_reader() override
  {
    // The thread reads fds, so it is stopped before they go.
    stop_thread();
    close(fds[0]);
    close(fds[1]);
  }
  void run() override
  {
    char c;
    started = true;
    for (;;)
      read(fds[0], &c, 1);
  }
};

// runnable is not the first base, so the thread must reach run() through the sub-object.
class drawing_base
{
 public:
  int width = 1920;
  virtual ~drawing_base() = default;
  virtual int area() { return width; }
};

class second_base_worker : public drawing_base, public runnable
{
 public:
  std::atomic<int> seen_width{0};
  second_base_worker() { start(); }
  ~second_base_worker() override { stop_thread(); }
  void run() override
  {
    seen_width = width;
    for (;;)
      usleep(100000);
  }
};

class never_started : public runnable
{
 public:
  void run() override {}
};

class returns_at_once : public runnable
{
 public:
  std::atomic<bool> ran{false};
  returns_at_once() { start(); }
  void run() override { ran = true; }
};

}  // namespace

TEST(Runnable, DestructorStopsThreadBlockedInLongSleep)
{
  auto* s = new sleeper;
  wait_for(s->started);
  auto begin = std::chrono::steady_clock::now();
  delete s;
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(30));
}

TEST(Runnable, DerivedDestructorStopsThreadBlockedInReadOnce)
{
  auto* r = new pipe_reader;
  wait_for(r->started);
  delete r;  // a second cancel or join of the same thread would be undefined and crash here
  SUCCEED();
}

TEST(Runnable, ThreadReachesRunThroughSecondBase)
{
  second_base_worker w;
  while (w.seen_width.load() == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(w.seen_width.load(), 1920);
  w.stop_thread();
  EXPECT_EQ(w.thread, (pthread_t)0);
}

TEST(Runnable, ObjectNeverStartedHasNoThreadToStop)
{
  never_started n;
  EXPECT_EQ(n.thread, (pthread_t)0);
}

TEST(Runnable, RunThatReturnsIsStillJoined)
{
  returns_at_once r;
  while (!r.ran.load())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(Runnable, CreationFailureMessagesEndWithStatus20)
{
  struct
  {
    int error;
    const char* line;
  } cases[] = {
      {12, "No memory.\n"},
      {22, "Bad attributes.\n"},
      {1, "Insufficient Permissions\n"},
      {11, "Unknown error number 11 (0xb)\n"},
      {4711, "Unknown error number 4711 (0x1267)\n"},
  };
  for (const auto& c : cases)
  {
    child_result r = run_in_child([&] { report_thread_creation_failure(c.error); });
    EXPECT_TRUE(r.exited_with(20)) << c.error;
    EXPECT_EQ(r.output, std::string("Can't create a thread for a runnable class:  ") + c.line);
  }
}

#if !defined(__SANITIZE_ADDRESS__)
// A real refusal: with the address space nearly used up the thread's stack cannot be mapped.
static void start_with_address_space_used_up()
{
  dup2(2, 1);
  long pages = 0;
  FILE* f = fopen("/proc/self/statm", "r");
  if (!f || fscanf(f, "%ld", &pages) != 1)
    _exit(3);
  fclose(f);
  rlim_t limit = (rlim_t)pages * (rlim_t)sysconf(_SC_PAGESIZE) + (1 << 20);
  struct rlimit rl = {limit, limit};
  setrlimit(RLIMIT_AS, &rl);
  sleeper s;
  _exit(4);
}

// The threadsafe style runs this in a fresh process, free of stacks cached by earlier tests.
TEST(RunnableDeathTest, RefusedCreationEndsProgramWithStatus20)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      start_with_address_space_used_up(), testing::ExitedWithCode(20),
      "(^|\n)Can't create a thread for a runnable class:  Unknown error number 11 \\(0xb\\)\n$");
}
#endif
