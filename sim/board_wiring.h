#pragma once

// MIO pins of the RFSoC4x2 as the virtual board wires them.
constexpr int WIRING_SPI_CLK = 0;
constexpr int WIRING_LMX2594_DAC_CSB = 1;
constexpr int WIRING_LMX2594_ADC_CSB = 2;
constexpr int WIRING_LMK04828_CSB = 3;
constexpr int WIRING_SPI_DATA_IN = 4;   // SDO of the clock chips (LMX MUXOUT, LMK Status_LD2)
constexpr int WIRING_SPI_DATA_OUT = 5;  // SDI of the clock chips
constexpr int WIRING_DISPLAY_CLK = 6;
constexpr int WIRING_DISPLAY_CSB = 9;
constexpr int WIRING_DISPLAY_DATA_IN = 10;
constexpr int WIRING_DISPLAY_DATA_OUT = 11;

// Frequencies around the clock chips.
constexpr double WIRING_LMX2594_REFERENCE_HZ = 512e6;
constexpr double WIRING_LMK04828_CLKIN0_HZ = 10e6;
constexpr double WIRING_LMK04828_OSCIN_HZ = 160e6;
