#include "board/lmx2594.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

const double F_VCO_MIN = 7.5e9;
const double F_VCO_MAX = 15e9;
const double F_R_MAX = 250e6;
const double F_PD_MIN_INTEGER = 125e3;
// A rate that is a multiple of a base, the base being a rate divided by that multiple, can land
// a rounding step past the VCO range edge it sits on (15 GHz = 6174 x 2.4295... MHz comes back as
// 15 GHz plus a step). So the range test before a divider's scan allows that much; the scanned
// candidates' own VCO frequencies are still held to the exact range.
const double F_VCO_ROUNDING = 1.0;

bool vco_in_reach(double f_VCO)
{
  return f_VCO >= F_VCO_MIN - F_VCO_ROUNDING && f_VCO <= F_VCO_MAX + F_VCO_ROUNDING;
}

// Minimum PLL_N and the PFD_DLY_SEL the MASH order needs at f_VCO; false for a bad order.
bool mash_requirements(int order, double f_VCO, int* min_n, int* pfd_dly_sel)
{
  switch (order)
  {
    case 0:
      *min_n = f_VCO <= 12.5e9 ? 28 : 32;
      *pfd_dly_sel = f_VCO <= 12.5e9 ? 1 : 2;
      return true;
    case 1:
      if (f_VCO <= 10e9)
        *min_n = 28, *pfd_dly_sel = 1;
      else if (f_VCO <= 12.5e9)
        *min_n = 32, *pfd_dly_sel = 2;
      else
        *min_n = 36, *pfd_dly_sel = 3;
      return true;
    case 2:
      *min_n = f_VCO <= 10e9 ? 32 : 36;
      *pfd_dly_sel = f_VCO <= 10e9 ? 2 : 3;
      return true;
    case 3:
      *min_n = f_VCO <= 10e9 ? 36 : 40;
      *pfd_dly_sel = f_VCO <= 10e9 ? 3 : 4;
      return true;
    case 4:
      *min_n = f_VCO <= 10e9 ? 44 : 48;
      *pfd_dly_sel = f_VCO <= 10e9 ? 5 : 6;
      return true;
  }
  *min_n = 0;
  *pfd_dly_sel = 0;
  return false;
}

}  // namespace

bool lmx2594_mash_requirements(int order, double f_VCO, int* min_n, int* pfd_dly_sel)
{
  return mash_requirements(order, f_VCO, min_n, pfd_dly_sel);
}

void LMX2594::set_derived_fields(double f_PD, double f_VCO)
{
  FCAL_HPFD_ADJ = f_PD <= 100e6 ? 0 : f_PD <= 150e6 ? 1 : f_PD <= 200e6 ? 2 : 3;
  FCAL_LPFD_ADJ = f_PD < 2.5e6 ? 3 : f_PD < 5e6 ? 2 : f_PD < 10e6 ? 1 : 0;
  VCO_DACISET_STRT = 300;
  bool middle_band = f_VCO > 11.9e9 && f_VCO < 12.1e9;
  VCO_SEL = middle_band ? 4 : 7;
  VCO_CAPCTRL_STRT = middle_band ? 1 : 183;
  PFD_DLY_SEL = f_VCO <= 12.5e9 ? 1 : 2;
}

bool LMX2594::configuration_is_valid(double f_OSC)
{
  if (!(MULT == 1 || (MULT >= 3 && MULT <= 7)) || (OSC_2X && MULT != 1))
    return false;
  if (PLL_R_PRE == 0 || PLL_R == 0)
    return false;
  double f_R = f_OSC * (OSC_2X ? 2 : 1) * MULT / PLL_R_PRE;
  if (f_R > F_R_MAX)
    return false;
  double f_PD = f_R / PLL_R;
  bool fractional = MASH_RESET_N != 0 && MASH_ORDER != 0 && PLL_NUM != 0;
  if (fractional ? (f_PD < 5e6 || f_PD > (MASH_ORDER == 4 ? 240e6 : 300e6))
                 : (f_PD < F_PD_MIN_INTEGER || f_PD > 400e6))
    return false;
  double f_VCO = PLL_N * f_PD + (PLL_DEN ? PLL_NUM * f_PD / PLL_DEN : 0.0);
  if ((CHDIV > 2 && f_VCO > 11.5e9) || f_VCO < F_VCO_MIN || f_VCO > F_VCO_MAX)
    return false;
  int min_n, pfd_dly_sel;
  if (!mash_requirements(MASH_ORDER, f_VCO, &min_n, &pfd_dly_sel) || PLL_N < (uint32_t)min_n ||
      PFD_DLY_SEL != pfd_dly_sel)
    return false;
  if (VCO_SEL_FORCE || VCO_DACISET_FORCE || VCO_CAPCTRL_FORCE)
    return false;
  if (f_VCO > 11.9e9 && f_VCO < 12.1e9)
  {
    if (VCO_SEL != 4 || VCO_DACISET_STRT != 300 || VCO_CAPCTRL_STRT != 1)
      return false;
  }
  else if (VCO_DACISET_STRT != 300)
    return false;
  if (OUTA_PD && OUTB_PD)
    return false;
  bool divided = (!OUTA_PD && OUTA_MUX == 0) || (!OUTB_PD && OUTB_MUX == 0);
  if (divided && CHDIV >= LMX2594_CHDIV_COUNT)
    return false;
  return RAMP_EN == 0;
}

void LMX2594::reset_fields_for_search(double target)
{
  RAMP_EN = 0, VCO_PHASE_SYNC = 0, OUT_MUTE = 1, FCAL_EN = 1, MUXOUT_LD_SEL = 0, RESET = 0,
  POWERDOWN = 0;
  CAL_CLK_DIV = 3, OUT_FORCE = 0, OSC_2X = 0, MULT = 1, CPG = 7, ACAL_CMP_DLY = 25;
  VCO_DACISET_FORCE = 0, VCO_DACISET = 0, VCO_CAPCTRL_FORCE = 0, VCO_CAPCTRL = 0, VCO_SEL_FORCE = 0,
  QUICK_RECAL_EN = 0;
  MASH_SEED_EN = 0, PLL_DEN = 1, MASH_SEED = 0, PLL_NUM = 0;
  OUTA_PWR = 12, OUTA_PD = 0, OUTB_PWR = 12, OUTB_PD = 0, OUT_ISET = 0, MASH_RESET_N = 0,
  MASH_ORDER = 0;
  INPIN_IGNORE = 1, INPIN_HYST = 0, INPIN_LVL = 0, INPIN_FMT = 0, LD_TYPE = 0, LD_DLY = 0,
  MASH_RST_COUNT = 0;
  SYSREF_DIV_PRE = 4, SYSREF_PULSE = 0, SYSREF_EN = 0, SYSREF_REPEAT = 0, SYSREF_DIV = 0;
  JESD_DAC1_CTRL = 63, JESD_DAC2_CTRL = 0, JESD_DAC3_CTRL = 0, JESD_DAC4_CTRL = 0,
  SYSREF_PULSE_CNT = 0;
  RAMP_THRESH = 0, RAMP_LIMIT_HIGH = 0, RAMP_LIMIT_LOW = 0;
  RAMP_BURST_EN = 0, RAMP_BURST_COUNT = 0, RAMP_TRIGA = 0, RAMP_TRIGB = 0, RAMP_BURST_TRIG = 0;
  RAMP0_RST = 0, RAMP0_INC = 0, RAMP0_DLY = 0, RAMP0_LEN = 0, RAMP1_NEXT = 0, RAMP1_NEXT_TRIG = 0;
  RAMP_DLY_CNT = 0, RAMP_MANUAL = 0, RAMP_TRIG_CAL = 0, RAMP_SCALE_COUNT = 0;
  rb_LD_VTUNE = 0, rb_VCO_SEL = 0, rb_VCO_CAPCTRL = 0, rb_VCO_DACISET = 0;
  CHDIV = 0;
  OUTA_MUX = OUTB_MUX = target > F_VCO_MIN ? 1 : 0;
}

namespace {

struct search_best
{
  bool found = false;
  double error = 1e6;
  uint32_t n = 0;
  uint16_t pll_r = 0, pll_r_pre = 0, chdiv = 0;
};

}  // namespace

// Whether the next chip could make exactly numerator / denominator times f_OSC at target. It
// makes f_OSC * N / (R_PRE * R), divided when target is below the VCO range, so the reduced
// denominator must divide R_PRE * R times a divider that puts target in the VCO range (with none,
// the search finds nothing). R_PRE * R is at most f_OSC / 125 kHz, and only R_PRE (at most 128)
// takes primes above 11. False means no setting the nested search could find is exactly harmonic.
static bool harmonic_partner_possible(unsigned __int128 numerator, unsigned __int128 denominator,
                                      double target, double f_OSC)
{
  unsigned __int128 a = numerator, b = denominator;
  while (b != 0)
  {
    unsigned __int128 t = a % b;
    a = b;
    b = t;
  }
  unsigned __int128 q = denominator / a;
  const int64_t r_limit = (int64_t)std::floor(f_OSC / F_PD_MIN_INTEGER) + 1;
  for (int i = -1; i < LMX2594_CHDIV_COUNT; i++)
  {
    uint64_t divider = i < 0 ? 1 : (uint64_t)LMX2594_CHANNEL_DIVIDERS[i];
    if ((i < 0) != (target > F_VCO_MIN) || !vco_in_reach(divider * target))
      continue;
    unsigned __int128 g = q, d = divider;
    while (d != 0)
    {
      unsigned __int128 t = g % d;
      g = d;
      d = t;
    }
    unsigned __int128 r = q / g;
    if (r > (unsigned __int128)r_limit)
      continue;
    uint64_t rough = (uint64_t)r;
    for (int p : {2, 3, 5, 7, 11})
      while (rough % p == 0)
        rough /= p;
    if (rough <= 128)
      return true;
  }
  return false;
}

// One candidate N of the search at the current CHDIV: the reference dividers that give it, the
// derived settings and their limits, and with several chips the exact harmonic check against the
// others; records it in *best when it wins.
static bool consider_candidate(LMX2594* s, int count, const int multiples[], bool print,
                               double f_OSC, int64_t n, double f_VCO, search_best* best)
{
  int64_t r_total = (int64_t)std::floor(f_OSC / (f_VCO / n) + 0.5);
  if (r_total < 1)
    return false;
  double error = std::fabs((n * f_OSC) / r_total - f_VCO);
  if (!(error < best->error))
    return false;

  int64_t pll_r = 1, pll_r_pre = r_total;
  static const int primes[5] = {2, 3, 5, 7, 11};
  for (int p : primes)
    while (pll_r_pre % p == 0 && (f_OSC / pll_r_pre) * p < 250e6 && pll_r * p <= 255)
    {
      pll_r *= p;
      pll_r_pre /= p;
    }
  if (!(f_OSC / pll_r_pre < 250e6 && pll_r <= 255 && pll_r_pre <= 128 &&
        pll_r * pll_r_pre == r_total))
    return false;

  s->PLL_N = (uint32_t)n;
  s->PLL_R = (uint16_t)pll_r;
  s->PLL_R_PRE = (uint16_t)pll_r_pre;
  double f_PD = f_OSC / s->PLL_R_PRE / s->PLL_R;
  double f_VCO_actual = s->PLL_N * f_PD + s->PLL_NUM * f_PD / s->PLL_DEN;
  s->set_derived_fields(f_PD, f_VCO_actual);
  s->SEG1_EN = s->CHDIV != 0;
  if (!s->configuration_is_valid(f_OSC))
    return false;

  if (count >= 2)
  {
    int divider = LMX2594_CHANNEL_DIVIDERS[s->CHDIV];
    double f_out = s->OUTA_MUX == 1 ? f_VCO_actual : f_VCO_actual / divider;
    double base = f_out / multiples[0];
    if (print)
      printf(
          "Found a base frequency target %.6fMHz that gives out %.6fMHz.  Checking it works with "
          "all LMX2594's.\n",
          base / 1e6, f_out / 1e6);
    int64_t numerator = (int64_t)s->MULT * (s->OSC_2X ? 2 : 1) * s->PLL_N;
    if (s->PLL_NUM != 0)
      numerator = 0;
    int64_t denominator = (int64_t)s->PLL_R_PRE * s->PLL_R;
    if (!s->OUTA_PD && s->OUTA_MUX == 0)
      denominator *= divider;
    // A base the next chip cannot make exactly fails the harmonic check below whatever the
    // nested search finds (a base within 1 Hz of zero passes when nothing is found, so it is
    // searched). Printing reports every nested search, so only a quiet search skips.
    if (!print && numerator != 0 && base > 1.0 && multiples[0] > 0 && multiples[1] > 0 &&
        !harmonic_partner_possible((unsigned __int128)numerator * multiples[1],
                                   (unsigned __int128)denominator * multiples[0],
                                   multiples[1] * base, f_OSC))
      return false;
    auto other = std::make_unique<LMX2594>(nullptr);
    double achieved =
        other->set_parameters_for_frequency(count - 1, multiples + 1, print, f_OSC, base);
    if (std::fabs(base - achieved) > 1.0)
      return false;
    // 128 bits, so large multiples cannot overflow the comparison.
    if ((__int128)numerator * other->ratio_denominator * multiples[1] !=
        (__int128)other->ratio_numerator * denominator * multiples[0])
    {
      if (print)
        printf("Not exactly harmonic.  Rejecting solution.\n");
      return false;
    }
  }
  best->found = true;
  best->error = error;
  best->n = s->PLL_N;
  best->pll_r = s->PLL_R;
  best->pll_r_pre = s->PLL_R_PRE;
  best->chdiv = s->CHDIV;
  return true;
}

double LMX2594::set_parameters_for_frequency(int count, const int multiples[], bool print,
                                             double f_OSC, double f)
{
  double target = multiples[0] * f;
  reset_fields_for_search(target);

  // Only an N next to R_total * f_VCO / f_OSC can come within f_OSC / R_total of f_VCO, and an
  // R_total above f_OSC / 125 kHz leaves f_PD too low. So when the best of those N is closer than
  // half that step, no other N could have won: the quick pass finds what the full scan finds. The
  // full scan runs when printing (its report names every candidate it tries) and when the quick
  // pass cannot tell.
  const int64_t r_limit = (int64_t)std::floor(f_OSC / F_PD_MIN_INTEGER);
  search_best best;
  bool decided = false;
  // Straight from the VCO every divider index offers the same candidates, and index 0 wins ties
  // while later indices only add limits: only index 0 can win.
  const int indices = target > F_VCO_MIN ? 1 : LMX2594_CHDIV_COUNT;
  if (!print && r_limit >= 1)
  {
    for (CHDIV = 0; CHDIV < indices && best.error != 0; CHDIV++)
    {
      double f_VCO = target > F_VCO_MIN ? target : LMX2594_CHANNEL_DIVIDERS[CHDIV] * target;
      if (!vco_in_reach(f_VCO))
        continue;
      int64_t n_first =
          std::max((int64_t)std::floor(f_VCO / 400e6 - 1), (int64_t)(f_VCO <= 12.5e9 ? 28 : 32));
      int64_t n_last = (int64_t)std::floor(f_VCO / 125e3 + 1);
      int64_t last_n = n_first - 1;
      for (int64_t r = 1; r <= r_limit && best.error != 0; r++)
      {
        int64_t center = (int64_t)std::floor(r * f_VCO / f_OSC);
        for (int64_t n = std::max(center, last_n + 1);
             n <= center + 1 && n <= n_last && best.error != 0; n++)
        {
          consider_candidate(this, count, multiples, print, f_OSC, n, f_VCO, &best);
          last_n = n;
        }
      }
    }
    decided = best.found && best.error < 0.5 * f_OSC / r_limit;
  }
  if (!decided)
  {
    best = search_best();
    for (CHDIV = 0; CHDIV < indices && best.error != 0; CHDIV++)
    {
      double f_VCO = target > F_VCO_MIN ? target : LMX2594_CHANNEL_DIVIDERS[CHDIV] * target;
      if (!vco_in_reach(f_VCO))
        continue;
      int64_t n_first =
          std::max((int64_t)std::floor(f_VCO / 400e6 - 1), (int64_t)(f_VCO <= 12.5e9 ? 28 : 32));
      int64_t n_last = (int64_t)std::floor(f_VCO / 125e3 + 1);
      for (int64_t n = n_first; n <= n_last && best.error != 0; n++)
        consider_candidate(this, count, multiples, print, f_OSC, n, f_VCO, &best);
    }
  }

  if (!best.found)
  {
    CHDIV = LMX2594_CHDIV_COUNT;
    if (print)
      printf(
          "In LMX2594::set_parameters_for_frequency(): Failed to find an acceptable configuration "
          "for\nf_OSC = %.6fMHz, f_OUT = %.6fMHz\n",
          f_OSC / 1e6, target / 1e6);
    return 0;
  }

  PLL_N = best.n;
  PLL_R = best.pll_r;
  PLL_R_PRE = best.pll_r_pre;
  CHDIV = best.chdiv;
  double f_PD = f_OSC / PLL_R_PRE / PLL_R;
  set_derived_fields(f_PD, PLL_N * f_PD + PLL_NUM * f_PD / PLL_DEN);
  SEG1_EN = CHDIV != 0;

  const char* stars =
      "**********************************************************************************\n";
  if (print)
    printf("%s**  Configuration for f_OSC=%.6fMHz, target f_OUT=%.6fMHz\n%s", stars, f_OSC / 1e6,
           target / 1e6, stars);
  double f_outa = 0;
  bool ok = analyze_configuration(print, &f_outa, nullptr, f_OSC);
  if (print)
    printf("%s**  Configuration target f_OUT=%.6fMHz, achieved f_OUT=%.6fMHz  with status %s\n%s",
           stars, target / 1e6, f_outa / 1e6, ok ? "OK" : "BAD", stars);
  return f_outa / multiples[0];
}
