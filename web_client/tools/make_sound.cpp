// Build-time tool: synthesises yay.wav, a short rising three-note chime (16-bit mono PCM).
// Usage: qev_make_sound output.wav
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "util/exit_status.h"

static void put16(std::vector<uint8_t>& v, unsigned x)
{
  v.push_back(x & 0xFF);
  v.push_back((x >> 8) & 0xFF);
}
static void put32(std::vector<uint8_t>& v, unsigned x)
{
  put16(v, x & 0xFFFF);
  put16(v, x >> 16);
}
// Copies exactly four characters without a terminator, so the tag must have at least that many.
static void put_tag(std::vector<uint8_t>& v, const char* tag)
{
  v.insert(v.end(), tag, tag + 4);
}

int main(int argc, char** argv)
{
  if (argc != 2)
  {
    printf("Usage: %s output.wav\n", argv[0]);
    return EXIT_ENVIRONMENT_FAILURE;
  }
  const int rate = 22050;
  const double seconds = 0.9;
  // 22050 * 0.9 gives 19845 samples.
  const int n = (int)(rate * seconds);
  // C6, E6, G6 entering one after another, each a bell-like partial stack with its own decay.
  const double notes[] = {1046.5, 1318.5, 1568.0};
  const double starts[] = {0.0, 0.12, 0.24};
  std::vector<int16_t> samples(n);
  for (int i = 0; i < n; i++)
  {
    double t = (double)i / rate, s = 0;
    for (int k = 0; k < 3; k++)
    {
      // Time since this note began; negative means it has not entered yet.
      double u = t - starts[k];
      if (u < 0)
        continue;
      // A 5 ms ramp from zero avoids a click at the note's start.
      double attack = u < 0.005 ? u / 0.005 : 1.0;
      double env = attack * exp(-u * 5.0);
      // The overtones at two and three times the pitch die away faster than the fundamental, so
      // the tone mellows as it rings.
      s += env *
           (sin(2 * M_PI * notes[k] * u) + 0.35 * sin(2 * M_PI * 2 * notes[k] * u) * exp(-u * 9.0) +
            0.15 * sin(2 * M_PI * 3 * notes[k] * u) * exp(-u * 14.0));
    }
    // The last 50 ms fade out, so the sound does not stop abruptly: at t = 0.875 the gain is 0.5.
    double fade = t > seconds - 0.05 ? (seconds - t) / 0.05 : 1.0;
    // The sum stays below 2.5 even just after the third note enters, so the peak is under 22500
    // and fits 16 bits.
    samples[i] = (int16_t)lrint(9000.0 * s * fade);
  }
  std::vector<uint8_t> wav;
  put_tag(wav, "RIFF");
  // The RIFF size leaves out its own first 8 bytes: 44 header bytes less 8, plus two per sample.
  put32(wav, 36 + 2 * n);
  put_tag(wav, "WAVE");
  put_tag(wav, "fmt ");
  put32(wav, 16);
  put16(wav, 1);
  put16(wav, 1);
  put32(wav, rate);
  put32(wav, rate * 2);
  put16(wav, 2);
  put16(wav, 16);
  put_tag(wav, "data");
  put32(wav, 2 * n);
  for (int16_t s : samples)
    put16(wav, (uint16_t)s);
  FILE* f = fopen(argv[1], "wb");
  if (!f || fwrite(wav.data(), 1, wav.size(), f) != wav.size() || fclose(f) != 0)
  {
    printf("ERROR: can't write \"%s\"\n", argv[1]);
    return EXIT_ENVIRONMENT_FAILURE;
  }
  return 0;
}
