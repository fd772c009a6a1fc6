#include "sim/fabric_fft_engine.h"
#include "sim/fabric_layout.h"
#include "sim/virtual_converter.h"
#include "tests/sim/fabric_access.h"
#include "tests/sim/virtual_fabric.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <complex>

namespace fl = fabric_layout;
namespace vc = virtual_converter;

namespace {

constexpr double RATE_MHZ = 4915.2;
constexpr double BIN_MHZ = RATE_MHZ / 65536;  // 0.075 MHz: rate / 2F
// RFSoC4x2 select codes of the software ADCs (hardware number 3 - n) and the looped-back DAC.
constexpr uint32_t ADC_A = 3, ADC_B = 2, ADC_C = 1, ADC_D = 0, LOOPED_DAC = 8;

// The strongest bin near b and its level.
double peak_near(const fabric_access& f, int channel, double b, int* at = nullptr)
{
  double best = -1e9;
  for (int k = (int)b - 3; k <= (int)b + 3; k++)
  {
    double level = f.bin_dbfs(channel, k);
    if (level > best)
    {
      best = level;
      if (at)
        *at = k;
    }
  }
  return best;
}

// Mean power of bins lo..hi in dB relative to full scale.
double mean_level(const fabric_access& f, int channel, int lo, int hi)
{
  double sum = 0;
  for (int b = lo; b <= hi; b++)
    sum += std::pow(10.0, f.bin_dbfs(channel, b) / 10);
  return 10 * std::log10(sum / (hi - lo + 1));
}

// Writes the looped-back DAC's generator: a constant frequency at an amplitude step, or off.
void set_generator(const fabric_access& f, int entry, double mhz, uint32_t amplitude_step,
                   uint32_t noise_word = 0)
{
  double increment = mhz * 4294967296.0 / RATE_MHZ;
  uint32_t whole = (uint32_t)increment;
  uint32_t words[7] = {
      0, whole, whole, 0, 0, amplitude_step, (uint32_t)((increment - whole) * 4294967296.0)};
  for (int k = 0; k < 7; k++)
    f.word(fl::GENERATORS + fl::GENERATOR_STRIDE * entry + 4 * k) = words[k];
  f.word(fl::NOISE + 4 * entry) = noise_word;
}

// Both engines: the simulating one and the fast one that serves spectra computed ahead.
const char* const ENGINES[] = {"simulate", "fast"};

TEST(fabric_fft, the_result_layout_is_announced_and_every_start_completes)
{
  for (const char* engine : ENGINES)
  {
    SCOPED_TRACE(engine);
    virtual_fabric board({"--fft-engine", engine});
    ASSERT_EQ(board.loaded.status, 0) << board.loaded.out;
    fabric_access f;
    EXPECT_EQ(f.word(fl::FFT_ENGINE + fl::FFT_RESULT_OFFSET), 0x00100000u);
    EXPECT_EQ(f.word(fl::FFT_ENGINE + fl::FFT_BINS_PER_ROW), 8u);
    EXPECT_EQ(f.word(fl::FFT_ENGINE + fl::FFT_ROWS), 4096u);
    EXPECT_EQ(f.word(fl::FFT_ENGINE + fl::FFT_BLOCKS_A) + f.word(fl::FFT_ENGINE + fl::FFT_BLOCKS_B),
              2u);
    // "0 then 1" written back to back (the fabric never sees the 0) is a start all the same.
    for (int i = 0; i < 5; i++)
      ASSERT_TRUE(f.run_fft(ADC_C, ADC_D)) << i;
    EXPECT_NEAR(peak_near(f, 0, 1200 / BIN_MHZ), -10.0, 0.05);
  }
}

// The fast engine's spectra are computed afresh in the background: the noise moves between runs
// a while apart, as an average needs.
TEST(fabric_fft, the_fast_engine_refreshes_its_spectra)
{
  virtual_fabric board({"--fft-engine", "fast"});
  ASSERT_EQ(board.loaded.status, 0) << board.loaded.out;
  fabric_access f;
  ASSERT_TRUE(f.run_fft(ADC_C, ADC_D));
  int32_t before[64], re, im;
  for (int b = 0; b < 64; b++)
    f.bin(0, 5000 + b, &before[b], &im);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  ASSERT_TRUE(f.run_fft(ADC_C, ADC_D));
  int changed = 0;
  for (int b = 0; b < 64; b++)
  {
    f.bin(0, 5000 + b, &re, &im);
    changed += re != before[b];
  }
  EXPECT_GT(changed, 32);
  EXPECT_NEAR(peak_near(f, 0, 1200 / BIN_MHZ), -10.0, 0.05);
}

// A start written while the previous run computes, or before its results were read, is run
// with the selection of its own moment: the last results always belong to the last start.
TEST(fabric_fft, no_start_is_lost_however_quickly_it_follows)
{
  for (const char* engine : ENGINES)
  {
    SCOPED_TRACE(engine);
    virtual_fabric board({"--fft-engine", engine});
    ASSERT_EQ(board.loaded.status, 0) << board.loaded.out;
    fabric_access f;
    volatile uint32_t& control = f.word(fl::FFT_ENGINE + fl::FFT_CONTROL);
    volatile uint32_t& status = f.word(fl::FFT_ENGINE + fl::FFT_STATUS);
    for (int i = 0; i < 12; i++)
    {
      SCOPED_TRACE(i);
      bool tone_last = i % 2 == 1;
      f.word(fl::FFT_A_SELECT) = tone_last ? ADC_D : ADC_C;
      control = 0;
      control = 1;
      ASSERT_TRUE(fabric_access::wait_for([&] { return control == 0; }));  // taken, computing
      f.word(fl::FFT_A_SELECT) = tone_last ? ADC_C : ADC_D;
      control = 0;
      control = 1;
      ASSERT_TRUE(
          fabric_access::wait_for([&] { return control == 0 && status == fl::FFT_COMPLETE; }));
      double tone = f.bin_dbfs(0, 16000);  // 1200 MHz on ADC C only
      if (tone_last)
        EXPECT_NEAR(tone, -10.0, 0.05);
      else
        EXPECT_LT(tone, -70.0);
    }
  }
}

// A full-scale sine reads 0 dBFS after the program's 131.1 dB offset wherever it falls between
// bins, above half the rate where it aliases to; the noise floor is the density over the bin
// width times the window's noise bandwidth.
TEST(fabric_fft, full_scale_reads_zero_dbfs_and_the_noise_floor_follows_the_density)
{
  struct tone_case
  {
    int adc;        // software number
    uint32_t code;  // its select code
    double mhz;     // tone
    double bin;     // where it must show
  };
  const tone_case cases[] = {
      {2, ADC_C, 1000 * BIN_MHZ, 1000},                   // on a bin
      {3, ADC_D, 12000.5 * BIN_MHZ, 12000.5},             // half way between two
      {0, ADC_A, 20000.25 * BIN_MHZ, 20000.25},           // a quarter
      {1, ADC_B, RATE_MHZ - 13333.5 * BIN_MHZ, 13333.5},  // above half the rate
  };
  std::vector<std::string> options = {"--noise", "all:-200"};
  for (const tone_case& c : cases)
  {
    char tone[64];
    snprintf(tone, sizeof tone, "%d:%.9f:0", c.adc, c.mhz);
    options.push_back("--tone");
    options.push_back(tone);
  }
  options.insert(options.end(), {"--noise", "3:-150"});
  virtual_fabric board(options);
  ASSERT_EQ(board.loaded.status, 0) << board.loaded.out;
  fabric_access f;
  for (const tone_case& c : cases)
  {
    SCOPED_TRACE(c.mhz);
    ASSERT_TRUE(f.run_fft(c.code, c.code));
    int at = 0;
    EXPECT_NEAR(peak_near(f, 0, c.bin, &at), 0.0, 0.05);
    EXPECT_LE(std::fabs(at - c.bin), 0.5);
    EXPECT_LT(f.bin_dbfs(0, (int)c.bin + 12), -80.0);  // outside the window's main lobe
  }
  // ADC D's floor, away from its tone: -150 dBFS/Hz over 75 kHz bins and the window's width.
  ASSERT_TRUE(f.run_fft(ADC_D, ADC_D));
  double expected = -150 + 10 * std::log10(BIN_MHZ * 1e6 * fabric_fft_engine::WINDOW_NOISE_BINS);
  EXPECT_NEAR(mean_level(f, 0, 100, 11000), expected, 0.25);
  EXPECT_NEAR(fabric_fft_engine::WINDOW_NOISE_BINS, 3.7702, 0.001);
}

// Another design size and a points-per-clock that is not a power of two: rows of 6 bins in
// slots of 8, rows per channel padded to a power of two.
TEST(fabric_fft, rows_follow_the_bins_per_clock_of_the_design)
{
  virtual_fabric board({"--fft-size", "4096", "--points-per-clock", "6", "--tone", "2:600:-20",
                        "--noise", "all:-200"});
  ASSERT_EQ(board.loaded.status, 0) << board.loaded.out;
  fabric_access f;
  EXPECT_EQ(f.word(fl::FFT_ENGINE + fl::FFT_BINS_PER_ROW), 6u);
  EXPECT_EQ(f.word(fl::FFT_ENGINE + fl::FFT_ROWS), 683u);
  ASSERT_TRUE(f.run_fft(ADC_D, ADC_C));
  // 600 MHz at rate / 8192 = 0.6 MHz per bin: bin 1000, row 166, column 4 of channel B.
  EXPECT_NEAR(f.bin_dbfs(1, 1000), -20.0, 0.05);
  EXPECT_LT(f.bin_dbfs(0, 1000), -100.0);
  int32_t re, im;
  f.bin(1, 4095, &re, &im);  // the last bin, in the last row's used part
  uint32_t base = fl::FFT_ENGINE + 0x00100000;
  // Row 166 of channel B (blocks of 2 x 1024 rows x 8 slots) holds bin 1000 in column 4.
  int32_t direct_re = (int32_t)f.word(base + 4 * (2 * 1024 * 8 + 166 * 16 + 4));
  f.bin(1, 1000, &re, &im);
  EXPECT_EQ(direct_re, re);
}

// The looped-back DAC reaches ADC A and B through their cables (10 dB down), its digital
// signal is input 8, its second Nyquist zone puts out the image, and harmonics of an ADC
// follow every signal it sees.
TEST(fabric_fft, the_generator_reaches_the_cabled_adcs_and_harmonics_follow_the_signals)
{
  virtual_fabric board({"--noise", "all:-180", "--tone", "2:500:-10", "--harmonic", "2:2:30",
                        "--harmonic", "2:5:50"});
  ASSERT_EQ(board.loaded.status, 0) << board.loaded.out;
  fabric_access f;
  set_generator(f, 0, 1000.0, 1);  // -6 dBFS at 1000 MHz
  ASSERT_TRUE(f.run_fft(ADC_A, ADC_B));
  double bin = 1000.0 / BIN_MHZ;
  EXPECT_NEAR(peak_near(f, 0, bin), -16.0, 0.05);
  EXPECT_NEAR(peak_near(f, 1, bin), -16.0, 0.05);
  ASSERT_TRUE(f.run_fft(LOOPED_DAC, ADC_C));
  EXPECT_NEAR(peak_near(f, 0, bin), -6.0, 0.05);
  EXPECT_LT(peak_near(f, 1, bin), -39.0);  // ADC C: no cable, but its own harmonic lies there
  EXPECT_NEAR(peak_near(f, 1, bin), -40.0, 0.05);
  EXPECT_NEAR(peak_near(f, 1, (RATE_MHZ - 2500.0) / BIN_MHZ), -60.0, 0.1);  // 5th, aliased

  // Second Nyquist zone of the DAC: the cables carry the image at rate - 1000 MHz.
  f.word(vc::BASE + vc::block_offset(0, 0, vc::NYQUIST_ZONE)) = 2;
  ASSERT_TRUE(f.run_fft(ADC_A, LOOPED_DAC));
  EXPECT_NEAR(peak_near(f, 0, (RATE_MHZ - (RATE_MHZ - 1000.0)) / BIN_MHZ), -16.0, 0.05);
  f.word(vc::BASE + vc::block_offset(0, 0, vc::NYQUIST_ZONE)) = 1;

  set_generator(f, 0, 1000.0, 0xFFFFFFFF);  // sine off
  ASSERT_TRUE(f.run_fft(ADC_A, LOOPED_DAC));
  EXPECT_LT(peak_near(f, 0, bin), -100.0);
  EXPECT_LT(peak_near(f, 1, bin), -100.0);
}

// With the generator's noise on, the cross spectrum of ADC A and ADC B has a flat magnitude and
// a phase slope of exactly the cable difference, fractional delays included.
TEST(fabric_fft, cables_delay_the_dac_noise_exactly)
{
  struct cable_case
  {
    std::vector<std::string> options;
    double difference_ns;
  };
  const cable_case cases[] = {
      {{}, 48.0},
      {{"--cable", "0:1.25", "--cable", "1:3.5"}, 2.25},
      {{"--cable", "0:10.0", "--cable", "1:7.123"}, -2.877},
  };
  for (const cable_case& c : cases)
  {
    SCOPED_TRACE(c.difference_ns);
    virtual_fabric board(c.options);
    ASSERT_EQ(board.loaded.status, 0) << board.loaded.out;
    fabric_access f;
    set_generator(f, 0, 0, 0xFFFFFFFF, 0xC0000000);  // "+3 dBFS Max Amp" noise, no sine
    const int lo = 1000, hi = 30000;
    std::vector<std::complex<double>> cross(hi + 1);
    std::vector<double> power_a(hi + 1);
    for (int run = 0; run < 6; run++)
    {
      ASSERT_TRUE(f.run_fft(ADC_A, ADC_B));
      for (int b = lo; b <= hi; b++)
      {
        int32_t ar, ai, br, bi;
        f.bin(0, b, &ar, &ai);
        f.bin(1, b, &br, &bi);
        std::complex<double> a(ar, ai), bb(br, bi);
        cross[b] += std::conj(a) * bb;
        power_a[b] += std::norm(a);
      }
    }
    double step_sum = 0, magnitude_sum = 0;
    for (int b = lo + 1; b <= hi; b++)
    {
      step_sum += std::arg(cross[b] * std::conj(cross[b - 1]));
      magnitude_sum += std::abs(cross[b]) / power_a[b];
    }
    double cycles_per_bin = step_sum / (hi - lo) / (2 * M_PI);
    double delay_ns = -cycles_per_bin / (BIN_MHZ * 1e6) * 1e9;
    EXPECT_NEAR(delay_ns, c.difference_ns, 0.01);
    EXPECT_NEAR(20 * std::log10(magnitude_sum / (hi - lo)), 0.0, 0.1);
  }
}

}  // namespace
