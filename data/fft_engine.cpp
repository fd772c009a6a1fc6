#include "data/fft_engine.h"

#include "core/fpga_addresses.h"
#include "core/hwalloc.h"
#include "platform/device_memory.h"
#include "platform/fft_start.h"

#include <unistd.h>

int32_t power_of_two_at_least(int32_t n)
{
  int32_t p = 1;
  while (p < n)
    p *= 2;
  return p;
}

fft_result_layout read_fft_result_layout(volatile uint32_t* engine)
{
  fft_result_layout l;
  l.offset = engine[FFT_RESULT_OFFSET_WORD];
  l.bins_per_row = (int32_t)engine[FFT_BINS_PER_ROW_WORD];
  l.rows = (int32_t)engine[FFT_ROWS_WORD];
  l.row_stride = power_of_two_at_least(l.bins_per_row);
  // Rows and bins are padded to powers of two, and the 2 makes room for real and imaginary parts:
  // 1000 bins per row and 6 rows give 2 * 8 * 1024 = 16384 words.
  l.block_words = 2 * power_of_two_at_least(l.rows) * l.row_stride;
  l.blocks = (int32_t)(engine[FFT_BLOCK_COUNT_WORDS[0]] + engine[FFT_BLOCK_COUNT_WORDS[1]]);
  return l;
}

volatile uint32_t* map_fft_engine()
{
  return hwalloc_block(FFT_CONTROL_ADDRESS, FFT_CONTROL_LENGTH);
}

volatile int32_t* map_fft_results(const fft_result_layout& layout)
{
  return hwalloc<int32_t>(FFT_CONTROL_ADDRESS + layout.offset, layout.mapped_words());
}

void unmap_fft_engine(volatile uint32_t* engine)
{
  hwfree(engine, FFT_CONTROL_LENGTH);
}

void unmap_fft_results(volatile int32_t* results, const fft_result_layout& layout)
{
  // The layout counts 32-bit words, while the length to release is in bytes.
  hwfree(results, (size_t)layout.mapped_words() * 4);
}

bool fft_results_complete(volatile uint32_t* engine)
{
  return read_device_register(&engine[FFT_STATUS_WORD]) == FFT_STATUS_COMPLETE &&
         fft_start_taken(&engine[FFT_CONTROL_WORD]);
}

bool fft_engine_stalled = false;

bool wait_for_fft_results(volatile uint32_t* engine)
{
  const int polls = fft_engine_stalled ? 1 : 200;
  for (int poll = 0; poll < polls; poll++)
  {
    if (fft_results_complete(engine))
      return true;
    if (poll + 1 < polls)
      usleep(10);
  }
  return false;
}
