/*
 * Folds seconds and fractions into 64-bit microseconds, widening the seconds before multiplying to
 * avoid overflow.
 */
#include "util/time_of_day.h"

#include <sys/time.h>
#include <ctime>

int64_t time_of_day_us()
{
  timeval tv;
  gettimeofday(&tv, nullptr);
  return (int64_t)tv.tv_sec * 1000000 + tv.tv_usec;
}

int64_t monotonic_us()
{
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}
