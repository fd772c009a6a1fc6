#include "util/time_of_day.h"

#include <sys/time.h>

int64_t time_of_day_us()
{
  timeval tv;
  gettimeofday(&tv, nullptr);
  return (int64_t)tv.tv_sec * 1000000 + tv.tv_usec;
}
