#pragma once

#include <cstdint>

// Physical addresses and mapped lengths of the fabric design's blocks.

constexpr uint32_t RFDC_BASE_ADDRESS = 0xA0000000;
constexpr uint32_t RFDC_COMMON_LENGTH = 0x108;
constexpr uint32_t RFDC_TILE_STRIDE =
    0x4000;  // tile t (0-3 DAC, 4-7 ADC) at base + stride * (1 + t)
constexpr uint32_t RFDC_TILE_LENGTH = 0x234;

constexpr uint32_t DESIGN_IDENTITY_ADDRESS = 0xA0040000;
constexpr uint32_t DESIGN_IDENTITY_LENGTH = 16;

constexpr uint32_t DAC_NOISE_ADDRESS = 0xA0050000;
constexpr uint32_t DAC_NOISE_LENGTH = 32;

constexpr uint32_t TRIGGER_ADDRESS = 0xA0060000;
constexpr uint32_t TRIGGER_LENGTH = 36;

constexpr uint32_t FFT_A_SELECT_ADDRESS = 0xA0080000;
constexpr uint32_t FFT_B_SELECT_ADDRESS = 0xA0090000;
constexpr uint32_t FFT_SELECT_LENGTH = 8;

constexpr uint32_t CLOCK_MEASUREMENT_ADDRESS = 0xA00A0000;
constexpr uint32_t CLOCK_MEASUREMENT_LENGTH = 0x31000;

constexpr uint32_t SIGNAL_GENERATOR_BASE_ADDRESS = 0xA0100000;  // DAC entry i at base + stride * i
constexpr uint32_t SIGNAL_GENERATOR_STRIDE = 0x10000;
constexpr uint32_t SIGNAL_GENERATOR_LENGTH = 28;

constexpr uint32_t FFT_CONTROL_ADDRESS = 0xA0400000;
constexpr uint32_t FFT_CONTROL_LENGTH = 32;

constexpr uint32_t CAPTURE_MEMORY_BASE_ADDRESS =
    0xB0000000;  // ADC hardware number h at base + stride * h
constexpr uint32_t CAPTURE_MEMORY_STRIDE = 0x20000;
