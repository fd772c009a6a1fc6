#pragma once

// What qev_clock_config was asked to do, from its command line.
struct clock_request
{
  bool check;
  bool synchronous;
  double adc_mhz;  // targets after clamping
  double dac_mhz;
  double base_mhz;   // synchronous: the common frequency (the ADC side's after clamping)
  int adc_multiple;  // 1 in the independent forms
  int dac_multiple;
};

constexpr double CLOCK_MIN_MHZ = 100.0;
constexpr double CLOCK_MAX_MHZ = 15000.0;
constexpr double CLOCK_DEFAULT_MHZ = 4000.0;
constexpr double SYNTHESIZER_REFERENCE_HZ = 512e6;

// Parses the command line; false when it fits none of the forms (the caller prints the usage).
// Targets out of range are clamped with a message on standard error.
bool parse_clock_request(int argc, char** argv, clock_request* request);

void print_clock_config_usage(const char* program);
