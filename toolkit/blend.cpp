/*
 * Weights two RGB565 colours channel by channel, in their native 5- and 6-bit ranges.
 */
#include <cmath>

#include "toolkit/color.h"

color blend_color(color c, color o, float coverage)
{
  // Out-of-range coverage would make the channel conversion undefined.
  if (!(coverage > 0.0f))
    return o;
  if (coverage >= 1.0f)
    return c;
  // Coverage 0.25 gives t = 0.5, so white over black yields channels 15, 31, 15.
  float t = sqrtf(coverage);
  float u = 1.0f - t;
  int red = static_cast<int>(color_red(c) * t + color_red(o) * u);
  int green = static_cast<int>(color_green(c) * t + color_green(o) * u);
  int blue = static_cast<int>(color_blue(c) * t + color_blue(o) * u);
  return make_color(red, green, blue);
}
