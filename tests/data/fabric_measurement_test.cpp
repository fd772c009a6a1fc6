// The program's curve classes measuring the signals of the simulated fabric's analog bench.

#include "core/trigger.h"
#include "app/trigger_detection.h"
#include "data/freq2_data.h"
#include "data/graph_config.h"
#include "data/time_data.h"
#include "data/xfer_data.h"
#include "tests/data/fabric_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace {

constexpr int32_t F = 4096;
constexpr double RATE_MHZ = 4915.2;
constexpr double BIN_MHZ = RATE_MHZ / (2 * F);  // 0.6 MHz

int spectrum_updates(freq2_data<float>* c)
{
  return c->update_count;
}
int transfer_updates(xfer_data<float>* c)
{
  return c->process_count;
}

// Frequency in MHz of point i of a spectrum graph, from its default configuration.
double frequency_of(int32_t type, int32_t i)
{
  graph_config g = make_graph_config(type);
  return g.x_data_start + i * g.x_data_step;
}

double mean_power_db(const freq2_data<float>& c, int32_t from, int32_t to)
{
  double sum = 0;
  for (int32_t i = from; i < to; i++)
    sum += std::pow(10.0, c.values[i] / 10);
  return 10 * std::log10(sum / (to - from));
}

double spread_db(const freq2_data<float>& c, int32_t from, int32_t to)
{
  double mean = 0, square = 0;
  for (int32_t i = from; i < to; i++)
    mean += c.values[i];
  mean /= to - from;
  for (int32_t i = from; i < to; i++)
    square += (c.values[i] - mean) * (c.values[i] - mean);
  return std::sqrt(square / (to - from));
}

class FabricSpectrum : public fabric_board
{};

struct tone_case
{
  double tone_mhz;
  double band1_mhz;  // where band 1 shows it (an alias above half the rate)
  double band2_mhz;  // where band 2 shows it, mirrored
};

// ADC C; the rate is 4915.2 MHz, so band 1 ends at 2457.6 MHz.
const tone_case TONE_CASES[] = {
    {1200.0, 1200.0, 4915.2 - 1200.0},
    {3600.0, 4915.2 - 3600.0, 3600.0},
    {600.3, 600.3, 4915.2 - 600.3},
    {7000.2, 7000.2 - 4915.2, 4915.2 * 2 - 7000.2},  // third zone: aliases into band 1
};

class ToneBins : public FabricSpectrum, public testing::WithParamInterface<tone_case>
{};

}  // namespace

TEST_P(ToneBins, ToneInItsBandOneBinAndMirroredInBandTwo)
{
  const tone_case& c = GetParam();
  char options[100];
  snprintf(options, sizeof options, "--tone 2:%.4f:-10", c.tone_mhz);
  load(options);
  freq2_data<float> band1(F, 0, 2, 1, 1.0), band2(F, 0, 2, 5, 1.0);
  run_until<freq2_data<float>>({&band1, &band2}, 2, spectrum_updates);
  const int32_t p1 = peak_point(band1), p2 = peak_point(band2);
  EXPECT_NEAR(frequency_of(1, p1), c.band1_mhz, BIN_MHZ / 2 + 1e-9);
  EXPECT_NEAR(frequency_of(5, p2), c.band2_mhz, BIN_MHZ / 2 + 1e-9);
  EXPECT_NEAR(band1.values[p1], -10, 1.0);
  EXPECT_NEAR(band2.values[p2], -10, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Tones, ToneBins, testing::ValuesIn(TONE_CASES));

// A full-scale tone reads 0 dBFS wherever it falls between two bins.
TEST_F(FabricSpectrum, FullScaleToneReadsZeroDbfsBetweenBins)
{
  std::string options;
  const double offsets[] = {0.0, 0.25, 0.5, 0.75};
  const int adcs[] = {0, 1, 2, 3};
  for (int k = 0; k < 4; k++)
  {
    char tone[64];
    snprintf(tone, sizeof tone, " --tone %d:%.6f:0", adcs[k],
             (1000 + k * 37 + offsets[k]) * BIN_MHZ);
    options += tone;
  }
  load(options + " --cable 0:2");
  std::vector<freq2_data<float>*> curves;
  for (int k = 0; k < 4; k++)
    curves.push_back(new freq2_data<float>(F, 0, k, 1, 1.0));
  run_until(curves, 2, spectrum_updates);
  for (int k = 0; k < 4; k++)
  {
    const int32_t p = peak_point(*curves[k]);
    EXPECT_NEAR(p, 1000 + k * 37 + offsets[k], 1.0) << k;
    EXPECT_NEAR(curves[k]->values[p], 0.0, 1.0) << "offset " << offsets[k];
    delete curves[k];
  }
}

struct noise_case
{
  int adc;
  double dbfs_per_hz;
};

const noise_case NOISE_CASES[] = {{3, -150}, {3, -130}, {2, -140}};

class NoiseFloor : public FabricSpectrum, public testing::WithParamInterface<noise_case>
{};

// Each bin holds the density times the bin width times the window's noise bandwidth, which for
// the five-term flat top is (a0^2 + sum ak^2 / 2) / a0^2 bins.
TEST_P(NoiseFloor, ReadsDensityBinWidthAndWindowBandwidth)
{
  const noise_case& c = GetParam();
  char options[100];
  snprintf(options, sizeof options, "--noise all:%.1f --tone 0:1000:-20", c.dbfs_per_hz);
  load(options);
  const double a[5] = {0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368};
  double square = a[0] * a[0];
  for (int k = 1; k < 5; k++)
    square += a[k] * a[k] / 2;
  const double enbw_bins = square / (a[0] * a[0]);
  const double expected = c.dbfs_per_hz + 10 * std::log10(BIN_MHZ * 1e6 * enbw_bins);

  freq2_data<float> curve(F, 0, c.adc, 1, 1.0);
  double sum = 0;
  for (int k = 0; k < 8; k++)
  {
    run_until<freq2_data<float>>({&curve}, 1, spectrum_updates);
    sum += std::pow(10.0, mean_power_db(curve, 100, F - 100) / 10);
  }
  EXPECT_NEAR(10 * std::log10(sum / 8), expected, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Densities, NoiseFloor, testing::ValuesIn(NOISE_CASES));

// "Huge" weighs 0.96^k until that reaches 0.01 (update 113), then 0.01: the noise floor starts
// at the spread of single spectra and ends smooth.
TEST_F(FabricSpectrum, HugeAveragingSettlesByTheStartupRule)
{
  load("--noise all:-130");
  freq2_data<float> huge(F, 4, 3, 1, 1.0);
  freq2_data<float> none(F, 0, 3, 1, 1.0);
  run_until<freq2_data<float>>({&huge, &none}, 1, spectrum_updates);
  const double single_spread = spread_db(none, 100, F - 100);
  EXPECT_GT(single_spread, 3.0);  // an exponential distribution spreads 5.6 dB
  run_until<freq2_data<float>>({&huge, &none}, 111, spectrum_updates);
  EXPECT_EQ(huge.update_count, 112);
  EXPECT_FALSE(huge.settled);
  run_until<freq2_data<float>>({&huge, &none}, 1, spectrum_updates);
  EXPECT_TRUE(huge.settled);
  run_until<freq2_data<float>>({&huge, &none}, 40, spectrum_updates);
  EXPECT_LT(spread_db(huge, 100, F - 100), 1.0);
  EXPECT_GT(spread_db(none, 100, F - 100), 3.0);
  EXPECT_NEAR(mean_power_db(huge, 100, F - 100), mean_power_db(none, 100, F - 100), 1.0);
}

// Both peak holds against the raw spectrum of the same runs: the infinite hold is the maximum
// since the reset, the brief one the maximum of the last 46 to 50 runs.
TEST_F(FabricSpectrum, PeakHoldsKeepTheirMaxima)
{
  load("--noise all:-130");
  freq2_data<float> raw(F, 0, 3, 1, 1.0), brief(F, 6, 3, 1, 1.0), infinite(F, 7, 3, 1, 1.0);
  const int32_t bins[] = {200, 1500, 3000};
  std::vector<std::vector<double>> seen(3);
  for (int k = 1; k <= 70; k++)
  {
    run_until<freq2_data<float>>({&raw, &brief, &infinite}, 1, spectrum_updates);
    ASSERT_EQ(raw.update_count, brief.update_count);
    for (int b = 0; b < 3; b++)
    {
      const int32_t i = bins[b];
      seen[b].push_back(raw.power[i] - 1e-7);
      const double all = *std::max_element(seen[b].begin(), seen[b].end());
      // The raw curve's power is the result plus its floor, within rounding.
      EXPECT_NEAR(infinite.power[i], all, all * 1e-12) << k;
      const size_t n = seen[b].size();
      const double last46 =
          *std::max_element(seen[b].end() - std::min<size_t>(n, 46), seen[b].end());
      const double last50 =
          *std::max_element(seen[b].end() - std::min<size_t>(n, 50), seen[b].end());
      EXPECT_GE(brief.power[i], last46 * (1 - 1e-12)) << k;
      EXPECT_LE(brief.power[i], last50 * (1 + 1e-12)) << k;
    }
  }
}

namespace {

class FabricTransfer : public fabric_board
{
 protected:
  // The looped-back DAC (entry 0 on the RFSoC4x2) sends -11 dBFS Gaussian noise.
  void noise_on_the_loopback()
  {
    volatile uint32_t* noise = hwalloc_block(DAC_NOISE_ADDRESS, DAC_NOISE_LENGTH);
    noise[0] = 0x80000000;
  }
};

struct cable_case
{
  const char* options;
  double difference_ns;
};

const cable_case CABLE_CASES[] = {{"", 48.0}, {"--cable 0:1.25 --cable 1:13.75", 12.5}};

class CableDelay : public FabricTransfer, public testing::WithParamInterface<cable_case>
{};

constexpr int UPDATES = 100;

double delay_in_status(const char* text)
{
  double ns = NAN;
  sscanf(text,
         "\x17"
         "Average delay %lfns",
         &ns);
  return ns;
}

}  // namespace

// From ADC A to ADC B the looped-back noise travels the cable difference: the magnitude is flat,
// the phase less its line is small, and the group delay and the status text read the
// difference.
TEST_P(CableDelay, TransferBetweenTheCabledAdcs)
{
  const cable_case& c = GetParam();
  load(c.options);
  noise_on_the_loopback();
  // The default "Huge" averaging: the windows of the two ADCs see the noise shifted by the
  // cable difference, so single cross spectra scatter.
  xfer_data<float> magnitude(F, 4, 0, 1, 2, nullptr, 1.0);
  xfer_data_interp<float> phase_fit(F), delay_fit(F);
  xfer_data<float> phase(F, 4, 0, 1, 3, &phase_fit, 1.0);
  xfer_data<float> delay(F, 4, 0, 1, 4, &delay_fit, 1.0);
  run_until<xfer_data<float>>({&magnitude, &phase, &delay}, UPDATES, transfer_updates);

  const double status_ns = delay_in_status(delay.status_text);
  EXPECT_NEAR(status_ns, c.difference_ns, 0.05) << delay.status_text;
  EXPECT_STREQ(phase.status_text, delay.status_text);
  // Over the middle of band 1: magnitude flat (the two windows see the noise shifted by the
  // difference, which lowers it slightly and evenly), phase residual small, group delay on the
  // difference.
  double sum = 0, square = 0;
  int32_t measured = 0;
  for (int32_t i = 700; i < F - 700; i++)
  {
    sum += magnitude.values[i];
    square += magnitude.values[i] * magnitude.values[i];
  }
  const double mean = sum / (F - 1400);
  EXPECT_NEAR(mean, 0.0, 0.5);
  EXPECT_LT(std::sqrt(square / (F - 1400) - mean * mean), 0.4);
  // Each bin's delay is a difference of two noisy phases: a few bins in a thousand stray past
  // 1 ns on a loaded machine, none far.
  int32_t within_1ns = 0;
  for (int32_t i = 700; i < F - 700; i++)
  {
    EXPECT_NEAR(magnitude.values[i], mean, 1.5) << i;
    if (delay.bad[i])
      continue;
    measured++;
    EXPECT_NEAR(phase.values[i], 0.0, 0.02) << i;
    EXPECT_NEAR(delay.values[i], c.difference_ns, 2.0) << i;
    within_1ns += std::fabs(delay.values[i] - c.difference_ns) <= 1.0;
  }
  EXPECT_GT(measured, (F - 1400) * 9 / 10);
  EXPECT_GE(within_1ns, measured * 99 / 100);
}

INSTANTIATE_TEST_SUITE_P(Cables, CableDelay, testing::ValuesIn(CABLE_CASES));

// With the looped-back DAC silent (as after every start) ADC A and ADC B share no signal: the
// transfer curves show nothing and their status says what to do, instead of a delay measured
// on noise. The noise turned on gives numbers again.
TEST_F(FabricTransfer, WithoutACoherentSignalTheStatusSaysSoInsteadOfNumbers)
{
  load("");
  xfer_data<float> magnitude(F, 4, 0, 1, 2, nullptr, 1.0);
  xfer_data_interp<float> delay_fit(F);
  xfer_data<float> delay(F, 4, 0, 1, 4, &delay_fit, 1.0);
  run_until<xfer_data<float>>({&magnitude, &delay}, 30, transfer_updates);
  EXPECT_STREQ(delay.status_text, "\x17No signal on ADC A: turn on a DAC output");
  for (int32_t i = 0; i < F; i += 97)
  {
    EXPECT_TRUE(std::isnan(delay.values[i])) << i;
    EXPECT_TRUE(std::isnan(delay_fit.values[i])) << i;
    EXPECT_TRUE(std::isnan(magnitude.values[i])) << i;
  }
  noise_on_the_loopback();
  delay.reset();
  run_until<xfer_data<float>>({&magnitude, &delay}, UPDATES, transfer_updates);
  EXPECT_NEAR(delay_in_status(delay.status_text), 48.0, 0.05) << delay.status_text;
  EXPECT_FALSE(std::isnan(magnitude.values[F / 2]));
}

namespace {

class FabricTrigger : public fabric_board
{
 protected:
  void SetUp() override
  {
    fabric_board::SetUp();
    load("--tone 2:1200:-10");
    current_config.time_capture_length = 8192;
    update_derived_rates();
    setup_trigger_detection();
    // The first captures of an idle simulator take longer than the program's 4 ms.
    for (int k = 0; k < 5; k++)
      trigger_capture();
  }
};

// The simulator does not always finish a capture within the program's 4 ms on this shared
// machine (0.7 to 9 ms measured, far more under load); a late capture reads as the one before.
// A fault of the program's own shows in every capture, so the checks ask for a few good ones
// among many, with a pause between captures for the simulator to catch up.
constexpr int CAPTURES = 15;
constexpr int MAJORITY = 2;

// Where the 1200 MHz sine of ADC C rises through 0 next to sample n, from a least-squares fit of
// the whole capture as the time curve shows it.
double fitted_rising_crossing(time_data<short>& curve, double near)
{
  const double w = 2 * M_PI * 1200.0 / RATE_MHZ;
  double cc = 0, ss = 0, cs = 0, xc = 0, xs = 0;
  for (int32_t n = 0; n < curve.num_points; n++)
  {
    const double c = std::cos(w * n), s = std::sin(w * n), x = curve.value(n);
    cc += c * c;
    ss += s * s;
    cs += c * s;
    xc += x * c;
    xs += x * s;
  }
  const double det = cc * ss - cs * cs;
  const double a = (xc * ss - xs * cs) / det;  // x = a cos + b sin = r cos(w n - phi)
  const double b = (xs * cc - xc * cs) / det;
  const double phi = std::atan2(b, a);
  // Rising through 0 where w n - phi = -pi/2 (mod 2 pi).
  const double first = (phi - M_PI / 2) / w;
  const double period = 2 * M_PI / w;
  return first + std::round((near - first) / period) * period;
}

}  // namespace

TEST_F(FabricTrigger, CrossingPlacedWithinASample)
{
  // ADC C is hardware number 1; its time curve shows the capture memory.
  time_data<short> curve(CAPTURE_MEMORY_BASE_ADDRESS + CAPTURE_MEMORY_STRIDE * 1, 8192);
  int placed = 0;
  for (int k = 0; k < CAPTURES; k++)
  {
    trigger_source = 2;
    trigger_level = 0;
    trigger_capture();
    const double n = -trigger_offset;
    // A quarter into the capture, and within a sample of where the sine crosses.
    if (trigger_found && std::fabs(n - 2048) < 4 &&
        std::fabs(n - fitted_rising_crossing(curve, n)) < 1.0)
      placed++;
    usleep(20000);
  }
  EXPECT_GE(placed, MAJORITY);
}

TEST_F(FabricTrigger, FreeRunAndALevelAboveTheSignal)
{
  trigger_source = -1;
  trigger_capture();
  EXPECT_TRUE(trigger_found);
  EXPECT_EQ(trigger_offset, -2048.0f);

  // The tone's amplitude is 10362 counts.
  trigger_source = 2;
  trigger_level = 12000;
  int missed = 0;
  for (int k = 0; k < CAPTURES; k++)
  {
    trigger_capture();
    EXPECT_EQ(trigger_offset, -2048.0f);
    missed += !trigger_found;
    usleep(20000);
  }
  EXPECT_GE(missed, MAJORITY);
}
