/*
 * Defines the shared trigger state with its start-up values and places a level crossing between
 * samples.
 */
#include "core/trigger.h"

int32_t trigger_source = -1;
double trigger_level = 0;
double trigger_hysteresis = 200.0;
bool trigger_found = false;
float trigger_offset = 0;
int32_t time_curves_alive = 0;
int64_t trigger_captures = 0;

bool find_trigger_crossing(const capture_samples& x, int32_t s, int32_t l, int32_t w,
                           float* position)
{
  *position = (float)l;
  if (l < 0 || l >= s)
    return false;
  int32_t m = l;
  while (x.sample(m) < w && m < s - 1)
    m++;
  if (x.sample(m) == w)
  {
    *position = (float)m;
    return true;
  }
  // The last sample is still below the level: no crossing in this capture.
  if (x.sample(m) < w)
    return false;
  // Samples 10, 20, 40 with w = 25 and l = 0: the forward scan stops at 2, this one at 1, and the
  // position is 1 + 5 / 20 = 1.25.
  while (m > 0 && x.sample(m) > w)
    m--;
  const int32_t below = x.sample(m);
  const int32_t above = x.sample(m + 1);
  if (above == below)
    return false;
  *position = (float)m + (float)(w - below) / (float)(above - below);
  return true;
}
