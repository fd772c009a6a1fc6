#pragma once
// Readouts of an averaged power spectrum: its strongest component and the converter figures of
// merit (IEEE 1241) of its fundamental. They work on the curve's power per engine bin, before
// it becomes decibels.

#include <cstdint>

// Where a spectrum's points lie: band 1 shows bin b at point b, band 2 at point F - b (F points).
// Bins 1 ... F - 1 are read; point 0 repeats a neighbour.
struct spectrum_layout
{
  const double* power;  // per point, in the engine's squared units
  int32_t points;       // F
  bool band1;
  double db_offset;  // added to 10 log10(power) to give dBFS
  double bin_hz;     // bin spacing: the sample rate over 2F
};

// One component: its position in bins (fractional, 0 ... F) and its power (engine units).
struct spectrum_component
{
  double bin = 0;
  double power = 0;
};

constexpr int METRIC_HARMONICS = 4;  // the 2nd to the 5th

struct spectrum_metrics
{
  bool valid = false;  // false when the spectrum is too short to have a fundamental
  spectrum_component fundamental;
  spectrum_component spur;                         // the largest other component
  spectrum_component harmonics[METRIC_HARMONICS];  // power 0 where one cannot be told apart
  double noise_per_bin = 0;                        // mean power of the bins left to noise
  double fundamental_dbfs = 0;
  double snr_db = 0;
  double sfdr_dbc = 0;
  double thd_db = 0;
  double sinad_db = 0;
  double enob_bits = 0;
  double nsd_dbfs_per_hz = 0;
};

// The strongest component outside DC: position refined between bins, power from its main lobe.
spectrum_component spectrum_peak(const spectrum_layout& s);

// Figures of the strongest component as the fundamental. Bins of DC, the fundamental and the
// 2nd to 5th harmonics (folded into the band) are set aside by the window's main lobe; what is
// left is noise, taken over 0 ... rate / 2.
spectrum_metrics measure_spectrum(const spectrum_layout& s);

// Harmonic `order` of a component at `bin`, folded into 0 ... F as the sampling aliases it.
double folded_bin(double bin, int order, int32_t points);
