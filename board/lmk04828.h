#pragma once

#include "board/config_if.h"

#include <cstdint>

// Status_LD2 selections (register 0x16E).
constexpr uint8_t LMK04828_LD2_PLL1_LOCK = 0x0B;
constexpr uint8_t LMK04828_LD2_PLL2_LOCK = 0x13;
constexpr uint8_t LMK04828_LD2_PLL1_AND_PLL2_LOCK = 0x1B;
constexpr uint8_t LMK04828_LD2_HOLDOVER = 0x23;
constexpr uint8_t LMK04828_LD2_DAC_LOCKED = 0x2B;
constexpr uint8_t LMK04828_LD2_SPI_READBACK = 0x3B;

// The board's register sequence: (address << 8) | value, in the order it is written.
constexpr int LMK04828_CONFIGURATION_COUNT = 136;
extern const uint32_t LMK04828_CONFIGURATION[LMK04828_CONFIGURATION_COUNT];

// The LMK04828 clock conditioner on a 16a_8d link. Without a link every operation does nothing.
class LMK04828
{
 public:
  config_if* link;

  explicit LMK04828(config_if* link) : link(link) {}

  void configure(const uint32_t table[], int count);
  void write_register(int address, uint8_t value);
  uint8_t read_register(int address);
  // Eight samples of the selected Status_LD2 signal: 0xFF high, 0x00 low, else unusable.
  uint8_t read_status(uint8_t selection);
};
