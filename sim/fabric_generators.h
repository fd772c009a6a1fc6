#pragma once

#include <cstdint>

// One DAC's generator and noise words read as a signal: what the DAC puts out.
struct dac_signal
{
  bool sine = false;
  double nco_hz = 0;     // frequency of the digital sine, first zone, at the time read
  double amplitude = 0;  // in counts of a 16-bit full scale
  bool bpsk = false;
  int64_t symbol_samples = 0;  // DAC samples per BPSK symbol
  double noise_power = 0;      // mean square of the noise in counts², 0 when off
  int nyquist_zone = 1;        // 2: the DAC's output is the image at rate - nco_hz
  double rate_hz = 0;          // DAC sample rate
};

// Full scale of a 16-bit converter; a sine of this amplitude is 0 dBFS.
constexpr double FULL_SCALE = 32767.0;

// Reads the seven generator words and the noise word. seconds is the time since the words last
// changed (a sweep runs from its start frequency then); points_per_clock is the DAC's.
dac_signal decode_dac_signal(const uint32_t words[7], uint32_t noise_word, double rate_hz,
                             int nyquist_zone, int points_per_clock, double seconds);
