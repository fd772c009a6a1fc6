#pragma once

// The RFSoC4x2's MIO pins of the clock chips' SPI and of the front-panel display.
constexpr int SPI_CLK = 0, SPI_DATA_OUT = 5, SPI_DATA_IN = 4;
constexpr int LMK04828_CSB = 3, LMX2594_ADC_CSB = 2, LMX2594_DAC_CSB = 1;
constexpr int DISPLAY_CLK = 6, DISPLAY_CSB = 9, DISPLAY_DATA_OUT = 11, DISPLAY_DATA_IN = 10;
constexpr int CLOCK_SELECT_PIN = 7;
