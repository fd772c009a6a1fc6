#include "web/frame_rate_setting.h"

#include <cstdio>
#include <cstdlib>

#include "web/web_display.h"

constexpr long WEB_FRAME_RATE_MAX = 1000;

int64_t frame_period_for_setting(const char* text)
{
  if (!text || !*text)
    return -1;
  char* end = nullptr;
  long rate = strtol(text, &end, 10);
  if (*end || rate < 0 || rate > WEB_FRAME_RATE_MAX)
    return -1;
  return rate == 0 ? 0 : 1000000 / rate;
}

int64_t frame_period_from_environment()
{
  const char* text = getenv("QEV_WEB_FRAME_RATE");
  if (!text)
    return WEB_OVERLAY_FRAME_PERIOD_US;
  int64_t period = frame_period_for_setting(text);
  if (period >= 0)
    return period;
  printf("Ignoring QEV_WEB_FRAME_RATE=\"%s\": it takes frames per second from 0 to %ld.\n", text,
         WEB_FRAME_RATE_MAX);
  return WEB_OVERLAY_FRAME_PERIOD_US;
}
