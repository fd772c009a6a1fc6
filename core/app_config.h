#pragma once

#include <cstdint>
#include <string>

// One sampling configuration of the configuration file. The field names are the file's keywords.
class app_config
{
 public:
  std::string name;
  std::string description;
  std::string fpga_config_command;
  std::string clock_config_command;
  int64_t adc_sampling_rate_hz = 1000000;
  int64_t dac_sampling_rate_hz = 1000000;
  int32_t adc_multiplier = 1;
  int32_t dac_multiplier = 1;
  bool dac_loopback = true;
  int32_t adc_points_per_clock = 8;
  int32_t dac_points_per_clock = 8;
  int32_t time_capture_length = 8192;
  int32_t fft_output_size = 32768;
  double spectral_gain_adjust_dB = 0.0;
  bool selectable_sampling_rate = false;
  bool restart_app = true;
  int64_t spec_max_adc_sample_hz = 4096000000;
  // Frames a second a browser is sent at most (0: no limit, the acknowledgements alone pace
  // them). Not in the printed dump, which keeps its fields.
  int32_t web_frame_rate = 60;
  // The self-test's loopback: the DAC -> ADC paths that are cabled ("DAC B -> ADC A, ...",
  // "none"; empty: the board's usual loopback), the loss from the DAC's full scale to the ADC and
  // how far a tone's level may lie from it.
  std::string selftest_paths;
  double selftest_loss_dB = 10.0;
  double selftest_tolerance_dB = 3.0;
};

// The parsed file: up to ten configurations.
class app_config_set
{
 public:
  static constexpr int MAX_CONFIGS = 10;
  app_config configs[MAX_CONFIGS];
  int32_t count = 0;
};

constexpr const char* DEFAULT_CONFIG_FILE = "/opt/Qev/QevApp/qevapp.config";

// The parsed file, published once start-up has read it.
extern app_config_set* the_app_config_set;
// Set by the file's board statement.
extern std::string board_name;

// The SCPI server: its TCP port (0: no server) and the address it listens on ("" every
// address), from the file's scpi_port and scpi_listen_address statements after board.
constexpr int32_t DEFAULT_SCPI_PORT = 5025;
extern int32_t scpi_port;
extern std::string scpi_listen_address;

// A copy of the selected configuration and its number (-1 before the first selection).
extern app_config current_config;
extern int32_t current_config_index;

// Rate values derived from the current configuration.
extern double adc_rate_khz;
extern double adc_rate_mhz;
extern double dac_rate_khz;
extern double dac_rate_mhz;
extern double khz_per_bin;
extern double mhz_per_bin;
extern int32_t fft_size;
extern int32_t adc_points;
extern int32_t dac_points;
extern int32_t capture_length;
extern double spectral_gain_db;

void print_app_config(const app_config& config);

// Reads the file into set (all ten records reset to defaults first). A file that cannot be
// opened ends the program with status 20, a syntax error with the parse-error report and 10.
void parse_config_file(app_config_set& set, const char* path);

// Makes configuration n of the_app_config_set current (out of range: 0), prints it and runs its
// FPGA command; selecting the current one again does nothing.
void select_configuration(int32_t n);

// Recomputes every derived rate value from current_config.
void update_derived_rates();

// Sets the ADC rate of config (and its DAC rate by the multipliers) and recomputes the derived
// rates from it; current_config stays as it is.
void set_adc_sampling_rate(app_config& config, double hz);

// Runs the current configuration's clock command, with base rate and multipliers appended when
// the multipliers are not both 1.
void run_clock_config_command();
