#pragma once
// A waterfall picture as a display gets it: rows of colour levels, one byte per pixel, the
// newest at the top. The graph keeps the rows; each display shows them its own way (the monitor
// paints them all every frame, a browser keeps its own copy and is sent the rows it lacks).

#include <cstdint>

#include "toolkit/color.h"

class panel;

// Level 0: nothing measured (the plot's background shows); 1 … 255 run through the colour map
// from the bottom of the colour scale to its top.
constexpr int WATERFALL_LEVELS = 256;
constexpr uint8_t WATERFALL_NO_DATA = 0;

// The colour map's anchors (viridis), evenly spaced from level 1 to level 255, as 0xRRGGBB. The
// browser client holds the same list.
constexpr int WATERFALL_ANCHORS = 10;
inline constexpr uint32_t waterfall_anchors[WATERFALL_ANCHORS] = {
    0x440154, 0x482878, 0x3E4A89, 0x31688E, 0x26828E,
    0x1F9E89, 0x35B779, 0x6DCD59, 0xB4DE2C, 0xFDE725};

// The level of value v on the scale lo … hi (NaN: no data; outside: the nearest end).
uint8_t waterfall_level(float v, float lo, float hi);
// 0xRRGGBB of a level (level 0 gives the map's bottom colour).
uint32_t waterfall_rgb(uint8_t level);
color waterfall_color(uint8_t level);

struct waterfall_picture
{
  int32_t id = 0;                   // which picture; a browser keeps one copy per id
  int32_t width = 0, height = 0;    // columns and rows, the plot's size in pixels
  const uint8_t* levels = nullptr;  // ring of `height` rows of `width` levels
  int32_t newest = 0;               // ring row of the newest row
  int32_t rows_held = 0;            // at most height
  int64_t rows_made = 0;  // rows made so far: a display compares it with what it has shown
  // Changes whenever the held rows were made again (the plot changed size): a display that keeps
  // a copy must take the picture whole.
  int32_t generation = 0;
  float left = 0, top = 0;  // the plot's top-left corner on the display

  // The row `age` rows older than the newest (age < rows_held).
  const uint8_t* row(int age) const
  {
    return levels + (int64_t)((newest - age + height) % height) * width;
  }
};

// Paints the held rows onto a panel, row 0 (newest) at the top; the rest stays as it was.
void paint_waterfall(panel* p, const waterfall_picture& w);
