/*
 * Drives the converter's eight tiles through mapped registers. Construction maps them, resets the
 * converter and turns the tiles on; every later change goes through restart_all, which sets an end
 * state, triggers the tiles and waits. The wait itself reports no timeout, so callers judge the
 * outcome by reading the tile states afterwards. Shutdown stops the tiles and then deletes the
 * object, so it must have been created with new and must not be used again.
 */
#include "core/rfdc_control.h"

#include "core/fpga_addresses.h"
#include "core/hwalloc.h"
#include "util/exit_status.h"
#include "util/time_of_day.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

rfdc_control* the_rfdc_control = nullptr;

namespace {

// Byte offsets are divided by 4 because the registers are indexed as 32-bit words. Word 1 is the
// master reset in the common block but the restart trigger in a tile block.
constexpr uint32_t VERSION_WORD = 0x000 / 4;
constexpr uint32_t MASTER_RESET_WORD = 0x004 / 4;
constexpr uint32_t INTERRUPT_ENABLE_WORD = 0x104 / 4;
constexpr uint32_t RESTART_WORD = 0x004 / 4;
constexpr uint32_t RESTART_STATE_WORD = 0x008 / 4;
constexpr uint32_t CURRENT_STATE_WORD = 0x00C / 4;
constexpr uint32_t STATUS_WORD = 0x228 / 4;
constexpr uint32_t RUNNING_STATE = 15;
// All waits of one operation together stay within 30 x 100 ms.
constexpr int MAX_WAITS = 30;
// 30 waits of 100000 microseconds give a limit of 3 seconds.
constexpr int64_t WAIT_US = 100000;
constexpr useconds_t TILE_POLL_US = 1000;

}  // namespace

// State 0 has no name here; report treats it as a tile that is absent and skips it.
const char* tile_state_name(uint32_t state)
{
  if (state >= 1 && state <= 2)
    return "Device Power-up";
  if (state >= 3 && state <= 5)
    return "Power Supply Adjustment";
  if (state >= 6 && state <= 10)
    return "Clock Configuration";
  if (state >= 11 && state <= 13)
    return "ADC Calibrationtion";
  if (state == 14)
    return "Wait for AXI4S Reset Release";
  if (state == 15)
    return "Normal Operation";
  return "Unknown and bad state";
}

rfdc_control::rfdc_control() : base(RFDC_BASE_ADDRESS)
{
  active = true;
  printf("Found RFDC device at base address 0x%08X\n", base);
  common = hwalloc_block(base, RFDC_COMMON_LENGTH);
  // The common block takes the first stride, so tile 0 is at 0xA0004000 and tile 7 at 0xA0020000.
  for (int t = 0; t < 8; t++)
    tiles[t] = hwalloc_block(base + RFDC_TILE_STRIDE * (t + 1), RFDC_TILE_LENGTH);
  common[INTERRUPT_ENABLE_WORD] = 0;
  common[MASTER_RESET_WORD] = 1;
  wait_for_tiles();
  // Cleared again after the reset, so the setting does not depend on what the reset leaves in the
  // register.
  common[INTERRUPT_ENABLE_WORD] = 0;
  int present, running;
  report(true, &present, &running);
  if (present != running)
    printf("ERROR: not all RFDC tiles are running after initialization.\n");
  // Runs whatever the check above found; its own report shows the final state.
  turn_on(true);
}

rfdc_control::~rfdc_control()
{
  hwfree(common, RFDC_COMMON_LENGTH);
  for (volatile uint32_t* tile : tiles)
    hwfree(tile, RFDC_TILE_LENGTH);
}

void rfdc_control::wait_for_tiles()
{
  // A restart takes milliseconds: looked at every millisecond, within the same bound in all.
  const int64_t end = monotonic_us() + MAX_WAITS * WAIT_US;
  // All tiles share one deadline: if tile 0 needs 2 seconds, the other seven have 1 second left
  // between them. Once it has passed, each remaining tile is read once and left.
  for (int t = 0; t < 8; t++)
    while (tiles[t][RESTART_WORD] != 0 && monotonic_us() < end)
      usleep(TILE_POLL_US);
}

void rfdc_control::report(bool print, int* present, int* running)
{
  *present = 0;
  *running = 0;
  if (print)
  {
    const uint32_t version = common[VERSION_WORD];
    // The lowest byte is not printed: 0x08010200 shows as 8.1.2.
    printf("RFDC Device at base address 0x%08X has Version=%d.%d.%d\n", base, version >> 24,
           (version >> 16) & 0xFF, (version >> 8) & 0xFF);
  }
  for (int t = 0; t < 8; t++)
  {
    const uint32_t state = tiles[t][CURRENT_STATE_WORD];
    const uint32_t status = tiles[t][STATUS_WORD];
    if (state == 0)
    {
      if (print)
        printf("Tile %d isn't physically present.\n", t);
      continue;
    }
    (*present)++;
    if (state == RUNNING_STATE)
      (*running)++;
    // Each of the low four status bits selects one text: 11 is 8 + 2 + 1, so the PLL is locked,
    // voltage and clock are good, and the tile is not operating.
    if (print)
      printf("Tile %d State is %s (%d), %s, %s, %s, %s\n", t, tile_state_name(state), (int)state,
             status & 8 ? "PLL locked" : "NO PLL LOCK", status & 4 ? "Operating" : "NOT OPERATING",
             status & 2 ? "Voltage Stable" : "VOLTAGE UNSTABLE",
             status & 1 ? "Clock Present" : "NO CLOCK");
  }
  if (print)
    printf("ADC and DAC tile check:  %d total present, %d running.\n", *present, *running);
  fflush(stdout);
}

void rfdc_control::restart_all(uint32_t end_state)
{
  for (int t = 0; t < 8; t++)
  {
    // The end state must be in place before the trigger below starts the sequence. All tiles are
    // triggered before the wait, so their restarts overlap.
    tiles[t][RESTART_STATE_WORD] = end_state;  // start state 0 in bits 15-8
    tiles[t][RESTART_WORD] = 1;
  }
  wait_for_tiles();
}

void rfdc_control::turn_on(bool print)
{
  restart_all(RUNNING_STATE);
  int present, running;
  report(print, &present, &running);
  if (present != running)
    printf("ERROR: not all RFDC tiles could be turned on.\n");
}

// Absent tiles do not count against the result; with no tile present 0 equals 0 and it returns
// true.
bool rfdc_control::all_running(bool print)
{
  int present, running;
  report(print, &present, &running);
  return present == running;
}

void rfdc_control::shut_down()
{
  if (active)
  {
    // Stop before clock configuration, so no tile runs on clocks that are about to go away.
    restart_all(3);
    // Only a tile still in state 15 counts as a failure; absent tiles and those stopped in other
    // states pass.
    for (volatile uint32_t* tile : tiles)
      if (tile[CURRENT_STATE_WORD] == RUNNING_STATE)
      {
        printf("ERROR: not all RFDC tiles could be turned off.\n");
        fflush(stdout);
        // This may run as an exit handler, where exit may not be called again.
        _exit(EXIT_ENVIRONMENT_FAILURE);
      }
    printf("The ADCs and DACs are shut down.\n");
    fflush(stdout);
  }
  // The destructor is private, so the object is released here, after the last register access.
  delete this;
}

void shut_down_converters()
{
  // The exchange hands the pointer to one caller only and leaves null for the next, so the object
  // cannot be shut down or deleted twice.
  rfdc_control* control = __atomic_exchange_n(&the_rfdc_control, nullptr, __ATOMIC_ACQ_REL);
  if (control)
    control->shut_down();
}
