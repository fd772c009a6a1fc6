#pragma once

// A fabric simulator of its own for each test (each test case runs in its own process): loaded
// with the test's bench options into a fresh virtual board, owned by the test program (it ends
// with the program however that ends), stopped and removed at the end. The program's data code
// then runs in the test process as the main loop runs it.

#include "core/app_config.h"
#include "core/app_state.h"
#include "core/fpga_addresses.h"
#include "core/hwalloc.h"
#include "data/base_data.h"
#include "data/fft_engine.h"
#include "data/fft_scheduler.h"
#include "data/freq2_data.h"
#include "tests/app/temp_dir.h"
#include "tests/tools/board_owner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// The strongest point of a spectrum curve from `from` on (points 0 and 1 hold DC and its skirt).
inline int32_t peak_point(const freq2_data<float>& c, int32_t from = 2)
{
  int32_t best = from;
  for (int32_t i = from; i < c.num_points; i++)
    if (c.values[i] > c.values[best])
      best = i;
  return best;
}

class fabric_board : public testing::Test
{
 protected:
  temp_dir dir;
  std::string board_dir;
  bool loaded = false;
  volatile uint32_t* engine = nullptr;

  // Loads the fabric with these options, F bins per spectrum, and makes the program's
  // configuration match it (RFSoC4x2, 4915.2 MHz unless the options say otherwise).
  void load(const std::string& options, int32_t fft_points = 4096, double rate_mhz = 4915.2)
  {
    board_dir = dir.path + "/board";
    setenv("QEV_BOARD_DIR", board_dir.c_str(), 1);
    const std::string command = board_owner_setting() + " " + std::string(QEV_BOARD) +
                                " fabric --fft-size " + std::to_string(fft_points) + " " + options +
                                " > " + dir.path + "/fabric.out 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    loaded = true;
    board_is_rfsoc4x2 = options.find("ZCU111") == std::string::npos;
    board_is_zcu111 = !board_is_rfsoc4x2;
    current_config = app_config{};
    current_config.fft_output_size = fft_points;
    current_config.adc_sampling_rate_hz = (int64_t)(rate_mhz * 1e6);
    current_config.dac_sampling_rate_hz = (int64_t)(rate_mhz * 1e6);
    update_derived_rates();
    data_init();
    engine = map_fft_engine();
    graphs_running = true;
  }

  void TearDown() override
  {
    if (loaded)
      std::system((std::string(QEV_BOARD) + " stop > /dev/null 2>&1").c_str());
    unsetenv("QEV_BOARD_DIR");
  }

  // Waits for a run that the update step has just started, so each pass sees its own results (the
  // program leaves more time between its step and the next tick than a test loop does).
  void wait_for_engine()
  {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((engine[FFT_CONTROL_WORD] != 0 || engine[FFT_STATUS_WORD] != FFT_STATUS_COMPLETE) &&
           std::chrono::steady_clock::now() < deadline)
      usleep(50);
  }

  // Main-loop passes (tick: acquire and process every curve; then one update step) until every
  // curve has taken `updates` more results, or a pass limit.
  template <typename Curve>
  void run_until(const std::vector<Curve*>& curves, int updates, int (*count)(Curve*))
  {
    std::vector<int> goal;
    for (Curve* c : curves)
      goal.push_back(count(c) + updates);
    for (int pass = 0; pass < 20 * updates + 20; pass++)
    {
      bool done = true;
      for (size_t k = 0; k < curves.size(); k++)
        done = done && count(curves[k]) >= goal[k];
      if (done)
        return;
      for (Curve* c : curves)
        c->acquire();
      for (Curve* c : curves)
        c->process();
      const bool idle = results_consumed;
      data_update_step();
      if (idle && !results_consumed)
        wait_for_engine();
    }
    FAIL() << "the curves did not get their results";
  }
};
