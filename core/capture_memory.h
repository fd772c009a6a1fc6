#pragma once

#include <cstdint>

// A capture memory holds per_clock samples per fabric clock in a group of power-of-two slots;
// when per_clock is itself a power of two the samples are contiguous.

// Word of sample m.
int64_t capture_word(int64_t m, int32_t per_clock);

// Words that hold the first points samples: beyond points when per_clock is no power of two.
int64_t capture_memory_words(int32_t points, int32_t per_clock);
