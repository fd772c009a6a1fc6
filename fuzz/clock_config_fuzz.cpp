// qev_clock_config's arguments (the input's zero-separated words) and the synthesizer search they
// lead to, without the board: the check mode's answer, and the settings behind it checked against
// the LMX2594's limits. A refused argument list is fine; an accepted one must ask for rates in
// the clock range, and every rate the search reports must be one the chip really makes from the
// 512 MHz reference, close to what was asked, with every field fitting its register bits.

#include "board/lmx2594.h"
#include "fuzz/fuzz_check.h"
#include "tools/clock_config/clock_check.h"
#include "tools/clock_config/clock_request.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const double F_OSC = SYNTHESIZER_REFERENCE_HZ;

bool fits_bits(const lmx2594_field& f)
{
  int width = f.msb - f.lsb + 1;
  return width >= 16 || *f.value < (1u << width);
}

// The settings a search left for an output of hz: within the chip's limits and making hz.
void check_settings(LMX2594& s, double hz)
{
  FUZZ_CHECK(s.MULT == 1 && !s.OSC_2X && s.PLL_NUM == 0 && s.MASH_ORDER == 0);
  FUZZ_CHECK(s.PLL_R >= 1 && s.PLL_R <= 255 && s.PLL_R_PRE >= 1 && s.PLL_R_PRE <= 128);
  double f_R = F_OSC / s.PLL_R_PRE;
  FUZZ_CHECK(f_R <= 250e6);
  double f_PD = f_R / s.PLL_R;
  FUZZ_CHECK(f_PD >= 125e3 && f_PD <= 400e6);
  double f_VCO = s.PLL_N * f_PD;
  FUZZ_CHECK(f_VCO >= 7.5e9 && f_VCO <= 15e9);
  FUZZ_CHECK(s.PLL_N >= (f_VCO <= 12.5e9 ? 28u : 32u) && s.PLL_N < (1u << 19));
  FUZZ_CHECK(s.PFD_DLY_SEL == (f_VCO <= 12.5e9 ? 1 : 2));
  FUZZ_CHECK(s.CHDIV < LMX2594_CHDIV_COUNT);
  FUZZ_CHECK(s.CHDIV <= 2 || f_VCO <= 11.5e9);
  FUZZ_CHECK(!s.OUTA_PD && s.RAMP_EN == 0);
  double f_out = s.OUTA_MUX == 1 ? f_VCO : f_VCO / LMX2594_CHANNEL_DIVIDERS[s.CHDIV];
  FUZZ_CHECK(std::fabs(f_out - hz) <= 1e-9 * hz);
  s.build_register_image();
  for (const lmx2594_field& f : s.field_table)
    FUZZ_CHECK(fits_bits(f));
}

// A single synthesizer for target_hz, as the check mode and the configuring run search it;
// returns the rate it makes (0: none).
double search_one(double target_hz)
{
  auto s = std::make_unique<LMX2594>(nullptr);
  int one[1] = {1};
  double made = s->set_parameters_for_frequency(1, one, false, F_OSC, target_hz);
  if (made != 0)
  {
    check_settings(*s, made);
    // The search keeps within 1 MHz of the VCO frequency it aims at, less after a divider.
    FUZZ_CHECK(std::fabs(made - target_hz) < 1e6);
  }
  return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  std::vector<std::string> words = {"qev_clock_config"};
  std::string word;
  for (size_t i = 0; i < size; i++)
  {
    if (data[i] == 0)
    {
      words.push_back(word);
      word.clear();
    }
    else
      word.push_back((char)data[i]);
  }
  words.push_back(word);
  if (words.size() > 6)
    return 0;
  std::vector<char*> argv;
  for (std::string& w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);
  int argc = (int)words.size();

  clock_request r;
  if (!parse_clock_request(argc, argv.data(), &r))
    return 0;
  int count = argc - 1;
  bool check_word = count >= 3 && strcmp(argv[1], "-check") == 0;
  FUZZ_CHECK(r.check == check_word);
  FUZZ_CHECK(r.synchronous == (count - (check_word ? 1 : 0) == 3));
  for (double mhz : {r.adc_mhz, r.dac_mhz})
    FUZZ_CHECK(mhz >= CLOCK_MIN_MHZ && mhz <= CLOCK_MAX_MHZ);
  FUZZ_CHECK(r.adc_multiple >= 1 && r.dac_multiple >= 1);
  FUZZ_CHECK(r.synchronous || (r.adc_multiple == 1 && r.dac_multiple == 1));
  FUZZ_CHECK(r.base_mhz == r.adc_mhz / r.adc_multiple);

  double adc_mhz = -1, dac_mhz = -1;
  check_clock_request(r, &adc_mhz, &dac_mhz);
  if (!r.synchronous)
  {
    // The check mode answers what a configuring run would set for each target.
    FUZZ_CHECK(adc_mhz == search_one(r.adc_mhz * 1e6) / 1e6);
    FUZZ_CHECK(dac_mhz == search_one(r.dac_mhz * 1e6) / 1e6);
    return 0;
  }
  if (adc_mhz == 0)
  {
    FUZZ_CHECK(dac_mhz == 0);
    return 0;
  }
  // Both rates are exact multiples of one base; the configuring run then searches each
  // synthesizer on its own for its rate, and each must make it.
  double base_hz = adc_mhz * 1e6 / r.adc_multiple;
  FUZZ_CHECK(std::fabs(dac_mhz * 1e6 - r.dac_multiple * base_hz) <= 1e-6 * dac_mhz * 1e6);
  FUZZ_CHECK(std::fabs(adc_mhz - r.adc_mhz) < 1);
  for (double mhz : {adc_mhz, dac_mhz})
  {
    double made = search_one(mhz * 1e6);
    FUZZ_CHECK(std::fabs(made - mhz * 1e6) <= 1e-6 * mhz * 1e6);
  }
  return 0;
}
