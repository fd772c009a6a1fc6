#pragma once

// For benches that need no fabric: a virtual board directory of their own (removed at the end),
// the RFSoC4x2 at 4915.2 MHz with the given FFT size, graphs running, and the FFT engine's
// registers as a design leaves them after a run (8 bins per row, status complete). The bench
// fills the result memory.

#include "core/app_config.h"
#include "core/app_state.h"
#include "core/fpga_addresses.h"
#include "core/hwalloc.h"
#include "data/fft_engine.h"

#include <cstdint>
#include <cstdlib>
#include <string>

struct fake_fft_board
{
  std::string dir;
  fft_result_layout layout;
  volatile int32_t* results;

  explicit fake_fft_board(int32_t fft_points)
  {
    char name[] = "/tmp/qev-bench-board-XXXXXX";
    if (!mkdtemp(name))
      abort();
    dir = name;
    setenv("QEV_BOARD_DIR", name, 1);
    board_is_rfsoc4x2 = true;
    current_config = app_config{};
    current_config.adc_sampling_rate_hz = 4915200000;
    current_config.fft_output_size = fft_points;
    update_derived_rates();
    graphs_running = true;

    volatile uint32_t* regs = hwalloc_block(FFT_CONTROL_ADDRESS, FFT_CONTROL_LENGTH);
    regs[FFT_RESULT_OFFSET_WORD] = 0x10000;
    regs[FFT_BINS_PER_ROW_WORD] = 8;
    regs[FFT_ROWS_WORD] = (uint32_t)(fft_points / 8);
    regs[FFT_BLOCK_COUNT_WORDS[0]] = 1;
    regs[FFT_BLOCK_COUNT_WORDS[1]] = 1;
    regs[FFT_STATUS_WORD] = FFT_STATUS_COMPLETE;
    layout = read_fft_result_layout(regs);
    results = map_fft_results(layout);
  }
  ~fake_fft_board() { std::system(("rm -rf '" + dir + "'").c_str()); }
  fake_fft_board(const fake_fft_board&) = delete;
  fake_fft_board& operator=(const fake_fft_board&) = delete;
};
