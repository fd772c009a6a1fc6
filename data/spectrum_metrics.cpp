#include "data/spectrum_metrics.h"

#include "data/spectrum_window.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int L = spectrum_window::MAIN_LOBE_HALF_WIDTH;
constexpr double NOISE_BINS = spectrum_window::NOISE_BINS;

struct bin_range
{
  int32_t lo = 0, hi = -1;  // inclusive; empty when hi < lo

  int32_t count() const { return hi >= lo ? hi - lo + 1 : 0; }
  bool holds(int32_t b) const { return b >= lo && b <= hi; }
  bool overlaps(const bin_range& o) const
  {
    return count() && o.count() && lo <= o.hi && o.lo <= hi;
  }
};

double power_at(const spectrum_layout& s, int32_t b)
{
  return s.power[s.band1 ? b : s.points - b];
}

// The bins of a lobe centred on bin `centre`, within 1 ... F - 1.
bin_range lobe(int32_t centre, int32_t points)
{
  return {std::max(centre - L, 1), std::min(centre + L, points - 1)};
}

// The points holding bins lo ... hi: in band 2 they run the other way.
void points_of(const spectrum_layout& s, int32_t lo, int32_t hi, int32_t* first, int32_t* last)
{
  *first = s.band1 ? lo : s.points - hi;
  *last = s.band1 ? hi : s.points - lo;
}

double sum(const spectrum_layout& s, const bin_range& r)
{
  int32_t a, z;
  points_of(s, r.lo, r.hi, &a, &z);
  double total = 0;
  for (int32_t i = a; i <= z; i++)
    total += s.power[i];
  return total;
}

// The bin of the largest power among bins lo ... hi, or -1 when there are none.
int32_t strongest(const spectrum_layout& s, int32_t lo, int32_t hi)
{
  if (hi < lo)
    return -1;
  int32_t a, z;
  points_of(s, lo, hi, &a, &z);
  int32_t best = a;
  double value = s.power[a];
  for (int32_t i = a + 1; i <= z; i++)
    if (s.power[i] > value)
    {
      value = s.power[i];
      best = i;
    }
  return s.band1 ? best : s.points - best;
}

// The sum over bins 1 ... F - 1 and the strongest bin above DC.
void survey(const spectrum_layout& s, double* total, int32_t* peak)
{
  *total = sum(s, {1, s.points - 1});
  *peak = strongest(s, L + 1, s.points - 1);
}

// A lobe's component: the power above the noise in its bins, at their power-weighted centre. A
// peak that hardly stands out of the noise (its lobe holds less than half of what its highest
// bin shows above the noise) is read as that bin, noise and all.
spectrum_component component(const spectrum_layout& s, const bin_range& r, int32_t peak,
                             double noise)
{
  double weight = 0, moment = 0, total = 0;
  for (int32_t b = r.lo; b <= r.hi; b++)
  {
    double p = power_at(s, b);
    total += p;
    double above = std::max(p - noise, 0.0);
    weight += above;
    moment += above * b;
  }
  spectrum_component c;
  c.bin = weight > 0 ? moment / weight : peak;
  double lobe_power = (total - noise * r.count()) / NOISE_BINS;
  double highest = power_at(s, peak);
  c.power = lobe_power >= 0.5 * (highest - noise) ? lobe_power : highest;
  return c;
}

double decibels(double ratio)
{
  return 10 * std::log10(ratio);
}

}  // namespace

double folded_bin(double bin, int order, int32_t points)
{
  double r = std::fmod(bin * order, 2.0 * points);
  return r > points ? 2.0 * points - r : r;
}

spectrum_component spectrum_peak(const spectrum_layout& s)
{
  const int32_t F = s.points;
  if (F < 4 * L + 4)
    return {};
  double total;
  int32_t peak;
  survey(s, &total, &peak);
  bin_range dc{1, L}, around = lobe(peak, F);
  double noise = (total - sum(s, dc) - sum(s, around)) / (F - 1 - dc.count() - around.count());
  return component(s, around, peak, noise);
}

spectrum_metrics measure_spectrum(const spectrum_layout& s)
{
  spectrum_metrics m;
  const int32_t F = s.points;
  if (F < 4 * L + 4)
    return m;

  double total;
  int32_t peak;
  survey(s, &total, &peak);
  const bin_range dc{1, L}, fundamental = lobe(peak, F);
  // First the fundamental's place, against the noise with the harmonics still in it.
  double rough_noise =
      (total - sum(s, dc) - sum(s, fundamental)) / (F - 1 - dc.count() - fundamental.count());
  const double f0 = component(s, fundamental, peak, rough_noise).bin;

  // Harmonics that fold onto DC, the fundamental or an earlier harmonic cannot be told apart.
  bin_range aside[2 + METRIC_HARMONICS] = {dc, fundamental};
  int ranges = 2;
  bin_range harmonic_range[METRIC_HARMONICS];
  for (int h = 0; h < METRIC_HARMONICS; h++)
  {
    double c = folded_bin(f0, h + 2, F);
    m.harmonics[h].bin = c;
    bin_range r = lobe((int32_t)std::lround(c), F);
    bool apart = r.count() > 0;
    for (int i = 0; i < ranges && apart; i++)
      apart = !r.overlaps(aside[i]);
    if (apart)
    {
      aside[ranges++] = r;
      harmonic_range[h] = r;
    }
  }

  double set_aside = 0;
  int32_t set_aside_bins = 0;
  for (int i = 0; i < ranges; i++)
  {
    set_aside += sum(s, aside[i]);
    set_aside_bins += aside[i].count();
  }
  if (F - 1 - set_aside_bins <= 0)
    return m;
  const double noise = (total - set_aside) / (F - 1 - set_aside_bins);
  m.noise_per_bin = noise;
  m.fundamental = component(s, fundamental, peak, noise);

  double distortion = 0;
  for (int h = 0; h < METRIC_HARMONICS; h++)
  {
    const bin_range& r = harmonic_range[h];
    if (!r.count())
      continue;
    m.harmonics[h].power = std::max(sum(s, r) - noise * r.count(), 0.0) / NOISE_BINS;
    distortion += m.harmonics[h].power;
  }

  // The largest spur anywhere but DC and the fundamental, harmonics included.
  int32_t below = strongest(s, dc.hi + 1, fundamental.lo - 1);
  int32_t above = strongest(s, fundamental.hi + 1, F - 1);
  int32_t spur =
      below < 0 || (above >= 0 && power_at(s, above) > power_at(s, below)) ? above : below;
  if (spur < 0)
    return m;
  bin_range around = lobe(spur, F);
  if (spur < fundamental.lo)
    around.hi = std::min(around.hi, fundamental.lo - 1);
  else
    around.lo = std::max(around.lo, fundamental.hi + 1);
  around.lo = std::max(around.lo, dc.hi + 1);
  m.spur = component(s, around, spur, noise);

  const double signal = m.fundamental.power;
  const double noise_total = noise * F / NOISE_BINS;
  m.fundamental_dbfs = decibels(signal) + s.db_offset;
  m.snr_db = decibels(signal / noise_total);
  m.sfdr_dbc = decibels(signal / m.spur.power);
  m.thd_db = decibels(distortion / signal);
  m.sinad_db = decibels(signal / (noise_total + distortion));
  m.enob_bits = (m.sinad_db - 1.76) / 6.02;
  m.nsd_dbfs_per_hz = decibels(noise / NOISE_BINS / s.bin_hz) + s.db_offset;
  m.valid = signal > 0 && noise > 0;
  return m;
}
