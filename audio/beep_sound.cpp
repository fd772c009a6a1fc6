/*
 * Computes a beep as a sine in the first quarter of a zeroed stereo buffer.
 */
#include "audio/beep_sound.h"

#include <cmath>
#include <cstdio>

beep_sound::~beep_sound()
{
  delete[] samples;
}

void make_beep(beep_sound* sound, double amplitude, double frequency, double duration_ms)
{
  int32_t d = (int32_t)(duration_ms * BEEP_SAMPLE_RATE / 1000);
  // Rounds up to whole periods: 300 ms is 14400 frames, so n is 4 and the buffer holds 16384
  // frames, 4096 of them tone.
  int32_t n = (d + BEEP_PERIOD_FRAMES - 1) / BEEP_PERIOD_FRAMES;
  if (n < 1)
    n = 1;
  printf("num_periods=%d, period=%d\n", n, BEEP_PERIOD_FRAMES);
  delete[] sound->samples;
  sound->frames = n * BEEP_PERIOD_FRAMES;
  sound->samples = new int16_t[2 * sound->frames]();
  const double pi = 3.141592653589793;
  for (int32_t i = 0; i < sound->frames / 4; i++)
  {
    int32_t value = (int32_t)(amplitude * sin(2 * pi * i * frequency / BEEP_SAMPLE_RATE) * 30000);
    // Keeps the low 16 bits: a peak of 75000, from amplitude 2.5, becomes 9464.
    sound->samples[2 * i] = (int16_t)(uint16_t)(value & 0xFFFF);
    sound->samples[2 * i + 1] = sound->samples[2 * i];
  }
  printf("Creating a beeper with amplitude %f, frequency %f, duration %fms (%d samples at %dHz)\n",
         amplitude, frequency, duration_ms, sound->frames, BEEP_SAMPLE_RATE);
}
