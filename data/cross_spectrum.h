#pragma once

#include "data/fft_engine.h"

#include <cstdint>

// The averaged cross spectrum conj(reference) x source of one pair of sources, shared by every
// transfer curve that measures the same pair over the same band with the same averaging.
class cross_spectrum
{
 public:
  int32_t use_count = 1;
  int32_t reference;
  int32_t source_number;
  bool band1;
  volatile int32_t* results;
  double* ref_power;
  double* source_power;  // for the coherence that tells a signal from noise
  double* cross_re;
  double* cross_im;
  double coefficient;
  int32_t power_count = 0;
  bool settled = false;
  int32_t update_count = 0;
  uint32_t fft_address;
  int32_t num_points;
  volatile uint32_t* fft_block;
  fft_result_layout layout;
  // The x window shared by every graph on this accumulator, in units of x_data_step.
  double view_min_bins = 0;
  double view_max_bins = 0;
  cross_spectrum* next = nullptr;

  // Finds the accumulator for the pair and takes a use of it, or makes one.
  static cross_spectrum* use(int32_t reference, int32_t source_number, bool band1,
                             double coefficient, int32_t num_points);
  // Gives a use back; the last one removes and frees the accumulator.
  static void release(cross_spectrum* c);
  // All accumulators in use, oldest first.
  static cross_spectrum* first();

  // Restarts the average.
  void restart();

 private:
  cross_spectrum(int32_t reference, int32_t source_number, bool band1, double coefficient,
                 int32_t num_points);
  ~cross_spectrum();
};
