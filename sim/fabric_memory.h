#pragma once

#include <cstdint>

// The fabric's part of the virtual board's physical memory, mapped by the simulator: the
// register window (converter to FFT results) and the capture memories.
class fabric_memory
{
 public:
  volatile uint32_t* registers = nullptr;  // at fabric_layout::REGISTERS
  volatile int16_t* captures = nullptr;    // at fabric_layout::CAPTURE, 8 memories

  // False when the virtual board's physmem cannot be opened or mapped.
  bool map();
  ~fabric_memory();

  // A 32-bit word by physical address.
  volatile uint32_t& word(uint32_t address) const
  {
    return registers[(address - REGISTERS_BASE) / 4];
  }
  // The capture memory of ADC hardware number h.
  volatile int16_t* capture(int h) const;

 private:
  static constexpr uint32_t REGISTERS_BASE = 0xA0000000;
};

// Makes the fabric's memory read zeros again, as a board without a design loaded: the ranges
// are released from physmem. False when physmem cannot be opened.
bool clear_fabric_memory();
