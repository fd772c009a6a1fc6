#include "util/main_loop_wake.h"
#include "util/time_of_day.h"

#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(MainLoopWake, SignalsBeforeAWaitAreKeptAndCountAsOne)
{
  while (main_loop_wait(0))
  {}
  EXPECT_FALSE(main_loop_wait(1000));
  main_loop_wake_signal();
  main_loop_wake_signal();
  main_loop_wake_signal();
  EXPECT_TRUE(main_loop_wait(0));
  EXPECT_FALSE(main_loop_wait(0));
  const main_loop_wake_counts before = main_loop_wakes();
  main_loop_wake_signal();
  EXPECT_TRUE(main_loop_wait(-1));  // without a timeout: returns only because of the signal
  EXPECT_FALSE(main_loop_wait(100));
  const main_loop_wake_counts after = main_loop_wakes();
  EXPECT_EQ(after.signalled - before.signalled, 1);
  EXPECT_EQ(after.timed_out - before.timed_out, 1);
}

// The loop sleeps without a timeout; another thread's signal is what ends the wait.
TEST(MainLoopWake, AnotherThreadWakesAWaitWithoutTimeout)
{
  while (main_loop_wait(0))
  {}
  std::thread producer([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    main_loop_wake_signal();
  });
  EXPECT_TRUE(main_loop_wait(-1));
  producer.join();
}

// A time asked for shortens the next wait only, and a later one does not lengthen it.
TEST(MainLoopWake, TheEarliestTimeAskedForEndsTheNextWait)
{
  while (main_loop_wait(0))
  {}
  main_loop_wake_within(1000);
  main_loop_wake_within(60000000);
  const int64_t t0 = monotonic_us();
  EXPECT_FALSE(main_loop_wait(-1));
  EXPECT_LT(monotonic_us() - t0, 30000000);
  main_loop_wake_within(-5);  // already due
  EXPECT_FALSE(main_loop_wait(60000000));
  EXPECT_FALSE(main_loop_wait(1000));  // forgotten by the wait before
}

void on_usr1(int)
{
  main_loop_wake_signal();
}

TEST(MainLoopWake, ASignalHandlerMayWake)
{
  while (main_loop_wait(0))
  {}
  struct sigaction a = {}, old = {};
  a.sa_handler = on_usr1;
  sigemptyset(&a.sa_mask);
  sigaction(SIGUSR1, &a, &old);
  raise(SIGUSR1);
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_TRUE(main_loop_wait(-1));
}

}  // namespace
