#include "sim/fabric_generators.h"

#include <cmath>

namespace {

constexpr double TWO_32 = 4294967296.0;
constexpr uint32_t SINE_OFF = 0xFFFFFFFF;
constexpr uint32_t BPSK_ON = 0x80002001;
constexpr uint32_t NOISE_MAX_AMPLITUDE = 0xC0000000;
constexpr uint32_t NOISE_GAUSSIAN = 0x80000000;
// A sweep advances its phase increment by one step this many times per second per MHz of the
// DAC rate.
constexpr double SWEEP_STEPS_PER_SECOND_PER_MHZ = 121.5;

// Mean square of a signal at dbfs relative to a full-scale sine.
double power_at(double dbfs)
{
  return FULL_SCALE * FULL_SCALE / 2 * std::pow(10.0, dbfs / 10);
}

}  // namespace

dac_signal decode_dac_signal(const uint32_t w[7], uint32_t noise_word, double rate_hz,
                             int nyquist_zone, int points_per_clock, double seconds)
{
  dac_signal s;
  s.rate_hz = rate_hz;
  s.nyquist_zone = nyquist_zone;
  if (w[5] <= 8)
  {
    s.sine = true;
    s.amplitude = FULL_SCALE * std::pow(10.0, -6.0 * w[5] / 20);
    double increment;
    if (w[0] == 0)
      increment = w[1] + w[6] / TWO_32;  // constant, with the fraction word
    else
    {
      // Sweep from word 1 to word 2 in steps of word 0, then again from word 1.
      double low = w[1], high = w[2];
      if (high < low)
        low = w[2], high = w[1];
      double steps = std::floor(seconds * rate_hz / 1e6 * SWEEP_STEPS_PER_SECOND_PER_MHZ);
      double span = high - low + 1;
      increment = low + std::fmod(steps * w[0], span);
    }
    s.nco_hz = increment * rate_hz / TWO_32;
    if (w[4] == BPSK_ON)
    {
      s.bpsk = true;
      s.symbol_samples = ((int64_t)w[3] + 1) * points_per_clock;
    }
  }
  else if (w[5] != SINE_OFF)
    s.sine = false;  // no such amplitude step: the design leaves the sine off
  if (noise_word == NOISE_MAX_AMPLITUDE)
    s.noise_power = power_at(3.0);
  else if ((noise_word & 0xC0000000) == NOISE_GAUSSIAN)
  {
    uint32_t level = noise_word & 0xFF;
    if (level > 6)
      level = 6;
    s.noise_power = power_at(-11.0 - 6.0 * level);
  }
  return s;
}
