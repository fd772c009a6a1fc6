#pragma once

#include "sim/fabric_bench.h"
#include "sim/fabric_generators.h"

#include <complex>
#include <cstdint>
#include <fftw3.h>

// The analog bench: what each ADC samples. Signals are computed at the ADC's sample instants, so
// whatever lies above half the rate aliases as on a board; every ADC adds its own white noise,
// clips at full scale and delivers 16-bit samples.
//
// One snapshot is a stretch of samples that all inputs share: the same instants and the same
// realisation of the DAC's noise, which reaches each cabled ADC delayed by its cable.
class fabric_analog
{
 public:
  struct inputs
  {
    double adc_rate_hz;
    dac_signal dacs[8];  // by DAC entry
  };

  explicit fabric_analog(const fabric_bench& bench);
  ~fabric_analog();
  fabric_analog(const fabric_analog&) = delete;
  fabric_analog& operator=(const fabric_analog&) = delete;

  // Starts a snapshot of count samples (a power of two) from absolute sample index first.
  void begin(const inputs& in, int64_t first, int count);
  // The samples of an input: 0-7 an ADC by hardware number, 8 + i the digital signal of DAC
  // entry i. Values are whole 16-bit sample values.
  void render(int code, double* out);
  // The same for the samples from..from + samples - 1 of the snapshot only.
  void render(int code, double* out, int from, int samples);

 private:
  struct sinusoid
  {
    double hz;
    double amplitude;
    double delay_s;
    int order;  // 1 for the signal, k for its k-th harmonic (BPSK symbols follow the order)
    bool bpsk;
  };

  const fabric_bench& bench;
  inputs in = {};
  int64_t first = 0;
  int count = 0;
  int slice_from = 0, slice_count = 0;  // the part of the snapshot being rendered
  uint64_t random_state;
  uint64_t spare = 0;
  int spare_count = 0;
  int loopback;

  // The DAC noise realisation of this snapshot: one complex amplitude per spectral line
  // line_first + k, lines rate / count apart.
  double rotation_re[2048], rotation_im[2048];  // one block of a sinusoid's rotation
  int noise_line_first = 0, noise_line_count = 0;
  bool noise_drawn = false;

  // Inverse transforms, one per snapshot length in use (the FFT's and the captures').
  struct transform
  {
    int size = 0;
    fftw_complex* spectrum = nullptr;
    double* waveform = nullptr;
    fftw_plan inverse = nullptr;
    std::complex<double>* lines = nullptr;
  };
  static constexpr int TRANSFORMS = 4;
  transform transforms[TRANSFORMS];
  transform* current = nullptr;

  uint64_t next_random();
  double gaussian();
  void draw_noise(const dac_signal& dac);
  void add_noise(const dac_signal& dac, double delay_s, double gain, double* out);
  void add_sinusoid(const sinusoid& s, const dac_signal* modulation, double* out);
  void add_white_noise(double power, double* out, int count);
  void choose_transform(int size);
};

// Mean square of ADC noise of a density (dBFS/Hz) over the band from 0 to half the rate.
double fabric_noise_power(double dbfs_per_hz, double rate_hz);
