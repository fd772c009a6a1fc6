#include "app/app_main.h"
#include "app/corner_areas.h"
#include "core/app_config.h"
#include "core/app_state.h"
#include "data/fft_run_copy.h"
#include "data/fft_scheduler.h"
#include "display/displays.h"
#include "platform/device_memory.h"
#include "tests/app/temp_dir.h"
#include "tests/data/fake_fft_engine.h"
#include "tests/util/free_port.h"
#include "toolkit/window.h"
#include "util/main_loop_wake.h"
#include "util/time_of_day.h"
#include "web/web_display.h"
#include "web/web_interface.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <ctime>
#include <thread>
#include <vector>

// The main loop's passes on a board whose engine the test plays: the order of the steps, the
// pause after a start, and the sleep until something is due.

namespace {

// What the main thread did, in order: a tick (where graphs read the engine's status) or a sleep,
// each with the engine runs started by then.
struct step
{
  char what;  // 't' tick, 's' sleep
  int64_t runs_started;
  int64_t us;
};
std::vector<step> steps;

struct tick_probe : window
{
  tick_probe() : window(0) {}
  void tick() override { steps.push_back({'t', fft_runs_started, 0}); }
};

}  // namespace

extern "C" int usleep(useconds_t us)
{
  steps.push_back({'s', fft_runs_started, (int64_t)us});
  const timespec t{(time_t)(us / 1000000), (long)(us % 1000000) * 1000};
  return nanosleep(&t, nullptr);
}

namespace {

class MainLoop : public testing::Test
{
 protected:
  temp_dir board;
  std::unique_ptr<fake_fft_engine> engine;
  tick_probe* probe = new tick_probe;

  void SetUp() override
  {
    setenv("QEV_BOARD_DIR", board.path.c_str(), 1);
    board_is_rfsoc4x2 = true;
    current_config = app_config{};
    current_config.fft_output_size = 4096;
    current_config.adc_sampling_rate_hz = 4915200000;
    update_derived_rates();
    engine = std::make_unique<fake_fft_engine>(4096);
    data_init();
    // A port of its own: tests running side by side would fight over the default, and the
    // server ends a program that cannot listen.
    web_server_port = free_tcp_port();
    the_displays = new displays(3, new web_display(3), false);
    run_hotspot = new hotspot<display>(the_displays, run_hotspot_handler, nullptr, true);
    menu_hotspot = new hotspot<display>(the_displays, menu_hotspot_handler, the_displays, true);
    the_displays->add_to_pane(run_hotspot, 0);
    the_displays->add_to_pane(menu_hotspot, 0);
    the_displays->add_to_pane(probe, 0);
    graphs_running = true;
    request_sequence = 5;  // requests stamped 0 are served from the next step on
    while (main_loop_wait(0))
    {}
  }
  void TearDown() override
  {
    fft_engine_stalled = false;
    unsetenv("QEV_BOARD_DIR");
  }
};

}  // namespace

// A pass ticks the graphs before its update step starts a run, and the first tick after the start
// (the status read) comes a full pause later, even when a wake-up is already waiting: that stays
// for the pass after.
TEST_F(MainLoop, TickBeforeTheStartAndTheFullPauseAfterIt)
{
  request_source(0);
  main_loop_wake_signal();
  const int64_t runs = fft_runs_started;
  steps.clear();
  main_loop_pass();
  ASSERT_EQ(fft_runs_started, runs + 1);
  EXPECT_TRUE(main_loop_wait(0)) << "the wake-up that came during the pause is kept";
  main_loop_pass();
  std::string order;
  for (const step& s : steps)
    order += s.what;
  ASSERT_GE(order.size(), 3u);
  EXPECT_EQ(order.substr(0, 3), "tst") << order;
  EXPECT_EQ(steps[0].runs_started, runs) << "the run started before the tick";
  EXPECT_EQ(steps[2].runs_started, runs + 1);
  const int64_t slept_after_start = steps[1].us;
  EXPECT_GE(slept_after_start, 400);
}

// While a run is under way the loop polls; with nothing due it sleeps until a signal, however
// long that takes.
TEST_F(MainLoop, PollsWhileARunIsUnderWayAndOtherwiseSleepsUntilWoken)
{
  request_source(0);
  main_loop_pass();  // starts the run
  ASSERT_FALSE(results_consumed);
  main_loop_wake_counts before = main_loop_wakes();
  main_loop_pass();  // no curve took it: still under way
  main_loop_wake_counts after = main_loop_wakes();
  EXPECT_EQ(after.timed_out - before.timed_out, 1);

  mark_results_consumed();
  main_loop_wake_signal();
  main_loop_pass();  // nothing requested: nothing starts, the selection is let go
  std::thread producer([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    main_loop_wake_signal();
  });
  before = main_loop_wakes();
  main_loop_pass();
  after = main_loop_wakes();
  producer.join();
  EXPECT_EQ(after.signalled - before.signalled, 1);
  EXPECT_EQ(after.timed_out - before.timed_out, 0) << "woke before anything was due";
}

// A stalled engine is not polled: the loop sleeps until it is started again.
TEST_F(MainLoop, AStalledEngineIsLookedAtWhenItIsStartedAgain)
{
  request_source(0);
  main_loop_pass();  // starts the run
  ASSERT_FALSE(results_consumed);
  fft_engine_stalled = true;
  fft_stall_retry_us = monotonic_us() + FFT_STALL_RETRY_US;
  // Until the engine is started again the loop sleeps: a few passes (other threads may wake it),
  // not one every 400 us.
  int passes = 0;
  while (monotonic_us() < fft_stall_retry_us - 20000 && passes < 1000)
  {
    main_loop_pass();
    passes++;
  }
  EXPECT_LE(passes, 20) << "polled a stalled engine";
}
