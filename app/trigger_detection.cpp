/*
 * Drives the fabric's trigger block through mapped registers and locates the crossing in the
 * captured samples. setup_trigger_detection has to run first: it maps the registers and captures
 * and fixes where the crossing is expected. Each trigger_capture then writes channel and
 * thresholds, starts the block, waits, and leaves its result in trigger_found and trigger_offset.
 */
#include "core/app_config.h"
#include "core/capture_memory.h"
#include "core/converter_numbering.h"
#include "core/fpga_addresses.h"
#include "core/hwalloc.h"
#include "core/trigger.h"
#include "app/trigger_detection.h"
#include "data/graph_config.h"
#include "data/graph_types.h"
#include "platform/device_memory.h"

#include <unistd.h>

namespace {

// Byte offsets divided by 4 index 32-bit registers: 0x14 becomes word 5.
constexpr uint32_t CONTROL_WORD = 0x00 / 4;
constexpr uint32_t CHANNEL_WORD = 0x04 / 4;
constexpr uint32_t PRE_TRIGGER_WORD = 0x08 / 4;
constexpr uint32_t ARM_WORD = 0x0C / 4;
constexpr uint32_t FIRE_WORD = 0x10 / 4;
constexpr uint32_t POST_TRIGGER_WORD = 0x14 / 4;
constexpr uint32_t NO_TRIGGER_BIT = 1u << 6;
constexpr int CAPTURE_WAIT_US = 4000;
// The fabric places the crossing this many samples before the end of the pre-trigger count.
constexpr int32_t PRE_TRIGGER_MARGIN = 400;

volatile uint32_t* trigger_regs;
// The time captures in catalogue order, so by ADC software number.
constexpr int MAX_CAPTURES = 8;
uint32_t capture_addresses[MAX_CAPTURES];
int32_t capture_lengths[MAX_CAPTURES];
volatile int16_t* captures[MAX_CAPTURES];
int capture_count = 0;
int32_t expected_position;  // L

class mapped_capture : public capture_samples
{
 public:
  volatile int16_t* memory;
  int32_t per_clock;
  int16_t sample(int32_t m) const override { return memory[capture_word(m, per_clock)]; }
};

void write_thresholds(int16_t arm, int16_t fire)
{
  // The uint16_t cast keeps the register's upper half zero: -5 goes out as 0x0000FFFB, not
  // sign-extended to 0xFFFFFFFB.
  write_device_register(&trigger_regs[ARM_WORD], (uint16_t)arm);
  write_device_register(&trigger_regs[FIRE_WORD], (uint16_t)fire);
}

// A negative trigger_source selects channel 0 with both thresholds at the int16_t limits.
// Otherwise fire is the level and arm lies below it by the hysteresis: level 100 and hysteresis 30
// give 100 and 70.
void current_thresholds(uint32_t* channel, int16_t* arm, int16_t* fire)
{
  if (trigger_source < 0)
  {
    *channel = 0;
    *fire = -32768;
    *arm = 32767;
    return;
  }
  *channel = (uint32_t)adc_sw_to_hw(trigger_source);
  *fire = (int16_t)(int)trigger_level;
  *arm = (int16_t)(int)(trigger_level - trigger_hysteresis);
}

}  // namespace

void setup_trigger_detection()
{
  trigger_regs = hwalloc_block(TRIGGER_ADDRESS, TRIGGER_LENGTH);
  capture_count = 0;
  for (int i = 0; i < num_hardware_data_sources && capture_count < MAX_CAPTURES; i++)
  {
    const hardware_data_source& s = hardware_data_sources[i];
    if (s.type != GRAPH_TIME)
      continue;
    capture_addresses[capture_count] =
        CAPTURE_MEMORY_BASE_ADDRESS + CAPTURE_MEMORY_STRIDE * source_adc_hw(s.source_number);
    capture_lengths[capture_count] = s.num_points;
    captures[capture_count] = hwalloc<int16_t>(capture_addresses[capture_count],
                                               capture_memory_words(s.num_points, adc_points));
    capture_count++;
  }
  const int32_t e = capture_count > 0 ? capture_lengths[0] : 0;
  // At least 1, because both counts below are divided by it.
  const int32_t p = adc_points > 0 ? adc_points : 1;
  // With e = 8192 and p = 8 the position is 8192 - 6144 = 2048, the pre-trigger count (2048 + 400)
  // / 8 = 306 and the post-trigger count 6144 / 8 = 768.
  expected_position = e - 3 * e / 4;
  trigger_regs[CONTROL_WORD] = 0;
  trigger_regs[CHANNEL_WORD] = 0;
  trigger_regs[PRE_TRIGGER_WORD] = (uint32_t)((expected_position + PRE_TRIGGER_MARGIN) / p);
  trigger_regs[POST_TRIGGER_WORD] = (uint32_t)(3 * e / 4 / p);
  uint32_t channel;
  int16_t arm, fire;
  current_thresholds(&channel, &arm, &fire);
  write_thresholds(arm, fire);
}

void trigger_capture()
{
  uint32_t channel;
  int16_t arm, fire;
  current_thresholds(&channel, &arm, &fire);
  write_device_register(&trigger_regs[CHANNEL_WORD], channel);
  write_thresholds(arm, fire);
  write_device_register(&trigger_regs[CONTROL_WORD], 1);
  // The block has no done mark: the capture is in memory after this long.
  usleep(CAPTURE_WAIT_US);
  // Read before the control word is cleared, as trigger_found comes from a bit of this value.
  const uint32_t control = read_device_register(&trigger_regs[CONTROL_WORD]);
  write_device_register(&trigger_regs[CONTROL_WORD], 0);
  trigger_captures++;
  trigger_found = (control & NO_TRIGGER_BIT) == 0;

  float position = (float)expected_position;
  if (trigger_found && trigger_source >= 0 && trigger_source < capture_count)
  {
    mapped_capture samples;
    samples.memory = captures[trigger_source];
    samples.per_clock = adc_points;
    // A capture whose crossing cannot be placed shows as one without a trigger.
    trigger_found = find_trigger_crossing(samples, capture_lengths[trigger_source],
                                          expected_position, (int)trigger_level, &position);
  }
  // When no search runs, position is still expected_position, so an expected 2048 gives an offset
  // of -2048.
  trigger_offset = -position;
}
