#pragma once

#include <cstdint>

// One beep: stereo 16-bit frames at 48 kHz, both channels equal. The tone fills the first
// quarter; the rest is silence, so a beep is always a whole number of 4096-frame periods.
struct beep_sound
{
  int32_t frames = 0;
  int16_t* samples = nullptr;  // owned: 2 × frames values, left then right

  beep_sound() = default;
  beep_sound(const beep_sound&) = delete;
  beep_sound& operator=(const beep_sound&) = delete;
  ~beep_sound();
};

constexpr int BEEP_SAMPLE_RATE = 48000;
constexpr int BEEP_PERIOD_FRAMES = 4096;

// Computes the sound. Amplitudes above 1 wrap around 16 bits on purpose: that is the rejected
// beep's buzz.
void make_beep(beep_sound* sound, double amplitude, double frequency, double duration_ms);
