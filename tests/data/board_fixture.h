#pragma once

// A virtual board of its own for each test (each test case runs in its own process), the
// RFSoC4x2 with the given FFT size.

#include "core/app_config.h"
#include "core/app_state.h"
#include "tests/app/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>

class data_board : public testing::Test
{
 protected:
  temp_dir dir;

  void use_board(int32_t fft_points = 4096, int64_t rate_hz = 4915200000)
  {
    setenv("QEV_BOARD_DIR", (dir.path + "/board").c_str(), 1);
    board_is_rfsoc4x2 = true;
    board_is_zcu111 = false;
    current_config = app_config{};
    current_config.fft_output_size = fft_points;
    current_config.adc_sampling_rate_hz = rate_hz;
    update_derived_rates();
  }
  void SetUp() override { use_board(); }
  void TearDown() override { unsetenv("QEV_BOARD_DIR"); }
};
