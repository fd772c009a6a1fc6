/*
 * Makes one parsed configuration current, derives the global rate values from it and runs its
 * shell commands. select_configuration copies the record, recomputes the rates and then runs the
 * FPGA command; the clock command is a separate call that uses the rates as they stand at that
 * time.
 */
#include "core/app_config.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// Divides by the global fft_size, which must be set before. For 4096000000 Hz and 32768 bins,
// adc_rate_khz is 4096000 and khz_per_bin is 125.
static void update_rates_from(int64_t adc_hz, int64_t dac_hz)
{
  adc_rate_khz = adc_hz / 1e3;
  adc_rate_mhz = adc_rate_khz / 1000;
  dac_rate_khz = dac_hz / 1e3;
  dac_rate_mhz = dac_rate_khz / 1000;
  khz_per_bin = adc_rate_khz / fft_size;
  mhz_per_bin = khz_per_bin / 1000;
}

void update_derived_rates()
{
  // Has to come before update_rates_from, or the bin widths would use the previous size.
  fft_size = current_config.fft_output_size;
  adc_points = current_config.adc_points_per_clock;
  dac_points = current_config.dac_points_per_clock;
  capture_length = current_config.time_capture_length;
  spectral_gain_db = current_config.spectral_gain_adjust_dB;
  update_rates_from(current_config.adc_sampling_rate_hz, current_config.dac_sampling_rate_hz);
}

// The shell command's output goes to the same standard output; ours must come first.
static int run_command(const char* command)
{
  printf("Executing command '%s'\n", command);
  fflush(stdout);
  // On Linux this is a wait status and not the plain exit code: a command that exits with 1 shows
  // as 256.
  int status = system(command);
  printf("return status was %d\n", status);
  fflush(stdout);
  return status;
}

void select_configuration(int32_t n)
{
  if (n < 0 || n >= the_app_config_set->count)
    n = 0;
  if (n == current_config_index)
    return;
  current_config_index = n;
  // A copy, so later changes to current_config do not reach the parsed set.
  current_config = the_app_config_set->configs[n];
  update_derived_rates();
  printf("Setting current configuration to number %d\n", n);
  print_app_config(current_config);
  run_command(current_config.fpga_config_command.c_str());
}

void set_adc_sampling_rate(app_config& config, double hz)
{
  config.adc_sampling_rate_hz = (int64_t)hz;
  // The product is formed in floating point, so it cannot overflow an integer: 2e9 Hz with ADC
  // multiplier 2 and DAC multiplier 4 gives 4e9. adc_multiplier must not be zero.
  config.dac_sampling_rate_hz = (int64_t)(config.dac_multiplier * hz / config.adc_multiplier);
  update_rates_from(config.adc_sampling_rate_hz, config.dac_sampling_rate_hz);
}

void run_clock_config_command()
{
  if (current_config.adc_multiplier == 1 && current_config.dac_multiplier == 1)
  {
    run_command(current_config.clock_config_command.c_str());
    return;
  }
  // Only the appended numbers go through a fixed buffer (they always fit): a long command cut
  // short would run something other than what the file says.
  char numbers[400];
  // The base rate is the ADC rate before multiplication: 4096 MHz with multipliers 8 and 16
  // appends " 512.000000 8 16". adc_rate_mhz may come from set_adc_sampling_rate and then differ
  // from the rate in current_config.
  snprintf(numbers, sizeof numbers, " %f %d %d", adc_rate_mhz / current_config.adc_multiplier,
           current_config.adc_multiplier, current_config.dac_multiplier);
  run_command((current_config.clock_config_command + numbers).c_str());
}
