#include "data/spectrum_metrics.h"
#include "data/spectrum_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int32_t F = 4096;
constexpr double PI = 3.14159265358979323846;
constexpr double RATE_HZ = 4915.2e6;
constexpr double BIN_HZ = RATE_HZ / (2 * F);
// A full-scale sine has power 0.5 here.
const double DB_OFFSET = -10 * std::log10(0.5);

// The averaged power spectrum the fabric's engine and a settled average would give: windowed
// sinusoids (transformed exactly near their lobes) on a white floor that varies a little.
class bench_spectrum
{
 public:
  std::vector<double> bins = std::vector<double>(F + 1, 0.0);  // by engine bin

  void noise(double dbfs_per_hz)
  {
    double per_bin = 0.5 * std::pow(10, dbfs_per_hz / 10) * BIN_HZ * spectrum_window::NOISE_BINS;
    uint32_t state = 12345;
    for (double& b : bins)
    {
      state = state * 1664525u + 1013904223u;
      b += per_bin * (0.9 + 0.2 * (state >> 8) / 16777216.0);
    }
  }

  // A sinusoid at `bin` (fractional; above F it aliases) of that level in dBFS.
  void tone(double bin, double dbfs)
  {
    double at = folded_bin(bin, 1, F);
    double amplitude = std::pow(10, dbfs / 20);
    const int N = 2 * F;
    const double* a = spectrum_window::COEFFICIENTS;
    for (int m = (int)at - 8; m <= (int)at + 9; m++)
    {
      if (m < 0 || m > F)
        continue;
      double re = 0, im = 0;
      for (int n = 0; n < N; n++)
      {
        double x = 2 * PI * n / N;
        double w = a[0] - a[1] * std::cos(x) + a[2] * std::cos(2 * x) - a[3] * std::cos(3 * x) +
                   a[4] * std::cos(4 * x);
        double s = w * amplitude * std::cos(x * at + 0.3);
        re += s * std::cos(x * m);
        im -= s * std::sin(x * m);
      }
      bins[m] += (re * re + im * im) * 2 / ((double)N * N * a[0] * a[0]);
    }
  }

  // The curve's points: band 1 from bin 1 up, band 2 from the top down.
  std::vector<double> points(bool band1) const
  {
    std::vector<double> p(F);
    for (int32_t i = 0; i < F; i++)
      p[i] = band1 ? bins[i == 0 ? 1 : i] : bins[i == 0 ? F - 1 : F - i];
    return p;
  }
};

spectrum_layout layout_of(const std::vector<double>& points, bool band1)
{
  return {points.data(), F, band1, DB_OFFSET, BIN_HZ};
}

double dbfs(double power)
{
  return 10 * std::log10(power) + DB_OFFSET;
}

}  // namespace

TEST(SpectrumMetrics, NoiseFigures)
{
  // -1 dBFS over -150 dBFS/Hz: the noise over 0 ... 2457.6 MHz is -56.1 dBFS, so SNR 55.1 dB.
  const double expected_snr = -1 + 150 - 10 * std::log10(RATE_HZ / 2);
  for (double bin : {1000.0, 1000.5, 1000.25, 3000.9})
    for (bool band1 : {true, false})
    {
      bench_spectrum b;
      b.noise(-150);
      b.tone(bin, -1);
      auto points = b.points(band1);
      spectrum_metrics m = measure_spectrum(layout_of(points, band1));
      ASSERT_TRUE(m.valid);
      EXPECT_NEAR(m.fundamental.bin, bin, 0.02) << bin;
      EXPECT_NEAR(m.fundamental_dbfs, -1, 0.02) << bin;
      EXPECT_NEAR(m.snr_db, expected_snr, 0.05) << bin;
      EXPECT_NEAR(m.sinad_db, expected_snr, 0.05) << bin;
      EXPECT_NEAR(m.enob_bits, (expected_snr - 1.76) / 6.02, 0.01) << bin;
      EXPECT_NEAR(m.nsd_dbfs_per_hz, -150, 0.05) << bin;
      EXPECT_LT(m.thd_db, -90) << bin;   // what the noise leaves in the harmonics' bins
      EXPECT_GT(m.sfdr_dbc, 60) << bin;  // the highest noise bin
    }
}

TEST(SpectrumMetrics, HarmonicsFoldedIntoTheBand)
{
  struct
  {
    double bin;
    double dbc[METRIC_HARMONICS];  // 0: none
    double spur_bin;
    double thd;
  } cases[] = {
      {1000.3, {70, 0, 0, 0}, 2000.6, -70},
      // Above half the band the 2nd harmonic folds back: 2 x 3000 = 6000 -> 2 x 4096 - 6000.
      {3000, {70, 0, 0, 0}, 2192, -70},
      {700, {70, 76, 0, 0}, 1400, -69.03},
      {900.5, {80, 0, 66, 0}, 3602, -65.83},
  };
  for (const auto& c : cases)
  {
    bench_spectrum b;
    b.noise(-150);
    b.tone(c.bin, -1);
    for (int h = 0; h < METRIC_HARMONICS; h++)
      if (c.dbc[h])
        b.tone(c.bin * (h + 2), -1 - c.dbc[h]);
    auto points = b.points(true);
    spectrum_metrics m = measure_spectrum(layout_of(points, true));
    double strongest = 1000;
    for (double d : c.dbc)
      if (d)
        strongest = std::min(strongest, d);
    EXPECT_NEAR(m.sfdr_dbc, strongest, 0.1) << c.bin;
    EXPECT_NEAR(m.spur.bin, c.spur_bin, 0.1) << c.bin;
    EXPECT_NEAR(m.thd_db, c.thd, 0.1) << c.bin;
    EXPECT_NEAR(m.nsd_dbfs_per_hz, -150, 0.05) << c.bin;
    EXPECT_NEAR(m.sinad_db,
                -10 * std::log10(std::pow(10, -m.snr_db / 10) + std::pow(10, c.thd / 10)), 0.01);
  }
}

TEST(SpectrumMetrics, FoldedBins)
{
  struct
  {
    double bin;
    int order;
    double folded;
  } cases[] = {{100, 2, 200}, {3000, 2, 2192}, {4000, 3, 3808}, {2730.5, 3, 8192 - 8191.5},
               {4096, 2, 0},  {2048, 4, 0}};
  for (const auto& c : cases)
    EXPECT_NEAR(folded_bin(c.bin, c.order, F), c.folded, 1e-9) << c.bin << " " << c.order;
}

TEST(SpectrumMetrics, HarmonicOnTheFundamentalIsNotCounted)
{
  // 2 x 2730.67 folds to 2730.67 itself: that harmonic cannot be told from the fundamental.
  bench_spectrum b;
  b.noise(-150);
  b.tone(2 * F / 3.0, -1);
  b.tone(2 * F / 3.0 * 3, -71);  // the third folds to 2 x 8192 - 8192 = 0: DC, not counted
  auto points = b.points(true);
  spectrum_metrics m = measure_spectrum(layout_of(points, true));
  EXPECT_EQ(m.harmonics[0].power, 0);
  EXPECT_LT(m.thd_db, -90);
  EXPECT_NEAR(m.fundamental_dbfs, -1, 0.02);
}

TEST(SpectrumMetrics, PeakBetweenBinsAndPastDC)
{
  for (double bin : {2000.0, 2000.5, 2000.37, 123.8})
  {
    bench_spectrum b;
    b.noise(-140);
    b.tone(0, 0);  // a DC offset stronger than the tone
    b.tone(bin, -30);
    auto points = b.points(true);
    spectrum_component p = spectrum_peak(layout_of(points, true));
    EXPECT_NEAR(p.bin, bin, 0.05) << bin;
    EXPECT_NEAR(dbfs(p.power), -30, 0.05) << bin;
  }
}

TEST(SpectrumMetrics, TooShortForAFundamental)
{
  std::vector<double> few(20, 1.0);
  spectrum_layout s{few.data(), 20, true, 0, 1};
  EXPECT_FALSE(measure_spectrum(s).valid);
  EXPECT_EQ(spectrum_peak(s).power, 0);
}
