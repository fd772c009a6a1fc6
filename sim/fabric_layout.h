#pragma once

#include <cstdint>

// The fabric design as the simulator serves it: where its blocks lie in the physical address
// space (the same map the program uses) and the choices the design makes within the register
// formats the program relies on.

namespace fabric_layout {

// Address map.
constexpr uint32_t CONVERTER = 0xA0000000;  // common block, then 8 tiles (sim/virtual_converter.h)
constexpr uint32_t IDENTITY = 0xA0040000;
constexpr uint32_t NOISE = 0xA0050000;
constexpr uint32_t TRIGGER = 0xA0060000;
constexpr uint32_t FFT_A_SELECT = 0xA0080000;
constexpr uint32_t FFT_B_SELECT = 0xA0090000;
constexpr uint32_t CLOCK_MEASUREMENT = 0xA00A0000;
constexpr uint32_t GENERATORS = 0xA0100000;  // DAC entry i at + GENERATOR_STRIDE * i
constexpr uint32_t GENERATOR_STRIDE = 0x10000;
constexpr uint32_t FFT_ENGINE = 0xA0400000;
constexpr uint32_t CAPTURE = 0xB0000000;  // ADC hardware number h at + CAPTURE_STRIDE * h
constexpr uint32_t CAPTURE_STRIDE = 0x20000;
constexpr uint32_t CAPTURE_WORDS = CAPTURE_STRIDE / 2;  // 16-bit words per capture memory

// The register window the simulator maps: converter to the end of the FFT result memory.
constexpr uint32_t REGISTERS = CONVERTER;
constexpr uint32_t REGISTERS_LENGTH = 0x00800000;

// Design identity: a DNA and version 4.3.0 of a design that matches the software.
constexpr uint32_t DNA[3] = {0x4002A1C3, 0x1B5E6D79, 0x00DC0430};
constexpr uint32_t VERSION = 0xDC040300;

// Clock measurement block.
constexpr uint32_t CLOCK_ID = 0x000;
constexpr uint32_t CLOCK_START = 0x004;  // the fabric clears it once the measurement is taken
constexpr uint32_t CLOCK_COUNT = 0x008;
constexpr uint32_t CLOCK_REFERENCE = 0x00C;
constexpr uint32_t CLOCK_MEASURED = 0x040;
constexpr uint32_t CLOCK_EXPECTED = 0x100;
constexpr uint32_t CLOCK_ID_VALUE = 0xCCCCCCCC;
constexpr uint32_t CLOCK_REFERENCE_HZ = 100000000;
// Measured clocks: 0 the ADC stream clock (ADC rate / points per clock), 1 the DAC stream clock,
// 2 the register bus clock (the reference).
constexpr int CLOCKS = 3;

// Trigger block.
constexpr uint32_t TRIGGER_CONTROL = 0x00;
constexpr uint32_t TRIGGER_CHANNEL = 0x04;
constexpr uint32_t TRIGGER_PRE = 0x08;
constexpr uint32_t TRIGGER_ARM = 0x0C;
constexpr uint32_t TRIGGER_FIRE = 0x10;
constexpr uint32_t TRIGGER_POST = 0x14;
constexpr uint32_t TRIGGER_START = 1u << 0;
constexpr uint32_t TRIGGER_NONE = 1u << 6;       // the capture ended without a trigger
constexpr uint32_t TRIGGER_CAPTURED = 1u << 31;  // the capture for this start is in memory
// Samples between the crossing that fires and the moment the pre-trigger count starts from:
// the crossing lands at pre-trigger count × points per clock - TRIGGER_LATENCY in memory.
constexpr int TRIGGER_LATENCY = 400;

// FFT engine block.
constexpr uint32_t FFT_CONTROL = 0x00;
constexpr uint32_t FFT_AVERAGE_RESTART = 0x04;
constexpr uint32_t FFT_STATUS = 0x08;
constexpr uint32_t FFT_RESULT_OFFSET = 0x0C;
constexpr uint32_t FFT_BINS_PER_ROW = 0x10;
constexpr uint32_t FFT_ROWS = 0x14;
constexpr uint32_t FFT_BLOCKS_A = 0x18;
constexpr uint32_t FFT_BLOCKS_B = 0x1C;
constexpr uint32_t FFT_COMPLETE = 3;
constexpr uint32_t FFT_RESULT_OFFSET_VALUE = 0x00100000;
// Codes of the select registers: 0-7 an ADC by hardware number, 8 + i the signal of DAC entry i.
constexpr uint32_t FFT_DAC_CODE = 8;

// Signal generator registers (words) and noise words.
constexpr int GENERATOR_WORDS = 7;
constexpr int NOISE_WORDS = 8;

}  // namespace fabric_layout
