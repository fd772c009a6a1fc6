/*
 * Turns a frame rate, from the override text or else the configured number, into a period in
 * microseconds, with -1 passed up for a value that cannot be used.
 */
#include "web/frame_rate_setting.h"

#include <cstdio>
#include <cstdlib>

#include "web/web_display.h"

int64_t frame_period_for_rate(long rate)
{
  if (rate < 0 || rate > WEB_FRAME_RATE_MAX)
    return -1;
  // Rounds down: 60 gives 16666.
  return rate == 0 ? 0 : 1000000 / rate;
}

int64_t frame_period_for_setting(const char* text)
{
  if (!text || !*text)
    return -1;
  char* end = nullptr;
  long rate = strtol(text, &end, 10);
  // Trailing characters refuse the text, as in "30fps"; an overflowing number comes back as
  // LONG_MAX or LONG_MIN and fails the range check.
  if (*end)
    return -1;
  return frame_period_for_rate(rate);
}

int64_t choose_frame_period(long configured_rate, const char* override_text)
{
  if (override_text)
  {
    int64_t period = frame_period_for_setting(override_text);
    if (period >= 0)
      return period;
    printf("Ignoring QEV_WEB_FRAME_RATE=\"%s\": it takes frames per second from 0 to %ld.\n",
           override_text, WEB_FRAME_RATE_MAX);
  }
  int64_t period = frame_period_for_rate(configured_rate);
  if (period >= 0)
    return period;
  printf("Ignoring web_frame_rate %ld: it takes frames per second from 0 to %ld.\n",
         configured_rate, WEB_FRAME_RATE_MAX);
  return WEB_OVERLAY_FRAME_PERIOD_US;
}
