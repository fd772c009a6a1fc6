/*
 * Reports each start as taken, without reading the control word.
 */
#include "platform/fft_start.h"

bool fft_start_taken(const volatile uint32_t*)
{
  return true;
}
