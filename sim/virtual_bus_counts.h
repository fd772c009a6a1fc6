#pragma once

#include <atomic>
#include <cstdint>

// Host build only: the bus transactions a program made on the virtual board's fabric, by width
// in the board directory's "bus-counts" file: six little-endian 64-bit counters, the reads of
// 16, 32 and 64 bits, then the writes. A benchmark reads the file while the program runs; the
// program maps it at its first count and counts on from what it holds.
constexpr int VIRTUAL_BUS_WIDTHS = 3;
struct virtual_bus_counts
{
  std::atomic<uint64_t> reads[VIRTUAL_BUS_WIDTHS];
  std::atomic<uint64_t> writes[VIRTUAL_BUS_WIDTHS];
};

// Maps the file (made when missing); an in-process stand-in when the board
// directory cannot be used, so counting never fails.
virtual_bus_counts* map_virtual_bus_counts();
