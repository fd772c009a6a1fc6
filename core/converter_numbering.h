#pragma once

#include <cstdint>

// Software numbers are what the user sees; hardware numbers are inventory entries. They differ on
// the RFSoC4x2, whose connectors run the other way round from the converter blocks. Every
// function checks its number first and aborts on one out of range (a programming error).

constexpr int MAX_ADCS = 8;
constexpr int MAX_DACS = 8;

// Curve colours by converter entry (RGB565).
constexpr uint16_t CURVE_COLORS[8] = {0xF800, 0x07E0, 0x021F, 0xFC60,
                                      0x07FF, 0xF81F, 0xFFE0, 0x2104};
constexpr uint16_t DAC_SOURCE_COLOR = 0x07E0;

int32_t adc_sw_to_hw(int32_t sw);
int32_t adc_hw_to_sw(int32_t hw);
int32_t dac_sw_to_hw(int32_t sw);
int32_t dac_hw_to_sw(int32_t hw);

const char* adc_label_sw(int32_t sw);
const char* adc_label_hw(int32_t hw);
const char* dac_label_sw(int32_t sw);
const char* dac_label_hw(int32_t hw);

uint16_t adc_color_sw(int32_t sw);
uint16_t adc_color_hw(int32_t hw);
uint16_t dac_color_sw(int32_t sw);
uint16_t dac_color_hw(int32_t hw);

// Data-source numbers: 0-7 an ADC by software number, 8-15 the looped-back DAC.
bool source_is_adc(int32_t n);
bool source_is_dac(int32_t n);
int32_t source_adc_hw(int32_t n);
// Inventory entry of the looped-back DAC (software DAC 1).
int32_t source_dac_entry(int32_t n);
// The FFT input code of a source: the ADC's hardware number, or 8 + the looped-back DAC entry.
int32_t source_hw_index(int32_t n);
const char* source_label(int32_t n);
uint16_t source_color(int32_t n);
