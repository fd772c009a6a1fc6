#pragma once

// A loaded virtual board of the test's own (RFSoC4x2 unless asked otherwise), the program's
// configuration to match it, the converter driver started and the converters inventoried as at
// start-up, a full-size display for the menus and a beep manager writing to ALSA's null device,
// so the rejected beeps the menus play directly can be counted.

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "core/app_config.h"
#include "core/app_state.h"
#include "core/converter_inventory.h"
#include "audio/beep_manager.h"
#include "data/graph_config.h"
#include "tests/sim/virtual_fabric.h"
#include "tests/toolkit/widgets/widget_test_display.h"

class converter_board : public testing::Test
{
 protected:
  std::unique_ptr<virtual_fabric> board;
  widget_test_display screen{1920, 1080};
  beep_manager* beeper = nullptr;

  void load(bool zcu111 = false, double dac_rate_mhz = 6553.6)
  {
    const char* name = zcu111 ? "ZCU111" : "RFSoC4x2";
    board = std::make_unique<virtual_fabric>(std::vector<std::string>{"--board", name});
    ASSERT_EQ(board->loaded.status, 0) << board->loaded.out;
    board_is_zcu111 = zcu111;
    board_is_rfsoc4x2 = !zcu111;
    current_config = app_config{};
    current_config.adc_sampling_rate_hz = (int64_t)(dac_rate_mhz * 1e6);
    current_config.dac_sampling_rate_hz = (int64_t)(dac_rate_mhz * 1e6);
    update_derived_rates();
    build_hardware_data_sources();
    build_y_axis_scales();
    testing::internal::CaptureStdout();
    rfdc_driver_init();
    testing::internal::GetCapturedStdout();
    // Its set-up report goes before the tests read what the menus print.
    testing::internal::CaptureStdout();
    beeper = new beep_manager("null");
    use_beep_manager(beeper);
    usleep(300000);
    testing::internal::GetCapturedStdout();
  }

  void TearDown() override
  {
    use_beep_manager(nullptr);
    delete beeper;
    beeper = nullptr;
    board.reset();
  }

  // Writes the driver refusals of the board ("CALL [adc|dac] [TILE BLOCK]" lines).
  void refuse(const std::string& lines)
  {
    FILE* f = fopen((board->dir + "/rfdc_refuse").c_str(), "w");
    fputs(lines.c_str(), f);
    fclose(f);
  }

  // Waits up to a second for the manager to take a beep request.
  bool beeped()
  {
    for (int k = 0; k < 100; k++)
    {
      if (beeper->beeps_played > 0 || beeper->request.load())
        return true;
      usleep(10000);
    }
    return false;
  }
};
