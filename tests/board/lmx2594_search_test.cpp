/*
 * Checks the frequency search for the LMX2594 synthesizer, the register image composed from the
 * chosen fields, and the order in which that image goes out over a link. The search runs on an
 * object built with a null link, so it needs no hardware: it fills in the divider fields, and
 * analyze_configuration then has to accept them. The later tests pack fields with
 * build_register_image and send the image with program_chip to a recording_link, which keeps the
 * writes for comparison with the stored registers.
 */
#include "board/lmx2594.h"
#include "tests/board/recording_link.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const double F_OSC = 512e6;

struct search_case
{
  double target_mhz;
  double achieved_mhz;
  int chdiv;
  // Zero marks a rate that is only approximated: the N and R checks are then skipped and the
  // tolerance widens from 1 mHz to 1 MHz.
  uint32_t pll_n;
  int pll_r_pre;
  int pll_r;
  int outa_mux;
};

class lmx2594_search : public ::testing::TestWithParam<search_case>
{};

// For 4915.2 MHz the numbers run 512 / (5 x 1) = 102.4 MHz at the phase detector, times 96 is a
// 9830.4 MHz VCO, and CHDIV 0 halves it.
TEST_P(lmx2594_search, finds_the_settings_of_the_known_rates)
{
  const search_case& c = GetParam();
  auto s = std::make_unique<LMX2594>(nullptr);
  int one[1] = {1};
  double achieved = s->set_parameters_for_frequency(1, one, false, F_OSC, c.target_mhz * 1e6);
  EXPECT_NEAR(achieved, c.achieved_mhz * 1e6, c.pll_n ? 1e-3 : 1e6);
  EXPECT_EQ(s->CHDIV, c.chdiv);
  if (c.pll_n)
  {
    EXPECT_EQ(s->PLL_N, c.pll_n);
    EXPECT_EQ(s->PLL_R_PRE, c.pll_r_pre);
    EXPECT_EQ(s->PLL_R, c.pll_r);
  }
  EXPECT_EQ(s->OUTA_MUX, c.outa_mux);
  EXPECT_EQ(s->OUTB_MUX, c.outa_mux);
  // 512 / 3 is 170.667 MHz and just passes; a total of 2 would give 256 MHz and fail.
  EXPECT_LE(F_OSC / s->PLL_R_PRE / s->PLL_R, 170.67e6);  // R_total 1 and 2 are never taken
  double f_outa = 0;
  EXPECT_TRUE(s->analyze_configuration(false, &f_outa, nullptr, F_OSC));
}

INSTANTIATE_TEST_SUITE_P(
    rates, lmx2594_search,
    ::testing::Values(search_case{4915.2, 4915.2, 0, 96, 5, 1, 0},
                      search_case{4000.0, 4000.0, 0, 125, 4, 2, 0},
                      search_case{1000.0, 1000.0, 3, 125, 4, 2, 0},    // f_VCO 8 GHz, divided by 8
                      search_case{7500.0, 7500.0, 0, 1875, 4, 16, 0},  // f_VCO 15 GHz, divided by 2
                      search_case{7500.001, 7500.001, 0, 0, 0, 0, 1}));  // straight from the VCO

TEST(lmx2594_search_detail, the_4915_2_mhz_result_has_the_derived_fields)
{
  auto s = std::make_unique<LMX2594>(nullptr);
  int one[1] = {1};
  s->set_parameters_for_frequency(1, one, false, F_OSC, 4915.2e6);
  EXPECT_EQ(s->FCAL_HPFD_ADJ, 1);  // f_PD 102.4 MHz
  EXPECT_EQ(s->FCAL_LPFD_ADJ, 0);
  EXPECT_EQ(s->PFD_DLY_SEL, 1);
  EXPECT_EQ(s->VCO_SEL, 7);
  EXPECT_EQ(s->VCO_CAPCTRL_STRT, 183);
  EXPECT_EQ(s->VCO_DACISET_STRT, 300);
  EXPECT_EQ(s->SEG1_EN, 0);
  // The ratio is output over oscillator: 512 MHz x 96 / (5 x 2) = 4915.2 MHz. The 2 is the channel
  // divider, and the fraction is left unreduced.
  EXPECT_EQ(s->ratio_numerator, 96);
  EXPECT_EQ(s->ratio_denominator, 10);
}

// Through the divide-by-2 this rate would need a VCO at 15000.002 MHz, just over its 15 GHz top,
// so the VCO has to run at the output rate itself.
TEST(lmx2594_search_detail, a_straight_output_near_the_boundary_is_approximated_from_the_vco)
{
  auto s = std::make_unique<LMX2594>(nullptr);
  int one[1] = {1};
  double achieved = s->set_parameters_for_frequency(1, one, false, F_OSC, 7500.001e6);
  EXPECT_EQ(s->CHDIV, 0);
  EXPECT_EQ(s->OUTA_MUX, 1);
  // The strict bound refuses a retreat to the round 7500 MHz, which would pass the 1 MHz check
  // below on its own.
  EXPECT_GT(achieved, 7500e6);
  EXPECT_LT(std::fabs(achieved - 7500.001e6), 1e6);
  EXPECT_LE(s->PLL_R_PRE * s->PLL_R, 4096);
}

// A rate a rounding step above the top of the VCO range is made at 15 GHz, not refused.
TEST(lmx2594_search_detail, a_rate_a_rounding_step_above_the_vco_range_is_made_at_its_top)
{
  auto s = std::make_unique<LMX2594>(nullptr);
  int one[1] = {1};
  // Doubles near 15e9 lie about 1.9e-6 Hz apart, so the request is over the top by that much, as a
  // product of a base rate and a multiple can be.
  double achieved =
      s->set_parameters_for_frequency(1, one, false, F_OSC, std::nextafter(15e9, 16e9));
  EXPECT_EQ(achieved, 15e9);
  EXPECT_EQ(s->OUTA_MUX, 1);
  double f_outa = 0;
  EXPECT_TRUE(s->analyze_configuration(false, &f_outa, nullptr, F_OSC));
}

TEST(lmx2594_search_detail, synchronous_search_gives_exact_harmonics_of_one_base)
{
  auto s = std::make_unique<LMX2594>(nullptr);
  // This chip makes 4 x 1228.8 = 4915.2 MHz while the next one must be able to make 2 x 1228.8 =
  // 2457.6 MHz. The value returned is the base, not the output rate.
  int multiples[2] = {4, 2};
  double base = s->set_parameters_for_frequency(2, multiples, false, F_OSC, 1228.8e6);
  EXPECT_NEAR(base, 1228.8e6, 1e-3);
  EXPECT_EQ(s->PLL_N, 96u);
  EXPECT_EQ(s->PLL_R_PRE * s->PLL_R, 5);
  EXPECT_EQ(s->CHDIV, 0);
  EXPECT_EQ(s->ratio_numerator, 96);
  EXPECT_EQ(s->ratio_denominator, 10);

  auto dac = std::make_unique<LMX2594>(nullptr);
  int one[1] = {1};
  // The second chip is asked for a multiple of the base the first search returned, not of the
  // requested one, so that both share one base even if it was rounded. Its ratio 96 / 20 is half
  // of 96 / 10, as the multiples 2 and 4 demand.
  EXPECT_NEAR(dac->set_parameters_for_frequency(1, one, false, F_OSC, 2 * base), 2457.6e6, 1e-3);
  EXPECT_EQ(dac->ratio_numerator, 96);
  EXPECT_EQ(dac->ratio_denominator, 20);
}

TEST(lmx2594_search_detail, an_unreachable_rate_returns_zero_and_leaves_a_bad_divider)
{
  auto s = std::make_unique<LMX2594>(nullptr);
  int one[1] = {1};
  testing::internal::CaptureStdout();
  // With 768 as the largest divider, 7500 / 768 = 9.77 MHz is the lowest rate within reach.
  // Callers must check for the zero return, since the fields hold no usable setting after it.
  EXPECT_EQ(s->set_parameters_for_frequency(1, one, true, F_OSC, 5e6),
            0.0);  // 768 x 5 MHz is below 7.5 GHz
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(s->CHDIV, 18);
  EXPECT_NE(out.find("In LMX2594::set_parameters_for_frequency(): Failed to find an acceptable "
                     "configuration for\n"
                     "f_OSC = 512.000000MHz, f_OUT = 5.000000MHz\n"),
            std::string::npos);
}

// The quick pass must pick the very candidate the full scan (which runs when printing) picks.
TEST(lmx2594_search_detail, quick_pass_and_full_scan_agree)
{
  std::mt19937 random(12345);
  std::uniform_real_distribution<double> mhz(100, 15000);
  // The descriptor is switched underneath stdio, so buffered text has to be flushed before each
  // switch or it would come out on the wrong side of it.
  fflush(stdout);
  int saved = dup(1);
  FILE* null = fopen("/dev/null", "w");
  ASSERT_NE(null, nullptr);
  for (int i = 0; i < 40; i++)
  {
    // The first 30 rates are arbitrary doubles and the last 10 are rounded to whole kHz, so both
    // awkward and round ratios are compared.
    double f = (i < 30) ? mhz(random) * 1e6 : std::round(mhz(random) * 1000) * 1e3;
    int one[1] = {1};
    auto quick = std::make_unique<LMX2594>(nullptr);
    auto full = std::make_unique<LMX2594>(nullptr);
    double a = quick->set_parameters_for_frequency(1, one, false, F_OSC, f);
    fflush(stdout);
    dup2(fileno(null), 1);
    double b = full->set_parameters_for_frequency(1, one, true, F_OSC, f);
    fflush(stdout);
    dup2(saved, 1);
    // There is no tolerance here because two different candidates can lie closer together than any
    // margin would tell apart.
    EXPECT_EQ(a, b) << f;
    EXPECT_EQ(quick->PLL_N, full->PLL_N) << f;
    EXPECT_EQ(quick->PLL_R, full->PLL_R) << f;
    EXPECT_EQ(quick->PLL_R_PRE, full->PLL_R_PRE) << f;
    EXPECT_EQ(quick->CHDIV, full->CHDIV) << f;
  }
  close(saved);
  fclose(null);
}

// A quiet synchronous search skips the nested search for a base the next chip cannot make
// exactly; the printed one (the configuring run's) searches every base. Both must pick the same
// settings: bases made exactly at once, after harmonic rejections, and rounded ones.
TEST(lmx2594_search_detail, quiet_and_printed_synchronous_searches_agree)
{
  struct request
  {
    double base_mhz;
    int multiples[2];
  };
  // The last entry asks for 15000 x 1000 MHz, far beyond the VCO range, so the two modes must
  // agree on a hopeless request too.
  std::vector<request> requests = {
      {1228.8, {4, 2}},   {1000, {3, 7}},     {999.999, {5, 3}},
      {919.996, {8, 6}},  {2000, {1, 1}},     {9.343797, {1000, 12}},
      {1234.567, {2, 3}}, {333.333, {3, 11}}, {15000, {1, 1000}},
  };
  std::mt19937 random(2594);
  std::uniform_int_distribution<int> multiple(1, 12);
  // With multiples up to 12 the highest harmonic is 1250 x 12 = 15000 MHz, the top of the VCO
  // range.
  std::uniform_real_distribution<double> mhz(100, 1250);
  for (int i = 0; i < 10; i++)
    requests.push_back(
        {std::round(mhz(random) * 1000) / 1000, {multiple(random), multiple(random)}});
  fflush(stdout);
  int saved = dup(1);
  FILE* null = fopen("/dev/null", "w");
  ASSERT_NE(null, nullptr);
  for (request& r : requests)
  {
    auto quiet = std::make_unique<LMX2594>(nullptr);
    auto printed = std::make_unique<LMX2594>(nullptr);
    double a = quiet->set_parameters_for_frequency(2, r.multiples, false, F_OSC, r.base_mhz * 1e6);
    fflush(stdout);
    dup2(fileno(null), 1);
    double b = printed->set_parameters_for_frequency(2, r.multiples, true, F_OSC, r.base_mhz * 1e6);
    fflush(stdout);
    dup2(saved, 1);
    // The random requests are not written out in the source, so a failure has to print its base
    // and multiples to be traced.
    std::string label = std::to_string(r.base_mhz) + " x " + std::to_string(r.multiples[0]) + ", " +
                        std::to_string(r.multiples[1]);
    EXPECT_EQ(a, b) << label;
    EXPECT_EQ(quiet->PLL_N, printed->PLL_N) << label;
    EXPECT_EQ(quiet->PLL_R, printed->PLL_R) << label;
    EXPECT_EQ(quiet->PLL_R_PRE, printed->PLL_R_PRE) << label;
    EXPECT_EQ(quiet->CHDIV, printed->CHDIV) << label;
    EXPECT_EQ(quiet->ratio_numerator, printed->ratio_numerator) << label;
    EXPECT_EQ(quiet->ratio_denominator, printed->ratio_denominator) << label;
  }
  close(saved);
  fclose(null);
}

TEST(lmx2594_image, the_4915_2_mhz_settings_compose_the_known_registers)
{
  auto s = std::make_unique<LMX2594>(nullptr);
  s->PLL_N = 96;
  s->PLL_R_PRE = 5;
  s->PLL_R = 1;
  s->CHDIV = 0;
  s->OUT_MUTE = 1;
  s->FCAL_HPFD_ADJ = 1;
  s->FCAL_EN = 1;
  s->build_register_image();
  EXPECT_EQ(s->registers[36], 0x0060);
  EXPECT_EQ(s->registers[34], 0x0000);
  // PLL_R_PRE fills the low bits beside the fixed 0x5000. In R11 below, PLL_R starts at bit 4, so
  // 1 becomes 0x10 beside the fixed 0x0008.
  EXPECT_EQ(s->registers[12], 0x5005);
  EXPECT_EQ(s->registers[11], 0x0018);
  EXPECT_EQ(s->registers[75], 0x0800);
  // The fixed bits 0x2410 plus OUT_MUTE 0x200, FCAL_HPFD_ADJ 1 at bit 7 (0x80) and FCAL_EN 0x8
  // make 0x2698.
  EXPECT_EQ(s->registers[0], 0x2698);
}

TEST(lmx2594_image, zero_fields_give_the_fixed_bits_and_wide_values_split)
{
  auto s = std::make_unique<LMX2594>(nullptr);
  s->build_register_image();
  for (int r = 0; r < LMX2594_REGISTER_COUNT; r++)
    EXPECT_EQ(s->registers[r], LMX2594_FIXED_BITS[r]) << "R" << r;

  s->PLL_N = 0x5ABCD;
  s->RAMP_LIMIT_HIGH = 0x1234567890ABull;
  s->build_register_image();
  EXPECT_EQ(s->registers[34], 0x0005);  // only 3 bits of the upper half fit
  EXPECT_EQ(s->registers[36], 0xABCD);
  EXPECT_EQ(s->registers[81], 0x0000);  // bit 0 of 0x1234
  EXPECT_EQ(s->registers[82], 0x5678);
  EXPECT_EQ(s->registers[83], 0x90AB);
}

TEST(lmx2594_image, a_field_value_wider_than_its_bits_does_not_spill_into_neighbours)
{
  auto s = std::make_unique<LMX2594>(nullptr);
  s->CAL_CLK_DIV = 0xFFFF;  // R1 bits 2-0
  s->build_register_image();
  // The result is 0x080F. Bit 3 belongs to the fixed bits, and the upper 13 bits of the value are
  // masked off.
  EXPECT_EQ(s->registers[1], 0x0808 | 0x0007);
}

TEST(lmx2594_programming, program_chip_resets_writes_down_and_calibrates_twice)
{
  recording_link link;
  link.answer_8a_16d = 0x0112;
  auto s = std::make_unique<LMX2594>(nullptr);
  // The link is attached after construction because a constructor given a link tests it at once,
  // and those writes would be counted below.
  s->link = &link;
  int one[1] = {1};
  s->set_parameters_for_frequency(1, one, false, F_OSC, 4915.2e6);
  s->build_register_image();
  s->program_chip();
  // R0 is written four times for the reset, then registers 112 down to 1 once each, then R0 four
  // times again.
  ASSERT_EQ(link.writes.size(), 4u + 112u + 4u);
  // Bit 1 is the reset and bit 3 starts the calibration: the first two words hold the chip in
  // reset and the last two release it.
  const uint32_t reset[4] = {0x2492, 0x249A, 0x2490, 0x2498};
  for (int i = 0; i < 4; i++)
    EXPECT_EQ(link.writes[i].data, reset[i]);
  for (int i = 0; i < 112; i++)
  {
    EXPECT_EQ(link.writes[4 + i].address, 112 - i);
    EXPECT_EQ(link.writes[4 + i].data, s->registers[112 - i]);
  }
  // Each pair clears bit 3 and sets it again, which starts one calibration; two pairs make the two
  // runs.
  const uint32_t last[4] = {0x2690, 0x2698, 0x2690, 0x2698};
  for (int i = 0; i < 4; i++)
  {
    EXPECT_EQ(link.writes[116 + i].address, 0);
    EXPECT_EQ(link.writes[116 + i].data, last[i]);
  }

  link.writes.clear();
  s->set_muxout_lock_detect(true);
  ASSERT_EQ(link.writes.size(), 1u);
  // This is the last R0 word 0x2698 with bit 2 added, so the mute and calibration bits survive the
  // change.
  EXPECT_EQ(link.writes[0].data, 0x269Cu);
}

TEST(lmx2594_programming, muxout_read_back_before_programming_writes_zero)
{
  recording_link link;
  auto s = std::make_unique<LMX2594>(nullptr);
  s->link = &link;
  s->set_muxout_lock_detect(false);
  ASSERT_EQ(link.writes.size(), 1u);
  EXPECT_EQ(link.writes[0].address, 0);
  // No image has been built yet, so the stored R0 is still zero and goes out without even its
  // fixed bits.
  EXPECT_EQ(link.writes[0].data, 0u);
}

TEST(lmx2594_programming, the_link_test_reports_pass_or_fail)
{
  recording_link link;
  link.answer_8a_16d = 0x0112;  // answers the first write but not the second
  testing::internal::CaptureStdout();
  // The constructor runs the link test itself, so the capture has to begin before the object is
  // made.
  auto s = std::make_unique<LMX2594>(&link);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "Setting up link to LMX2594 at comm path recording link\n"
            "    LMX2594 Test from Xilinx, not according to datasheet:\n"
            "    Wrote 0x0112, read 0x0112.  Wrote 0x0212, read 0x0112  FAIL\n");
}

TEST(lmx2594_programming, reading_past_register_112_ends_the_program)
{
  recording_link link;
  auto s = std::make_unique<LMX2594>(nullptr);
  s->link = &link;
  // The death test makes the call in a child process, so the exit status can be checked without
  // ending the test run.
  EXPECT_EXIT(s->read_register(113), ::testing::ExitedWithCode(20), "");
}

TEST(lmx2594_listing, parameters_are_listed_by_name_then_the_wide_values)
{
  auto s = std::make_unique<LMX2594>(nullptr);
  s->PLL_N = 96;
  s->PLL_N_LOWER = 96;
  s->RAMP_LIMIT_LOW = 0x123456789ABull;
  testing::internal::CaptureStdout();
  s->print_parameters("> ");
  std::string out = testing::internal::GetCapturedStdout();
  // The newline count catches a field that is added to or dropped from the listing, which the text
  // searches below would miss.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 101 + 7 + 3);
  // Searching backwards from position 0 can match only at the start, so this checks what the
  // listing begins with.
  EXPECT_EQ(out.rfind("> LMX2594 Parameter              RAMP_EN has value 0x0000 (0)\n", 0), 0u);
  EXPECT_NE(out.find("> LMX2594 Parameter          PLL_N_LOWER has value 0x0060 (96)\n"),
            std::string::npos);
  EXPECT_NE(out.find("> LMX2594 Parameter                PLL_N has value 0x00000060 (96)\n"),
            std::string::npos);
  EXPECT_NE(
      out.find(
          "> LMX2594 Parameter       RAMP_LIMIT_LOW has value 0x0123456789AB (1250999896491)\n"),
      std::string::npos);
}

}  // namespace
