#pragma once

#include <cstdint>

// Host build only: the virtual board's converter as the fabric simulator and the driver stand-in
// share it in physmem. The program's own registers (version, master reset, interrupt enable,
// tile restart, restart state, state, status) are where the program maps them; the words below
// lie beyond the lengths the program maps and hold what the vendor driver would keep in the
// converter: which tiles and blocks exist and each block's settings.

namespace virtual_converter {

constexpr uint32_t BASE = 0xA0000000;
constexpr uint32_t TILE_STRIDE = 0x4000;  // tile t (0-3 DAC, 4-7 ADC) at BASE + stride * (1 + t)
constexpr uint32_t LENGTH = TILE_STRIDE * 9;

// Common block, byte offsets.
constexpr uint32_t VERSION = 0x000;
constexpr uint32_t MASTER_RESET = 0x004;
constexpr uint32_t INTERRUPT_ENABLE = 0x104;
constexpr uint32_t LOADED = 0x1000;   // LOADED_MARK while a fabric serves the converter
constexpr uint32_t IP_TYPE = 0x1004;  // the driver configuration's IPType
constexpr uint32_t LOADED_MARK = 0x52464443;

// Tile block, byte offsets.
constexpr uint32_t RESTART = 0x004;
constexpr uint32_t RESTART_STATE = 0x008;
constexpr uint32_t CURRENT_STATE = 0x00C;
constexpr uint32_t STATUS = 0x228;
constexpr uint32_t BLOCK_MASK = 0x1000;            // bit b: block b exists
constexpr uint32_t TILE_REGISTERS_LENGTH = 0x234;  // what the program maps of a tile

// Status bits.
constexpr uint32_t STATUS_CLOCK_PRESENT = 1u << 0;
constexpr uint32_t STATUS_SUPPLIES_STABLE = 1u << 1;
constexpr uint32_t STATUS_POWERED_UP = 1u << 2;
constexpr uint32_t STATUS_PLL_LOCKED = 1u << 3;

// Per block b, at tile offset BLOCK_SETTINGS + BLOCK_STRIDE * b.
constexpr uint32_t BLOCK_SETTINGS = 0x1100;
constexpr uint32_t BLOCK_STRIDE = 0x20;
constexpr uint32_t NYQUIST_ZONE = 0x00;        // 1 or 2
constexpr uint32_t DITHER = 0x04;              // 0 or 1 (ADC)
constexpr uint32_t CALIBRATION_MODE = 0x08;    // 0 auto (generation 3), 1, 2 (ADC)
constexpr uint32_t CAL_FROZEN = 0x0C;          // ADC
constexpr uint32_t DISABLE_FREEZE_PIN = 0x10;  // ADC

constexpr uint32_t RUNNING_STATE = 15;

// Tile index t of the register map for a converter type (0 ADC, 1 DAC) and its tile 0-3.
inline int tile_index(uint32_t type, uint32_t tile)
{
  return type == 0 ? 4 + (int)tile : (int)tile;
}

inline uint32_t tile_offset(int t)
{
  return TILE_STRIDE * (uint32_t)(1 + t);
}

inline uint32_t block_offset(int t, int block, uint32_t field)
{
  return tile_offset(t) + BLOCK_SETTINGS + BLOCK_STRIDE * (uint32_t)block + field;
}

}  // namespace virtual_converter
