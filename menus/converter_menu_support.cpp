/*
 * Dims 16-bit colours and supplies the text colours and zone line for the converter menus.
 */
#include "menus/converter_menu_support.h"

#include <cstdio>

#include "core/converter_numbering.h"

color half_brightness(color c)
{
  // White (31, 63, 31) becomes (18, 36, 18); black becomes (2, 5, 2).
  int r = (c >> 11) & 0x1F, g = (c >> 5) & 0x3F, b = c & 0x1F;
  r = (int)(r * 0.5 + 2.5);
  g = (int)(g * 0.5 + 5);
  b = (int)(b * 0.5 + 2.5);
  return (color)(r << 11 | g << 5 | b);
}

const color CONVERTER_TEXT_COLORS[MAX_COLORS] = {COLOR_WHITE,     CURVE_COLORS[0], CURVE_COLORS[1],
                                                 CURVE_COLORS[2], CURVE_COLORS[3], CURVE_COLORS[4],
                                                 CURVE_COLORS[5], CURVE_COLORS[6], CURVE_COLORS[7]};

void nyquist_zone_text(char* out, int size, int zone, double rate_mhz)
{
  // Any zone but 1 gets the upper half, from rate_mhz / 2 to rate_mhz.
  double low = zone == 1 ? 0 : rate_mhz / 2;
  double high = zone == 1 ? rate_mhz / 2 : rate_mhz;
  snprintf(out, size, "Zone %d (\"Band %d\", %g to %g MHz).", zone, zone, low, high);
}
