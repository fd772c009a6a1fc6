#pragma once

#include <cstdint>

// The fabric's FFT engine: two input channels, one start word, one status word and a result
// memory whose layout the engine states in its own registers.

constexpr uint32_t FFT_CONTROL_WORD = 0x00 / 4;
constexpr uint32_t FFT_AVERAGE_RESTART_WORD = 0x04 / 4;
constexpr uint32_t FFT_STATUS_WORD = 0x08 / 4;
constexpr uint32_t FFT_RESULT_OFFSET_WORD = 0x0C / 4;
constexpr uint32_t FFT_BINS_PER_ROW_WORD = 0x10 / 4;
constexpr uint32_t FFT_ROWS_WORD = 0x14 / 4;
constexpr uint32_t FFT_BLOCK_COUNT_WORDS[2] = {0x18 / 4, 0x1C / 4};
constexpr uint32_t FFT_STATUS_COMPLETE = 3;

// Where bin b of a channel lies in the result memory.
struct fft_result_layout
{
  uint32_t offset;       // byte offset of the result memory from the engine's base
  int32_t bins_per_row;  // P
  int32_t rows;          // R
  int32_t row_stride;    // P2: real parts at 0 ... P-1 of a row, imaginary parts at P2 ...
  int32_t block_words;   // B = 2 R2 P2, one channel
  int32_t blocks;        // C, channel blocks in the memory

  int64_t real_index(int channel, int32_t bin) const
  {
    return (int64_t)channel * block_words + (int64_t)(bin / bins_per_row) * 2 * row_stride +
           bin % bins_per_row;
  }
  int64_t imag_index(int channel, int32_t bin) const
  {
    return real_index(channel, bin) + row_stride;
  }
  int64_t mapped_words() const { return (int64_t)blocks * block_words; }
};

// The smallest power of two not below n (1 for n <= 1).
int32_t power_of_two_at_least(int32_t n);

// Reads the layout from the engine's registers.
fft_result_layout read_fft_result_layout(volatile uint32_t* engine);

// Maps the engine's registers and its result memory. Each curve keeps its own mappings.
volatile uint32_t* map_fft_engine();
volatile int32_t* map_fft_results(const fft_result_layout& layout);
void unmap_fft_engine(volatile uint32_t* engine);
void unmap_fft_results(volatile int32_t* results, const fft_result_layout& layout);

// The engine reports complete results of the run last started (fft_start.h: on the virtual
// fabric a start is taken a moment after it is written).
bool fft_results_complete(volatile uint32_t* engine);

// Set while the engine leaves its runs incomplete (fft_scheduler.h): the spectra are held.
extern bool fft_engine_stalled;

// Waits for the engine to report complete results: up to 200 polls 10 us apart, or one look
// while the engine is stalled, so a stalled engine holds up no pass. False when they are not
// complete: the memory then holds an earlier run's sources, or a run half written.
bool wait_for_fft_results(volatile uint32_t* engine);
