#pragma once

#include <cstddef>
#include <cstdint>

// Maps physical memory (fabric registers and memories) into the program. A misaligned address
// or an empty count is a programming error and aborts; physical memory that cannot be opened or
// mapped ends the program with status 20. Mappings are shared: what one writes another reads.

// A register block of a fixed length in bytes.
volatile uint32_t* hwalloc_block(uint32_t hwaddress, size_t length);

// count elements of T, a 16- or 32-bit type (capture memories, FFT results).
volatile void* hwalloc_counted(uint32_t hwaddress, int64_t count, size_t element_size);

template <typename T>
volatile T* hwalloc(uint32_t hwaddress, int64_t count)
{
  static_assert(sizeof(T) == 2 || sizeof(T) == 4, "hwalloc maps 16- or 32-bit elements");
  return static_cast<volatile T*>(hwalloc_counted(hwaddress, count, sizeof(T)));
}

// Unmaps what hwalloc mapped, for the few users that unmap.
void hwfree(volatile void* mapping, size_t length);
