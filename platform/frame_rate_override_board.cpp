/*
 * Null in every case, so the environment is not consulted here.
 */
#include "platform/frame_rate_override.h"

const char* frame_rate_override()
{
  return nullptr;
}
