#pragma once

#include <cstdint>

// Bits of one recorded pin sample, shared by the software SPI links.
constexpr uint8_t PIN_SAMPLE_CLK = 1, PIN_SAMPLE_CSB = 2, PIN_SAMPLE_DATA_OUT = 4,
                  PIN_SAMPLE_DATA_IN = 8;

// Prints the recorded samples as the "CNT:" label row (one label per clocked sample, 'X' once
// the labels run out) and the CSB, CLK, OUT and IN rows, then a blank line pair.
void print_pin_waveform(const uint8_t* history, int count, const char* labels, int label_count);
