#pragma once

#include <cstdint>

// One unit of a graph axis or of a number box: shown value = raw value × factor.
struct axis_scale
{
  int32_t type;
  char name[200];
  double factor;
  bool is_default;
};
