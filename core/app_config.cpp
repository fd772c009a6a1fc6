/*
 * Holds the process-wide configuration state and prints one configuration record. The selected
 * copy and the rates derived from it are separate globals, so a change to current_config does not
 * show in the rates until they are recomputed.
 */
#include "core/app_config.h"

#include <cstdio>

app_config_set* the_app_config_set = nullptr;
std::string board_name;
int32_t scpi_port = DEFAULT_SCPI_PORT;
std::string scpi_listen_address;

app_config current_config;
// No configuration has number -1, so even number 0 counts as a change at the first selection.
int32_t current_config_index = -1;

// Zero at program start, and not usable until a configuration's rates have been computed.
double adc_rate_khz;
double adc_rate_mhz;
double dac_rate_khz;
double dac_rate_mhz;
double khz_per_bin;
double mhz_per_bin;
int32_t fft_size;
int32_t adc_points;
int32_t dac_points;
int32_t capture_length;
double spectral_gain_db;

void print_app_config(const app_config& c)
{
  // Arguments must keep the order of the format's lines; the casts give %ld a long however int64_t
  // is defined.
  printf(
      "\nconfig \"%s\"\n\n"
      "  description              \"%s\"\n"
      "  fpga_config_command      \"%s\"\n"
      "  clock_config_command     \"%s\"\n"
      "  adc_sampling_rate_hz     %ld\n"
      "  dac_sampling_rate_hz     %ld\n"
      "  adc_multiplier           %d\n"
      "  dac_multiplier           %d\n"
      "  dac_loopback             %d\n"
      "  adc_points_per_clock     %d\n"
      "  dac_points_per_clock     %d\n"
      "  time_capture_length      %d\n"
      "  fft_output_size          %d\n"
      "  spectral_gain_adjust_dB  %f\n"
      "  selectable_sampling_rate %d\n"
      "  restart_app              %d\n"
      "  spec_max_adc_sample_hz   %ld\n\n",
      c.name.c_str(), c.description.c_str(), c.fpga_config_command.c_str(),
      c.clock_config_command.c_str(), (long)c.adc_sampling_rate_hz, (long)c.dac_sampling_rate_hz,
      c.adc_multiplier, c.dac_multiplier, (int)c.dac_loopback, c.adc_points_per_clock,
      c.dac_points_per_clock, c.time_capture_length, c.fft_output_size, c.spectral_gain_adjust_dB,
      (int)c.selectable_sampling_rate, (int)c.restart_app, (long)c.spec_max_adc_sample_hz);
}
