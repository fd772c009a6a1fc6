#pragma once

#include <cstdint>

// Words of a DAC's signal generator (seven of them) and of its noise register, as the menus and
// the self-test write them.

constexpr int GENERATOR_WORDS = 7;
constexpr uint32_t GENERATOR_SINE_OFF = 0xFFFFFFFFu;  // word 5: no sine
constexpr uint32_t NOISE_OFF = 0;

// The register value of a non-negative quantity that fits 32 bits.
uint32_t generator_word(double x);

// A constant frequency of f_mhz (first zone) at a DAC rate of fs_khz: the phase increment into
// words 1 and 2, its fraction into word 6, no sweep (word 0).
void constant_tone_words(double f_mhz, double fs_khz, volatile uint32_t* words);

// Every word of a silent generator: sine off, the others 0.
void silent_generator_words(volatile uint32_t* words);
