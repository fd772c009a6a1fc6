/*
 * Checks the design's clocks against their expected frequencies, in rounds run by a background
 * thread. The constructor maps the register block, starts the thread if the block identifies
 * itself, and waits a bounded time for the first round. Thread and constructor share the register
 * mapping and two atomic flags.
 */
#include "core/check_clocks.h"

#include "core/fpga_addresses.h"
#include "core/hwalloc.h"
#include "util/time_of_day.h"

#include <cstdio>
#include <unistd.h>

namespace {

// Registers are given as byte offsets and divided by 4 because regs is indexed in 32-bit words:
// 0x040 becomes index 16.
constexpr uint32_t ID_WORD = 0x000 / 4;
constexpr uint32_t START_WORD = 0x004 / 4;
constexpr uint32_t COUNT_WORD = 0x008 / 4;
constexpr uint32_t REFERENCE_WORD = 0x00C / 4;
constexpr uint32_t MEASURED_WORD = 0x040 / 4;
constexpr uint32_t EXPECTED_WORD = 0x100 / 4;
constexpr uint32_t BLOCK_ID = 0xCCCCCCCC;
constexpr uint32_t TOLERANCE_HZ = 10000;
// A count beyond what the block can hold would read past its mapping.
constexpr uint32_t MAX_CLOCKS = (CLOCK_MEASUREMENT_LENGTH - 0x100) / 4;
constexpr int64_t FIRST_MEASUREMENT_WAIT_US = 2000000;

}  // namespace

check_clocks* the_check_clocks = nullptr;

// Both limits count as good: for 100000000 Hz expected, 99990000 to 100010000 pass.
bool clock_is_good(uint32_t e, uint32_t m)
{
  return !(m > e + TOLERANCE_HZ || m < e - TOLERANCE_HZ);
}

check_clocks::check_clocks()
{
  printf("Setting up for clock measurements.\n");
  fflush(stdout);
  usleep(10000);
  regs = hwalloc_block(CLOCK_MEASUREMENT_ADDRESS, CLOCK_MEASUREMENT_LENGTH);
  const uint32_t id = regs[ID_WORD];
  const bool measuring = id == BLOCK_ID;
  if (measuring)
  {
    printf(
        "Found clock measurement IP at address 0x%08X, with reference clock frequency "
        "%fMHz.\n",
        CLOCK_MEASUREMENT_ADDRESS, regs[REFERENCE_WORD] / 1e6);
    fflush(stdout);
    start();
  }
  else
    printf(
        "Expecting clock measurement device at address 0x%08X, but didn't find it.  Expected "
        "0xCCCCCCCC, got 0x%08x\n",
        CLOCK_MEASUREMENT_ADDRESS, id);
  printf("Waiting for first clock measurement.\n");
  fflush(stdout);
  // The measurement itself takes the thread's 1 s; without a thread there is nothing to wait for.
  const int64_t end = monotonic_us() + FIRST_MEASUREMENT_WAIT_US;
  // On a timeout construction still completes, with first_printed false and the thread carrying
  // on.
  while (measuring && !first_printed && monotonic_us() < end)
    usleep(10000);
}

check_clocks::~check_clocks()
{
  // The thread must end before the unmapping, since run() reads regs in every round.
  stop_thread();
  hwfree(regs, CLOCK_MEASUREMENT_LENGTH);
}

void check_clocks::run()
{
  for (;;)
  {
    regs[START_WORD] = 1;
    // The block gets one second to measure before its results are read; with the 9 s below, a
    // round takes about ten.
    sleep(1);
    printf("\n");
    bool good = true;
    for (uint32_t i = 0; i < regs[COUNT_WORD] && i < MAX_CLOCKS; i++)
    {
      const uint32_t e = regs[EXPECTED_WORD + i];
      const uint32_t m = regs[MEASURED_WORD + i];
      good = good && clock_is_good(e, m);
      printf("Measured clock %d, expected %fMHz, got %fMHz  (%s)\n", (int)i, e / 1e6, m / 1e6,
             clock_is_good(e, m) ? "GOOD" : "BAD");
    }
    fflush(stdout);
    // Stored before first_printed, so whoever sees first_printed set also finds a verdict from a
    // finished round.
    all_good = good;
    first_printed = true;
    sleep(9);
  }
}
