/*
 * Computes the register words for a DAC's signal generator, clamping each quantity to 32 bits.
 */
#include "core/generator_words.h"

#include <cmath>

namespace {

constexpr double TWO_TO_32 = 4294967296.0;
constexpr double TWO_TO_64 = 18446744073709551616.0;

}  // namespace

uint32_t generator_word(double x)
{
  // Written as a negation so that NaN also gives 0.
  if (!(x > 0))
    return 0;
  if (x >= TWO_TO_32)
    return 0xFFFFFFFFu;
  return (uint32_t)x;
}

// 1200 MHz at 4800000 kHz gives R = 1073741824 and fraction 0. Words 3 to 5 keep their contents.
void constant_tone_words(double f, double fs_khz, volatile uint32_t* words)
{
  words[0] = 0;
  double R = floor(f * 1000 * TWO_TO_32 / fs_khz);
  words[1] = generator_word(R);
  words[2] = generator_word(R);
  words[6] = generator_word((f * 1000 - R * fs_khz / TWO_TO_32) * TWO_TO_64 / fs_khz);
}

void silent_generator_words(volatile uint32_t* words)
{
  for (int w = 0; w < GENERATOR_WORDS; w++)
    words[w] = 0;
  words[5] = GENERATOR_SINE_OFF;
}
