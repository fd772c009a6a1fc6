#pragma once
// RGB565 colours and pixel coordinates shared by every drawing surface.

#include <cstdint>

// Bits 15-11 red, 10-5 green, 4-0 blue; always opaque.
using color = uint16_t;

struct point
{
  int32_t x;
  int32_t y;
};

constexpr int color_red(color c)
{
  return c >> 11;
}
constexpr int color_green(color c)
{
  return (c >> 5) & 63;
}
constexpr int color_blue(color c)
{
  return c & 31;
}
constexpr color make_color(int red, int green, int blue)
{
  return static_cast<color>((red << 11) + ((green & 63) << 5) + (blue & 31));
}

// Outline colour of touch areas (pure green).
constexpr color TOUCH_AREA_COLOR = 2016;

// Mixes c into o with the given coverage (0 … 1), gamma-corrected by a square
// root; every partially covered pixel is mixed this way.
color blend_color(color c, color o, float coverage);
