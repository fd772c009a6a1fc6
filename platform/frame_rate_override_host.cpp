/*
 * Null when the variable is unset; the environment owns the string, so callers must not free it.
 */
#include "platform/frame_rate_override.h"

#include <cstdlib>

const char* frame_rate_override()
{
  return getenv("QEV_WEB_FRAME_RATE");
}
