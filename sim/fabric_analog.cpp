#include "sim/fabric_analog.h"

#include <cmath>
#include <cstring>
#include <ctime>

namespace {

constexpr double PI = 3.14159265358979323846;
// Samples between exact phase computations of a sinusoid (the recurrence between them drifts
// far less than a 16-bit step).
constexpr int PHASE_BLOCK = 2048;

uint64_t mix(uint64_t x)
{
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// The BPSK symbol with that index: +1 or -1, a fixed pseudo-random sequence.
double symbol_value(int64_t index)
{
  return (mix((uint64_t)index) & 1) ? 1.0 : -1.0;
}

// Fractional part of a number of cycles, in long double so large sample indexes keep their
// phase.
double cycles_fraction(long double cycles)
{
  return (double)(cycles - floorl(cycles));
}

// The normal distribution's quantiles at (i + 0.5) / 65536, scaled to a variance of one.
const float* normal_quantiles()
{
  static float* table = [] {
    float* t = new float[65536];
    double sum = 0;
    for (int i = 0; i < 65536; i++)
    {
      double p = (i + 0.5) / 65536;
      double x = 0;
      for (int k = 0; k < 60; k++)  // Newton on the cumulative distribution
      {
        double error = 0.5 * std::erfc(-x / std::sqrt(2.0)) - p;
        double density = std::exp(-x * x / 2) / std::sqrt(2 * PI);
        double next = x - error / density;
        if (std::fabs(next - x) < 1e-12)
          break;
        x = next;
      }
      t[i] = (float)x;
      sum += x * x;
    }
    float scale = (float)std::sqrt(65536 / sum);
    for (int i = 0; i < 65536; i++)
      t[i] *= scale;
    return t;
  }();
  return table;
}

}  // namespace

double fabric_noise_power(double dbfs_per_hz, double rate_hz)
{
  return FULL_SCALE * FULL_SCALE / 2 * std::pow(10.0, dbfs_per_hz / 10) * rate_hz / 2;
}

fabric_analog::fabric_analog(const fabric_bench& bench)
    : bench(bench),
      random_state((uint64_t)time(nullptr) * 0x2545F4914F6CDD1Dull),
      loopback(fabric_loopback_dac(bench.board))
{}

fabric_analog::~fabric_analog()
{
  for (transform& t : transforms)
  {
    if (t.inverse)
      fftw_destroy_plan(t.inverse);
    fftw_free(t.spectrum);
    fftw_free(t.waveform);
    delete[] t.lines;
  }
}

uint64_t fabric_analog::next_random()
{
  random_state += 0x9E3779B97F4A7C15ull;
  uint64_t z = random_state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Normal deviates from a table of the distribution's quantiles: each 16 bits of a random number
// pick one of 65536 equally likely values (tails cut beyond 4.3 sigma), four per number.
double fabric_analog::gaussian()
{
  if (spare_count == 0)
  {
    spare = next_random();
    spare_count = 4;
  }
  spare_count--;
  double v = normal_quantiles()[spare & 0xFFFF];
  spare >>= 16;
  return v;
}

void fabric_analog::choose_transform(int size)
{
  transform* free_slot = nullptr;
  for (transform& t : transforms)
  {
    if (t.size == size)
    {
      current = &t;
      return;
    }
    if (!free_slot && t.size == 0)
      free_slot = &t;
  }
  transform& t = free_slot ? *free_slot : transforms[TRANSFORMS - 1];
  if (t.inverse)
    fftw_destroy_plan(t.inverse);
  fftw_free(t.spectrum);
  fftw_free(t.waveform);
  delete[] t.lines;
  t.size = size;
  t.spectrum = fftw_alloc_complex((size_t)size / 2 + 1);
  t.waveform = fftw_alloc_real((size_t)size);
  t.inverse = fftw_plan_dft_c2r_1d(size, t.spectrum, t.waveform, FFTW_ESTIMATE);
  t.lines = new std::complex<double>[(size_t)size];
  current = &t;
}

void fabric_analog::begin(const inputs& inputs, int64_t first_sample, int samples)
{
  in = inputs;
  first = first_sample;
  count = samples;
  noise_drawn = false;
  choose_transform(samples);
}

// White noise of the DAC over its Nyquist zone, as lines on the snapshot's frequency grid: a
// signal that repeats after the snapshot, so delaying it is exact (a phase per line).
void fabric_analog::draw_noise(const dac_signal& dac)
{
  double spacing = in.adc_rate_hz / count;
  double low = dac.nyquist_zone == 2 ? dac.rate_hz / 2 : 0;
  double high = dac.nyquist_zone == 2 ? dac.rate_hz : dac.rate_hz / 2;
  int first_line = (int)std::ceil(low / spacing);
  if (first_line < 1)
    first_line = 1;  // the loop is AC-coupled
  int last_line = (int)std::floor(high / spacing);
  if (last_line - first_line + 1 > count)
    last_line = first_line + count - 1;
  noise_line_first = first_line;
  noise_line_count = last_line >= first_line ? last_line - first_line + 1 : 0;
  if (noise_line_count == 0)
    return;
  // Each line a complex normal amplitude whose mean square is twice its share of the power.
  double* parts = reinterpret_cast<double*>(current->lines);
  for (int k = 0; k < 2 * noise_line_count; k++)
    parts[k] = 0;
  add_white_noise(dac.noise_power / noise_line_count, parts, 2 * noise_line_count);
  noise_drawn = true;
}

void fabric_analog::add_noise(const dac_signal& dac, double delay_s, double gain, double* out)
{
  if (!noise_drawn)
    draw_noise(dac);
  if (noise_line_count == 0)
    return;
  int half = count / 2;
  fftw_complex* spectrum = current->spectrum;
  memset(spectrum, 0, sizeof(fftw_complex) * ((size_t)half + 1));
  double spacing = in.adc_rate_hz / count;
  // The delay turns line f by exp(-2 pi i f delay); the rotation from line to line is fixed.
  double step_re = std::cos(2 * PI * spacing * delay_s),
         step_im = -std::sin(2 * PI * spacing * delay_s);
  double turn_re = 1, turn_im = 0;
  for (int k = 0; k < noise_line_count; k++)
  {
    int line = noise_line_first + k;
    if (k % PHASE_BLOCK == 0)
    {
      double phase = -2 * PI * cycles_fraction((long double)line * spacing * delay_s);
      turn_re = std::cos(phase), turn_im = std::sin(phase);
    }
    double a_re = current->lines[k].real(), a_im = current->lines[k].imag();
    double re = gain * (a_re * turn_re - a_im * turn_im);
    double im = gain * (a_re * turn_im + a_im * turn_re);
    double next_re = turn_re * step_re - turn_im * step_im;
    turn_im = turn_re * step_im + turn_im * step_re;
    turn_re = next_re;
    // A real line at frequency index m appears at m modulo the length, its conjugate mirrored.
    int m = line % count;
    if (m == 0 || m == half)
      spectrum[m][0] += re;
    else if (m < half)
    {
      spectrum[m][0] += re / 2;
      spectrum[m][1] += im / 2;
    }
    else
    {
      spectrum[count - m][0] += re / 2;
      spectrum[count - m][1] -= im / 2;
    }
  }
  fftw_execute(current->inverse);
  for (int n = 0; n < slice_count; n++)
    out[n] += current->waveform[slice_from + n];
}

void fabric_analog::add_sinusoid(const sinusoid& s, const dac_signal* modulation, double* out)
{
  double rate = in.adc_rate_hz;
  long double start_cycles =
      (long double)s.hz * (first + slice_from) / rate - (long double)s.hz * s.delay_s;
  double step_cycles = s.hz / rate;
  // One block's worth of the rotation exp(2 pi i step n), then each block is its start phase
  // times the table: independent products the compiler can vectorise, no drifting recurrence.
  int block_length = slice_count < PHASE_BLOCK ? slice_count : PHASE_BLOCK;
  double step_re = std::cos(2 * PI * step_cycles), step_im = std::sin(2 * PI * step_cycles);
  for (int n = 0; n < block_length; n++)
  {
    if (n % 64 == 0)
    {
      double phase = 2 * PI * cycles_fraction((long double)step_cycles * n);
      rotation_re[n] = std::cos(phase);
      rotation_im[n] = std::sin(phase);
      continue;
    }
    rotation_re[n] = rotation_re[n - 1] * step_re - rotation_im[n - 1] * step_im;
    rotation_im[n] = rotation_re[n - 1] * step_im + rotation_im[n - 1] * step_re;
  }
  // BPSK: the symbol sent when this sample left the DAC; an even harmonic loses the sign.
  bool signed_symbols = modulation && s.order % 2 == 1;
  for (int block = 0; block < slice_count; block += block_length)
  {
    double phase = 2 * PI * cycles_fraction(start_cycles + (long double)step_cycles * block);
    double re = s.amplitude * std::cos(phase), im = s.amplitude * std::sin(phase);
    double* o = out + block;
    int length = block + block_length <= slice_count ? block_length : slice_count - block;
    for (int n = 0; n < length; n++)
      o[n] += re * rotation_re[n] - im * rotation_im[n];
    if (!signed_symbols)
      continue;
    // Negative symbols: the block's samples are flipped where their symbol is -1.
    double dac_rate = modulation->rate_hz;
    for (int n = 0; n < length; n++)
    {
      double t = (double)(first + slice_from + block + n) / rate - s.delay_s;
      int64_t dac_sample = (int64_t)std::floor(t * dac_rate);
      int64_t symbol = dac_sample >= 0 ? dac_sample / modulation->symbol_samples
                                       : (dac_sample + 1) / modulation->symbol_samples - 1;
      if (symbol_value(symbol) < 0)
        o[n] -= 2 * (re * rotation_re[n] - im * rotation_im[n]);
    }
  }
}

void fabric_analog::add_white_noise(double power, double* out, int count)
{
  float sigma = (float)std::sqrt(power);
  const float* quantiles = normal_quantiles();
  int n = 0;
  for (; n + 4 <= count; n += 4)
  {
    uint64_t r = next_random();
    out[n] += sigma * quantiles[r & 0xFFFF];
    out[n + 1] += sigma * quantiles[r >> 16 & 0xFFFF];
    out[n + 2] += sigma * quantiles[r >> 32 & 0xFFFF];
    out[n + 3] += sigma * quantiles[r >> 48];
  }
  for (; n < count; n++)
    out[n] += sigma * gaussian();
}

void fabric_analog::render(int code, double* out)
{
  render(code, out, 0, count);
}

void fabric_analog::render(int code, double* out, int from, int samples)
{
  slice_from = from;
  slice_count = samples;
  memset(out, 0, sizeof(double) * (size_t)samples);
  sinusoid waves[FABRIC_MAX_TONES + 1 + FABRIC_MAX_HARMONICS * (FABRIC_MAX_TONES + 1)];
  const dac_signal* modulated[sizeof waves / sizeof waves[0]];
  int wave_count = 0;
  bool adc = code < 8;
  int sw = 0;
  if (adc)
  {
    if (code >= fabric_adc_count(bench.board))
      return;  // no such ADC: its memory stays silent
    sw = fabric_adc_sw(bench.board, code);
    for (int i = 0; i < bench.tone_count; i++)
      if (bench.tones[i].adc == sw)
      {
        modulated[wave_count] = nullptr;
        waves[wave_count++] = {bench.tones[i].mhz * 1e6,
                               FULL_SCALE * std::pow(10.0, bench.tones[i].dbfs / 20), 0, 1, false};
      }
  }
  int entry = adc ? loopback : code - 8;
  bool dac_reaches = adc ? bench.cabled[sw] : entry < fabric_dac_count(bench.board);
  const dac_signal& dac = in.dacs[entry];
  double gain = adc ? std::pow(10.0, -bench.loopback_loss_db / 20) : 1.0;
  double delay = adc ? bench.cable_ns[sw] * 1e-9 : 0.0;
  if (dac_reaches && dac.sine)
  {
    // The digital signal is the first-zone sine; in the second zone the DAC's output is its
    // image.
    double hz = (adc && dac.nyquist_zone == 2) ? dac.rate_hz - dac.nco_hz : dac.nco_hz;
    if (hz > 0)
    {
      modulated[wave_count] = dac.bpsk ? &dac : nullptr;
      waves[wave_count++] = {hz, dac.amplitude * gain, delay, 1, dac.bpsk};
    }
  }
  if (adc)
  {
    int signals = wave_count;
    for (int h = 0; h < bench.harmonic_count; h++)
    {
      const fabric_harmonic& harmonic = bench.harmonics[h];
      if (harmonic.adc != sw)
        continue;
      for (int i = 0; i < signals; i++)
      {
        sinusoid k = waves[i];
        k.hz *= harmonic.order;
        k.amplitude *= std::pow(10.0, -harmonic.dbc / 20);
        k.order = harmonic.order;
        modulated[wave_count] = modulated[i];
        waves[wave_count++] = k;
      }
    }
  }
  for (int i = 0; i < wave_count; i++)
    add_sinusoid(waves[i], modulated[i], out);
  if (dac_reaches && dac.noise_power > 0)
  {
    if (entry != loopback)
      noise_drawn = false;  // another DAC's noise is a realisation of its own
    add_noise(dac, delay, gain, out);
    if (entry != loopback)
      noise_drawn = false;
  }
  if (adc)
    add_white_noise(fabric_noise_power(bench.noise_dbfs_per_hz[sw], in.adc_rate_hz), out, samples);
  // Clip at full scale, then round to the 16-bit sample (adding and taking away 1.5 * 2^52
  // rounds to the nearest whole number).
  constexpr double ROUND = 6755399441055744.0;
  for (int n = 0; n < samples; n++)
  {
    double v = out[n] < 32767.0 ? out[n] : 32767.0;
    v = v > -32768.0 ? v : -32768.0;
    out[n] = (v + ROUND) - ROUND;
  }
}
