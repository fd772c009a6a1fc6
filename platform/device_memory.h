#pragma once

#include <cstddef>
#include <cstdint>

// Reads of the fabric's memories and registers. On the board they are device memory: each load
// is an uncached bus transaction of its own, and an unaligned one faults. So memories are copied
// into ordinary memory in the widest naturally aligned loads the board's Cortex-A53 cores make
// single accesses: 64 bits (an aligned 64-bit load is single-copy atomic in ARMv8.0; a 128-bit
// load is architecturally two 64-bit accesses there, and nothing we can cite says the core's
// bus issues them as one transaction). Narrower loads are used only before the first and after
// the last 8-byte boundary, and no byte is read twice.
//
// The host build counts every transaction by width, for the benchmarks (device_bus_counts);
// the board build counts nothing.

// count 32-bit words from a 4-byte aligned device address.
void read_device_words(uint32_t* to, const volatile uint32_t* from, size_t count);

// count 16-bit samples from a 2-byte aligned device address.
void read_device_halfwords(uint16_t* to, const volatile uint16_t* from, size_t count);

// One register, read or written once.
uint32_t read_device_register(const volatile uint32_t* at);
void write_device_register(volatile uint32_t* at, uint32_t value);

// Bus transactions since the program started, by width: index 0 for 16 bits, 1 for 32, 2 for 64.
constexpr int DEVICE_BUS_WIDTHS = 3;
struct device_bus_counts
{
  uint64_t reads[DEVICE_BUS_WIDTHS];
  uint64_t writes[DEVICE_BUS_WIDTHS];
};
device_bus_counts device_bus_counted();
