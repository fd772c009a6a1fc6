/*
 * Checks the text and the verdict that the LMX2594 configuration analysis gives. Each test lets
 * the parameter search fill the register fields for 512 MHz in and 4915.2 MHz out, and most then
 * spoil one or more fields before running the analysis and comparing what it prints. The starting
 * point is therefore whatever the search finds, and the expected numbers depend on that result.
 * The last test looks at the report the search itself prints around the analysis.
 */
#include "board/lmx2594.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// One change to a working configuration, with the verdict and the messages it must produce.
struct analysis_case
{
  const char* what;
  // Runs after the search, so it overrides fields the search has chosen and nothing recomputes the
  // others. A plain function pointer: the lambdas below cannot capture anything.
  void (*change)(LMX2594*);
  // Not the same as "no findings": a wrong FCAL_HPFD_ADJ, for example, prints an issue and the
  // configuration still counts as usable.
  bool ok;
  // Pieces of text that must appear somewhere in the output. Their order is not checked, and
  // further messages do not fail the case.
  std::vector<const char*> lines;
};

class lmx2594_analysis : public ::testing::TestWithParam<analysis_case>
{};

// Each case changes the settings the search finds for 4915.2 MHz and reads the analysis.
TEST_P(lmx2594_analysis, reports_each_finding_and_judges_the_configuration)
{
  const analysis_case& c = GetParam();
  auto s = std::make_unique<LMX2594>(nullptr);
  int one[1] = {1};
  // The search runs before the capture starts and with its report off, so the captured text is the
  // analysis alone.
  s->set_parameters_for_frequency(1, one, false, 512e6, 4915.2e6);
  c.change(s.get());
  double a = -7, b = -7;
  testing::internal::CaptureStdout();
  bool ok = s->analyze_configuration(true, &a, &b, 512e6);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ok, c.ok) << c.what << "\n" << out;
  for (const char* line : c.lines)
    EXPECT_NE(out.find(line), std::string::npos) << c.what << ": " << line << "\n" << out;
  // rfind from position 0 finds the text only at the very start, so the heading must come first in
  // every case.
  EXPECT_EQ(out.rfind("LMX2594 Configuration Analysis: (assuming 512.000000MHz input)\n", 0), 0u);
}

// The search gives f_PD = 512 / 5 = 102.4 MHz, N = 96 and an output divider of 2: 102.4 × 96 =
// 9830.4 MHz, halved to 4915.2 MHz. The cases move away from there. N = 115 makes 11776 MHz, above
// the 11.5 GHz the divider by 8 allows; N = 20 makes 2048 MHz, below the 7.5 GHz minimum; N = 117
// makes 11980.8 MHz, inside the band from 11.9 to 12.1 GHz. A numerator of 5 in integer mode is
// still counted: 102.4 × 101 = 10342.4 MHz.
INSTANTIATE_TEST_SUITE_P(
    findings, lmx2594_analysis,
    ::testing::Values(
        analysis_case{
            "as found",
            [](LMX2594*) {},
            true,
            {"  Integer mode.\n  f_OSC    = 512.000000 MHz\n  f_PD     = 102.400000 MHz\n  f_VCO   "
             " = 9830.400000 MHz\n"
             "  VCO calibration is automatic (no assist).  (GOOD)\n  Output A is powered up.\n"
             "  OUTA comes from the channel divider, dividing f_VCO by 2\n  Output B is powered "
             "up.\n"
             "  OUTB comes from the channel divider, dividing f_VCO by 2\n  f_OUTA   = 4915.200000 "
             "MHz\n"
             "  f_OUTB   = 4915.200000 MHz\n\n"}},
        analysis_case{"doubler with multiplier",
                      [](LMX2594* s) { s->OSC_2X = 1, s->MULT = 3; },
                      false,
                      {"   Issue:  OSC_2X and MULT are used at the same time.\n"}},
        analysis_case{"R input too fast",
                      [](LMX2594* s) { s->PLL_R_PRE = 1, s->PLL_R = 5; },
                      false,
                      {"   Issue:  PLL_R frequency of 512.000000MHz is above max of 250MHz.\n"}},
        analysis_case{
            "fractional",
            [](LMX2594* s) {
              // All four fields are needed to reach the fractional branch with a ratio of 96 +
              // 1/2. PFD_DLY_SEL keeps the 1 that the search chose for integer mode, which is why
              // the analysis asks for 2.
              s->MASH_RESET_N = 1, s->MASH_ORDER = 2, s->PLL_NUM = 1, s->PLL_DEN = 2;
            },
            false,
            {"   Warning: Non-simple-integer clock ratio 96 + 1/2.\n",
             "  Fractional mode.  Fractional mode is not fully analyzed.\n",
             "  Issue:  PFD_DLY_SEL is to 1, but for MASH and f_VCO settings it should be 2.\n"}},
        analysis_case{"numerator in integer mode",
                      [](LMX2594* s) { s->PLL_NUM = 5; },
                      true,
                      {"    Warning:  PLL_NUM is nonzero (5) in integer mode.\n",
                       "  f_VCO    = 10342.400000 MHz\n"}},
        analysis_case{"f_PD too low",
                      [](LMX2594* s) { s->PLL_R_PRE = 128, s->PLL_R = 255; },
                      false,
                      {"  Issue: f_PD too low (min 0.125000MHz).\n"}},
        analysis_case{"calibration clock setting",
                      [](LMX2594* s) { s->FCAL_HPFD_ADJ = 0; },
                      true,
                      {"  Issue: FCAL_HPFD_ADJ set incorrectly for f_PD=102.400000MHz:  Is 0, "
                       "should be 1\n"}},
        analysis_case{
            "VCO too fast for the divider",
            [](LMX2594* s) { s->PLL_N = 115, s->CHDIV = 3; },
            false,
            {"  Issue:  f_VCO is too high for channel divider divide by 8.  Max is 11.5GHz\n"}},
        analysis_case{"N too small",
                      [](LMX2594* s) { s->PLL_N = 20; },
                      false,
                      {"  Issue:  f_VCO is less than minimum value of 7.5GHz.\n",
                       "  Issue:  PLL_N of 20 is lower than minimum 28 for current MASH and f_VCO "
                       "settings.\n"}},
        analysis_case{
            "bad MASH order",
            [](LMX2594* s) { s->MASH_ORDER = 5; },
            false,
            {"    Warning:  MASH_ORDER is nonzero (5) in integer mode.\n",
             "  Issue:  Bad MASH order 5.  Should be 0-4\n",
             "  Issue:  PFD_DLY_SEL is to 1, but for MASH and f_VCO settings it should be 0.\n"}},
        analysis_case{
            "assisted calibration",
            [](LMX2594* s) { s->VCO_SEL_FORCE = 1; },
            false,
            {"  VCO calibration is not automatic (some type of assisted mode).  (PROBABLY BAD)\n"
             "  QUICK_RECAL_EN=0, VCO_SEL_FORCE=1, VCO_DACISET_FORCE=0, VCO_CAPCTRL_FORCE=0\n"
             "  No further analysis of this is available.\n"}},
        analysis_case{"quick recalibration",
                      [](LMX2594* s) { s->QUICK_RECAL_EN = 1; },
                      true,
                      {"  Calibration is quick, from last starting point, rather than from default "
                       "values.\n"}},
        analysis_case{"middle VCO band with the outer settings",
                      [](LMX2594* s) { s->PLL_N = 117; },
                      false,
                      {"  Issue:  For f_VCO between 11.9GHz and 12.1GHz, VCO_SEL must be set to 4. "
                       " It is set to 7\n",
                       "  Issue:  For f_VCO between 11.9GHz and 12.1GHz, VCO_CAPCTRL_STRT must be "
                       "set to 1.  It is set to 183\n"}},
        analysis_case{"other VCO selection",
                      [](LMX2594* s) { s->VCO_SEL = 6; },
                      true,
                      {"  Warning:  For f_VCO not between 11.9GHz and 12.1GHz, VCO_SEL recommended "
                       "is 7.  It is set to 6\n"}},
        analysis_case{"both outputs off",
                      [](LMX2594* s) { s->OUTA_PD = 1, s->OUTB_PD = 1; },
                      false,
                      {"  Output A is powered down.\n", "  Output B is powered down.\n",
                       "  Issue:  Both ouputs are powered down.\n", "  f_OUTA   = 0.000000 MHz\n"}},
        analysis_case{
            "bad divider index",
            [](LMX2594* s) { s->CHDIV = 18; },
            false,
            {"  OUTA comes from the channel divider, which is configured to a bad divider value.\n",
             "  f_OUTA is undefined.\n", "  f_OUTB is undefined.\n"}},
        analysis_case{"straight output",
                      [](LMX2594* s) { s->OUTA_MUX = 1; },
                      true,
                      {"  OUTA bypasses the channel divider, for an effective divide by 1.0.\n",
                       "  f_OUTA   = 9830.400000 MHz\n"}},
        analysis_case{"ramping",
                      [](LMX2594* s) { s->RAMP_EN = 1; },
                      false,
                      {"  Issue:  RAMP MODE is enabled.  This will alter frequencies.\n     No "
                       "analysis of RAMP Mode is available.\n"}}));

// A MULT of 2 stops the analysis early, as no frequency after the multiplier could be worked out.
TEST(lmx2594_analysis_detail, a_bad_multiplier_ends_the_analysis_without_outputs)
{
  auto s = std::make_unique<LMX2594>(nullptr);
  int one[1] = {1};
  s->set_parameters_for_frequency(1, one, false, 512e6, 4915.2e6);
  s->MULT = 2;
  double a = -7;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(s->analyze_configuration(true, &a, nullptr, 512e6));
  // The whole output is compared here, not pieces of it, to prove that nothing is printed after
  // the message.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "LMX2594 Configuration Analysis: (assuming 512.000000MHz input)\n   Bad value 2 for "
            "MULT.  No further analysis makes sense.\n");
  // The caller's value must stay untouched when the analysis gives up before the outputs, so -7 is
  // still there.
  EXPECT_EQ(a, -7);
}

TEST(lmx2594_analysis_detail, the_search_report_frames_the_analysis)
{
  auto s = std::make_unique<LMX2594>(nullptr);
  int one[1] = {1};
  testing::internal::CaptureStdout();
  // The third argument turns the report on, so this time the capture has to start before the
  // search.
  s->set_parameters_for_frequency(1, one, true, 512e6, 4915.2e6);
  std::string out = testing::internal::GetCapturedStdout();
  const std::string stars =
      "**********************************************************************************\n";
  // Only the opening banner is compared, as a prefix; the analysis after it is covered by the
  // cases above.
  EXPECT_EQ(
      out.rfind(stars + "**  Configuration for f_OSC=512.000000MHz, target f_OUT=4915.200000MHz\n" +
                    stars,
                0),
      0u);
  const std::string last = stars +
                           "**  Configuration target f_OUT=4915.200000MHz, achieved "
                           "f_OUT=4915.200000MHz  with status OK\n" +
                           stars;
  // Shorter output would make the subtraction below wrap around and substr throw, so the test
  // stops here first.
  ASSERT_GT(out.size(), last.size());
  EXPECT_EQ(out.substr(out.size() - last.size()), last);
}

}  // namespace
