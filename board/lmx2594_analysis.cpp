/*
 * Works out the frequencies that the current LMX2594 fields would give and checks them against the
 * chip's limits. One pass follows the signal from the input path through phase detector and VCO to
 * the two outputs, collecting failures in ok so that one run reports as many problems as it can.
 * It reads the field members, not the register image or the chip. Text goes through a report
 * object that can be silent, so the result is the same with or without printing.
 */
#include "board/lmx2594.h"

#include <cstdarg>
#include <cstdio>

namespace {

class report
{
 public:
  bool on;
  // In the attribute the implicit this counts as argument 1, so the format is 2 and its values
  // start at 3.
  void operator()(const char* format, ...) __attribute__((format(printf, 2, 3)))
  {
    if (!on)
      return;
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
  }
};

}  // namespace

bool LMX2594::analyze_configuration(bool print, double* f_outa, double* f_outb, double f_OSC)
{
  report say{print};
  bool ok = true;
  // This ratio of 1/1 is what remains after the early return for a bad MULT, which also leaves
  // *f_outa and *f_outb unwritten.
  ratio_numerator = 1;
  ratio_denominator = 1;
  say("LMX2594 Configuration Analysis: (assuming %.6fMHz input)\n", f_OSC / 1e6);

  int m;
  // 0, 2 and values above 7 are refused. Every later frequency depends on this factor, so the
  // analysis stops there.
  if (MULT == 1 || (MULT >= 3 && MULT <= 7))
    m = MULT;
  else
  {
    say("   Bad value %d for MULT.  No further analysis makes sense.\n", MULT);
    return false;
  }
  int d = OSC_2X ? 2 : 1;
  if (OSC_2X && MULT != 1)
  {
    say("   Issue:  OSC_2X and MULT are used at the same time.\n");
    ok = false;
  }

  // Kept in integers so that the ratio is exact, though not reduced. With OSC_2X, MULT 1, both R
  // dividers 1, PLL_N 40 and an output A divider of 2 it ends as 80/2; a 122.88 MHz input then
  // gives a 9830.4 MHz VCO and 4915.2 MHz at output A.
  int64_t numerator = (int64_t)m * d * PLL_N;
  int64_t denominator = (int64_t)PLL_R_PRE * PLL_R;
  // A zero R divider makes these floating-point divisions infinite for a positive f_OSC, and the
  // upper limits below then reject the configuration.
  double f_R = f_OSC * d * m / PLL_R_PRE;
  double f_PD = f_R / PLL_R;
  double f_VCO = PLL_N * f_PD + (PLL_DEN ? PLL_NUM * f_PD / PLL_DEN : 0.0);
  if (PLL_NUM != 0)
  {
    say("   Warning: Non-simple-integer clock ratio %ld + %ld/%ld.\n", (long)PLL_N, (long)PLL_NUM,
        (long)PLL_DEN);
    // Zero marks that no plain integer ratio exists. This alone does not fail the analysis.
    numerator = 0;
  }
  if (f_R > 250e6)
  {
    say("   Issue:  PLL_R frequency of %.6fMHz is above max of 250MHz.\n", f_R / 1e6);
    ok = false;
  }
  say("\n");

  bool fractional = MASH_RESET_N != 0 && MASH_ORDER != 0 && PLL_NUM != 0;
  if (fractional)
    say("  Fractional mode.  Fractional mode is not fully analyzed.\n");
  else
  {
    say("  Integer mode.\n");
    if (PLL_NUM)
      say("    Warning:  PLL_NUM is nonzero (%ld) in integer mode.\n", (long)PLL_NUM);
    if (MASH_ORDER)
      say("    Warning:  MASH_ORDER is nonzero (%ld) in integer mode.\n", (long)MASH_ORDER);
    if (MASH_RESET_N)
      say("    Warning:  MASH_RESET_N is nonzero (%ld) in integer mode.\n", (long)MASH_RESET_N);
  }

  say("  f_OSC    = %.6f MHz\n", f_OSC / 1e6);
  say("  f_PD     = %.6f MHz", f_PD / 1e6);
  // Integer mode allows 0.125 to 400 MHz; fractional mode allows 5 to 300 MHz, or up to 240 MHz
  // with MASH_ORDER 4.
  double f_PD_min = fractional ? 5e6 : 125e3;
  double f_PD_max = fractional ? (MASH_ORDER == 4 ? 240e6 : 300e6) : 400e6;
  if (f_PD < f_PD_min)
  {
    say("  Issue: f_PD too low (min %.6fMHz).\n", f_PD_min / 1e6);
    ok = false;
  }
  else if (f_PD > f_PD_max)
  {
    say("  Issue: f_PD too high (max %.6fMHz).\n", f_PD_max / 1e6);
    ok = false;
  }
  else
    say("\n");

  // The expected adjustments follow from f_PD alone: 245.76 MHz wants 3 and 0, while 4 MHz wants 0
  // and 2. A mismatch is printed and leaves ok as it is.
  int hpfd = f_PD <= 100e6 ? 0 : f_PD <= 150e6 ? 1 : f_PD <= 200e6 ? 2 : 3;
  int lpfd = f_PD < 2.5e6 ? 3 : f_PD < 5e6 ? 2 : f_PD < 10e6 ? 1 : 0;
  if (FCAL_HPFD_ADJ != hpfd)
    say("  Issue: FCAL_HPFD_ADJ set incorrectly for f_PD=%.6fMHz:  Is %d, should be %d\n",
        f_PD / 1e6, FCAL_HPFD_ADJ, hpfd);
  if (FCAL_LPFD_ADJ != lpfd)
    say("  Issue: FCAL_LPFD_ADJ set incorrectly for f_PD=%.6fMHz:  Is %d, should be %d\n",
        f_PD / 1e6, FCAL_LPFD_ADJ, lpfd);
  say("  f_VCO    = %.6f MHz\n", f_VCO / 1e6);

  // CHDIV above 2 means dividing by 8 or more, which lowers the VCO limit to 11.5 GHz even if
  // neither output uses the divider. At 12 GHz, CHDIV 3 fails here and CHDIV 2 does not.
  if (CHDIV > 2 && f_VCO > 11.5e9)
  {
    say("  Issue:  f_VCO is too high for channel divider divide by %d.  Max is 11.5GHz\n",
        CHDIV < LMX2594_CHDIV_COUNT ? LMX2594_CHANNEL_DIVIDERS[CHDIV] : 0);
    ok = false;
  }
  else if (f_VCO > 15e9)
  {
    say("  Issue:  f_VCO exceeds maximum value of 15.0GHz.\n");
    ok = false;
  }
  else if (f_VCO < 7.5e9)
  {
    say("  Issue:  f_VCO is less than minimum value of 7.5GHz.\n");
    ok = false;
  }

  int min_n, pfd_dly_sel;
  // The requirements follow MASH_ORDER as set, even when a zero PLL_NUM makes the mode an integer
  // one.
  if (!lmx2594_mash_requirements(MASH_ORDER, f_VCO, &min_n, &pfd_dly_sel))
  {
    say("  Issue:  Bad MASH order %d.  Should be 0-4\n", MASH_ORDER);
    ok = false;
  }
  if (PLL_N < (uint32_t)min_n)
  {
    say("  Issue:  PLL_N of %d is lower than minimum %d for current MASH and f_VCO settings.\n",
        (int)PLL_N, min_n);
    ok = false;
  }
  if (PFD_DLY_SEL != pfd_dly_sel)
  {
    say("  Issue:  PFD_DLY_SEL is to %d, but for MASH and f_VCO settings it should be %d.\n",
        PFD_DLY_SEL, pfd_dly_sel);
    ok = false;
  }

  if (VCO_SEL_FORCE || VCO_DACISET_FORCE || VCO_CAPCTRL_FORCE)
  {
    say("  VCO calibration is not automatic (some type of assisted mode).  (PROBABLY BAD)\n");
    say("  QUICK_RECAL_EN=%d, VCO_SEL_FORCE=%d, VCO_DACISET_FORCE=%d, VCO_CAPCTRL_FORCE=%d\n",
        QUICK_RECAL_EN, VCO_SEL_FORCE, VCO_DACISET_FORCE, VCO_CAPCTRL_FORCE);
    say("  No further analysis of this is available.\n");
    ok = false;
  }
  else
  {
    say("  VCO calibration is automatic (no assist).  (GOOD)\n");
    if (QUICK_RECAL_EN)
      say("  Calibration is quick, from last starting point, rather than from default values.\n");
    // Both ends are exclusive, so exactly 11.9 GHz takes the other branch. Inside the band all
    // three start values are mandatory; outside it only VCO_DACISET_STRT affects the result and
    // the other two just warn.
    if (f_VCO > 11.9e9 && f_VCO < 12.1e9)
    {
      if (VCO_SEL != 4)
      {
        say("  Issue:  For f_VCO between 11.9GHz and 12.1GHz, VCO_SEL must be set to 4.  It is set "
            "to %d\n",
            VCO_SEL);
        ok = false;
      }
      if (VCO_DACISET_STRT != 300)
      {
        say("  Issue:  For f_VCO between 11.9GHz and 12.1GHz, VCO_DACISET_STRT must be set to 300. "
            " It is set to %d\n",
            VCO_DACISET_STRT);
        ok = false;
      }
      if (VCO_CAPCTRL_STRT != 1)
      {
        say("  Issue:  For f_VCO between 11.9GHz and 12.1GHz, VCO_CAPCTRL_STRT must be set to 1.  "
            "It is set to %d\n",
            VCO_CAPCTRL_STRT);
        ok = false;
      }
    }
    else
    {
      if (VCO_SEL != 7)
        say("  Warning:  For f_VCO not between 11.9GHz and 12.1GHz, VCO_SEL recommended is 7.  It "
            "is set to %d\n",
            VCO_SEL);
      if (VCO_DACISET_STRT != 300)
      {
        say("  Issue:  For f_VCO not between 11.9GHz and 12.1GHz, VCO_DACISET_STRT recommended is "
            "300.  It is set to %d\n",
            VCO_DACISET_STRT);
        ok = false;
      }
      if (VCO_CAPCTRL_STRT != 183)
        say("  Warning:  For f_VCO not between 11.9GHz and 12.1GHz, VCO_CAPCTRL_STRT recommended "
            "is 183.  It is set to %d\n",
            VCO_CAPCTRL_STRT);
    }
  }

  // CHDIV has five bits and can hold 18 to 31, for which the table has no entry.
  bool chdiv_valid = CHDIV < LMX2594_CHDIV_COUNT;
  int divider = chdiv_valid ? LMX2594_CHANNEL_DIVIDERS[CHDIV] : 0;
  // Zero remains for an output that is powered down or whose mux is neither 0 nor 1. A negative
  // value marks an undefined frequency and is also what the caller receives.
  double a = 0, b = 0;
  if (OUTA_PD)
    say("  Output A is powered down.\n");
  else
  {
    say("  Output A is powered up.\n");
    if (OUTA_MUX == 1)
    {
      say("  OUTA bypasses the channel divider, for an effective divide by 1.0.\n");
      a = f_VCO;
    }
    else if (OUTA_MUX == 0)
    {
      if (!chdiv_valid)
      {
        // An undefined output frequency cannot be an acceptable configuration.
        say("  OUTA comes from the channel divider, which is configured to a bad divider value.\n");
        a = -1e6;
        ok = false;
      }
      else
      {
        say("  OUTA comes from the channel divider, dividing f_VCO by %d\n", divider);
        a = f_VCO / divider;
        // The stored ratio describes output A, so the output B branch leaves the denominator
        // alone.
        denominator *= divider;
      }
    }
  }
  if (OUTB_PD)
    say("  Output B is powered down.\n");
  else
  {
    say("  Output B is powered up.\n");
    if (OUTB_MUX == 1)
    {
      say("  OUTB bypasses the channel divider, for an effective divide by 1.0.\n");
      b = f_VCO;
    }
    else if (OUTB_MUX == 0)
    {
      if (!chdiv_valid)
      {
        say("  OUTB comes from the channel divider, which is configured to a bad divider value.\n");
        b = -1e6;
        ok = false;
      }
      else
      {
        say("  OUTB comes from the channel divider, dividing f_VCO by %d\n", divider);
        b = f_VCO / divider;
      }
    }
  }
  if (OUTA_PD && OUTB_PD)
  {
    say("  Issue:  Both ouputs are powered down.\n");
    ok = false;
  }

  if (a < 0)
    say("  f_OUTA is undefined.\n");
  else
    say("  f_OUTA   = %.6f MHz\n", a / 1e6);
  if (b < 0)
    say("  f_OUTB is undefined.\n");
  else
    say("  f_OUTB   = %.6f MHz\n", b / 1e6);
  if (RAMP_EN)
  {
    say("  Issue:  RAMP MODE is enabled.  This will alter frequencies.\n     No analysis of RAMP "
        "Mode is available.\n");
    ok = false;
  }

  ratio_numerator = numerator;
  ratio_denominator = denominator;
  // Either pointer may be null when the caller does not need that output.
  if (f_outa)
    *f_outa = a;
  if (f_outb)
    *f_outb = b;
  say("\n");
  return ok;
}
