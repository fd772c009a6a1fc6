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

// The colours the widgets and screens share, named by look; each widget's colour fields say what
// a colour is for there.
constexpr color COLOR_WHITE = 0xFFFF;
constexpr color COLOR_RED = 0xF800;
constexpr color COLOR_GREEN = 0x07E0;
constexpr color COLOR_BLUE = 0x001F;
constexpr color COLOR_AZURE = 0x021F;
constexpr color COLOR_SOFT_GREEN = 0x6E2D;
constexpr color COLOR_LIGHT_GREY = 0xC638;
constexpr color COLOR_GREY = 0x5ACB;
constexpr color COLOR_DIM_GREY = 0x4228;
constexpr color COLOR_DARK_GREY = 0x31A6;
constexpr color COLOR_CHARCOAL = 0x2104;

// Outline colour of touch areas.
constexpr color TOUCH_AREA_COLOR = COLOR_GREEN;

// Mixes c into o with the given coverage (0 … 1), gamma-corrected by a square
// root; every partially covered pixel is mixed this way.
color blend_color(color c, color o, float coverage);
