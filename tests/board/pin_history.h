#pragma once

#include <cstdint>

// The bits a transfer clocked out: the data-out level of the recorded samples taken with the
// clock high (the first max_bits of them), first bit most significant.
inline uint64_t clocked_out_bits(const uint8_t* history, int count, uint8_t clk_bit,
                                 uint8_t out_bit, int* clocked, int max_bits = 64)
{
  uint64_t word = 0;
  *clocked = 0;
  for (int i = 0; i < count && *clocked < max_bits; i++)
    if (history[i] & clk_bit)
    {
      word = (word << 1) | ((history[i] & out_bit) ? 1 : 0);
      (*clocked)++;
    }
  return word;
}
