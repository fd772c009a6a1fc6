/*
 * Converts between sample numbers and memory words when each clock's samples are padded to a power
 * of two.
 */
#include "core/capture_memory.h"

static int32_t slots_for(int32_t per_clock)
{
  int32_t slots = 1;
  while (slots < per_clock)
    slots *= 2;
  return slots;
}

int64_t capture_word(int64_t m, int32_t per_clock)
{
  const int32_t slots = slots_for(per_clock);
  if (per_clock <= 0 || slots == per_clock)
    return m;
  // With per_clock 12 a group has 16 slots, so sample 13 is at 13 % 12 + 13 / 12 * 16 = 17.
  return m % per_clock + m / per_clock * slots;
}

int64_t capture_memory_words(int32_t points, int32_t per_clock)
{
  if (per_clock <= 0)
    return points;
  // Rounds up to whole clocks: 25 points at 12 per clock need 3 clocks, hence 48 words.
  const int64_t clocks = ((int64_t)points + per_clock - 1) / per_clock;
  return clocks * slots_for(per_clock);
}
