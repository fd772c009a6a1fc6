#pragma once

#include "toolkit/color.h"
#include "toolkit/panel.h"

// What the trigger, ADC and DAC menus share: their panel colour, the dimmed tab colours and the
// colours of their explanatory text.

constexpr color CONVERTER_MENU_PANEL_COLOR = 0x2945;

// A colour at half brightness for tab columns and selected items: 5-bit red and blue
// c -> (int)(c / 2 + 2.5), 6-bit green g -> (int)(g / 2 + 5).
color half_brightness(color c);

// Text colours selected by bytes in the text: byte 10 white, byte 11 + k curve colour k.
extern const color CONVERTER_TEXT_COLORS[MAX_COLORS];
constexpr char TEXT_WHITE = 10;
constexpr char TEXT_CURVE_COLOR_0 = 11;

// The text line explaining a converter's Nyquist zone: "Zone 2 ("Band 2", 2457.6 to 4915.2 MHz)."
void nyquist_zone_text(char* out, int size, int zone, double rate_mhz);
