#pragma once

#include "util/runnable.h"

#include <atomic>
#include <cstdint>

// Measures the design's clocks every 10 seconds and prints each one's expected and measured
// frequency with a GOOD or BAD verdict. It only reports.
class check_clocks : public runnable
{
 public:
  volatile uint32_t* regs;
  // Set by the thread once its first measurement is printed.
  std::atomic<bool> first_printed{false};
  // Every clock of the last measurement was GOOD.
  std::atomic<bool> all_good{false};

  // Maps the measurement block; starts the thread when the block is there, then waits for the
  // first measurement to be printed, at most 2 s.
  check_clocks();
  ~check_clocks() override;
  void run() override;
};

// The clock monitor start-up made; null before.
extern check_clocks* the_check_clocks;

// GOOD within 10 kHz of the expected frequency (unsigned 32-bit arithmetic, as the block counts).
bool clock_is_good(uint32_t expected_hz, uint32_t measured_hz);
