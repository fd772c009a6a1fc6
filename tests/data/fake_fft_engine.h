#pragma once

// The FFT engine's registers and result memory written by the test, as the fabric would leave
// them after a run: layout words, status complete, chosen bins.

#include "core/fpga_addresses.h"
#include "core/hwalloc.h"
#include "data/fft_engine.h"

#include <cstdint>

class fake_fft_engine
{
 public:
  volatile uint32_t* regs;
  fft_result_layout layout;
  volatile int32_t* memory;

  // P bins per row (6: not a power of two, so rows have unused slots).
  explicit fake_fft_engine(int32_t points, int32_t per_row = 6)
  {
    regs = hwalloc_block(FFT_CONTROL_ADDRESS, FFT_CONTROL_LENGTH);
    regs[FFT_RESULT_OFFSET_WORD] = 0x10000;
    regs[FFT_BINS_PER_ROW_WORD] = (uint32_t)per_row;
    regs[FFT_ROWS_WORD] = (uint32_t)((points + per_row - 1) / per_row);
    regs[FFT_BLOCK_COUNT_WORDS[0]] = 1;
    regs[FFT_BLOCK_COUNT_WORDS[1]] = 1;
    regs[FFT_STATUS_WORD] = FFT_STATUS_COMPLETE;
    layout = read_fft_result_layout(regs);
    memory = map_fft_results(layout);
  }

  void set(int channel, int32_t bin, int32_t re, int32_t im)
  {
    memory[layout.real_index(channel, bin)] = re;
    memory[layout.imag_index(channel, bin)] = im;
  }
};
