/*
 * Turns the command line into a clock_request whose targets lie in the allowed range, and prints
 * the usage table. The number of values picks the form: none keeps the defaults, one serves both
 * converters, two are separate targets, three are a common frequency and two multiples. Clamping
 * comes after the multiples are applied, and the common frequency is then worked out again from
 * the ADC target.
 */
#include "tools/clock_config/clock_request.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool parse_multiple(const char* text, int* multiple)
{
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old error would refuse a
  // good number.
  errno = 0;
  long value = strtol(text, &end, 10);
  // A multiple below 1 would divide the base by zero or make negative rates.
  if (errno != 0 || end == text || value < 1 || value > 0x7FFFFFFF)
    return false;
  *multiple = (int)value;
  return true;
}

// A frequency must start with a number: "-check" in the wrong place is not 0 MHz. "nan" is refused
// too: it passes the range clamp and the search would convert it to an integer.
bool parse_frequency(const char* text, double* mhz)
{
  char* end = nullptr;
  *mhz = strtod(text, &end);
  return end != text && !std::isnan(*mhz);
}

double clamp_target(const char* converter, double target)
{
  // Infinity and negative numbers end at the limits too: 20000 becomes 15000 and -5 becomes 100.
  double used = target < CLOCK_MIN_MHZ   ? CLOCK_MIN_MHZ
                : target > CLOCK_MAX_MHZ ? CLOCK_MAX_MHZ
                                         : target;
  if (used != target)
    fprintf(stderr, "%s Frequency %.6f is out of range of %.6fMHz to %.6fMHz.  Using %.6fMHz\n",
            converter, target, CLOCK_MIN_MHZ, CLOCK_MAX_MHZ, used);
  return used;
}

}  // namespace

bool parse_clock_request(int argc, char** argv, clock_request* r)
{
  *r = clock_request{false, false, CLOCK_DEFAULT_MHZ, CLOCK_DEFAULT_MHZ, CLOCK_DEFAULT_MHZ, 1, 1};
  int count = argc - 1;
  bool check = count >= 1 && strcmp(argv[1], "-check") == 0;
  if (count == 0)
    return true;
  // Four arguments fit only as -check with three values.
  if (count == 4 && !check)
    return false;
  if (count > 4)
    return false;

  // With one or two arguments "-check" is not stepped over. It stays in a[0], where
  // parse_frequency refuses it, so "-check 4000" returns false and configures nothing.
  char** a = argv + 1 + (check && count >= 3 ? 1 : 0);
  int values = count - (check && count >= 3 ? 1 : 0);
  r->check = check && count >= 3;
  double adc = 0, dac = 0;
  if (values == 1)
  {
    if (!parse_frequency(a[0], &adc))
      return false;
    dac = adc;
  }
  else if (values == 2)
  {
    if (!parse_frequency(a[0], &adc) || !parse_frequency(a[1], &dac))
      return false;
  }
  else
  {
    r->synchronous = true;
    double base = 0;
    if (!parse_frequency(a[0], &base) || !parse_multiple(a[1], &r->adc_multiple) ||
        !parse_multiple(a[2], &r->dac_multiple))
      return false;
    adc = r->adc_multiple * base;
    dac = r->dac_multiple * base;
  }
  r->adc_mhz = clamp_target("ADC", adc);
  r->dac_mhz = clamp_target("DAC", dac);
  // A base of 5000 with ADC multiple 4 asks for 20000, is clamped to 15000 and gives a base of
  // 3750. In the independent forms the multiple is 1 and the base equals the ADC target.
  r->base_mhz = r->adc_mhz / r->adc_multiple;
  return true;
}

void print_clock_config_usage(const char* p)
{
  struct form
  {
    // Null marks a row that continues the description above it; blanks as wide as the program name
    // keep its columns aligned.
    const char* arguments;
    const char* description;
  };
  const form forms[] = {
      {"", "Configures the LMK and LMX chips for the default ADC and DAC frequency."},
      {"freq_MHz", "Configures the LMK and LMX chips for the specified ADC and DAC frequency."},
      {"ADC_freq_MHz DAC_freq_MHz",
       "Configures the LMK and LMX chips for the specified ADC and DAC frequencies."},
      {"-check ADC_freq_MHz DAC_freq_MHz",
       "Prints what the actual frequencies will be if those were specified."},
      {"common_freq_MHz ADC_multiple DAC_multiple",
       "Configures the LMK and LMX chips for ADC and DAC frequencies"},
      {nullptr, "that are the specified multiples of a common frequency."},
      {"-check common_freq_MHz ADC_multiple DAC_multiple",
       "Prints what the actual frequencies will be if those were specified."},
  };
  printf("\nUsage: ");
  bool first = true;
  for (const form& f : forms)
  {
    if (f.arguments)
      printf("%s%s %-49s %s\n", first ? "" : "       ", p, f.arguments, f.description);
    else
      printf("       %*s %-49s %s\n", (int)strlen(p), "", "", f.description);
    first = false;
  }
  printf("\n");
}
