#pragma once

// The fabric simulator's design and analog bench, as `qev_board fabric` options set them.
// ADC numbers are software numbers (the labels the program shows).

constexpr int FABRIC_MAX_ADCS = 8;
constexpr int FABRIC_MAX_TONES = 16;
constexpr int FABRIC_MAX_HARMONICS = 32;

enum class fabric_board
{
  rfsoc4x2,  // 4 ADCs, 2 DACs, converter generation 3
  zcu111,    // 8 ADCs, 8 DACs, converter generation 2
};

struct fabric_tone
{
  int adc;
  double mhz;
  double dbfs;  // relative to a full-scale sine
};

struct fabric_harmonic
{
  int adc;
  int order;   // 2 for the second harmonic, ...
  double dbc;  // level below the signal that makes it
};

struct fabric_bench
{
  fabric_board board = fabric_board::rfsoc4x2;
  double adc_rate_mhz = 4915.2;
  double dac_rate_mhz = 4915.2;
  double noise_dbfs_per_hz[FABRIC_MAX_ADCS];  // white noise density of each ADC
  fabric_tone tones[FABRIC_MAX_TONES];
  int tone_count = 0;
  bool cabled[FABRIC_MAX_ADCS];  // the looped-back DAC reaches this ADC
  double cable_ns[FABRIC_MAX_ADCS];
  double loopback_loss_db = 10.0;  // the looped-back DAC arrives this much below its full scale
  fabric_harmonic harmonics[FABRIC_MAX_HARMONICS];
  int harmonic_count = 0;
  // What the design was built for; the configuration's numbers must match them.
  int fft_size = 32768;      // F: bins per spectrum, from a 2F-point transform
  int points_per_clock = 8;  // ADC and DAC samples per fabric clock
  // The FFT engine's speed: false computes each run's spectra when it starts (milliseconds); true
  // stands in for the hardware's speed, serving every start at once from spectra computed ahead
  // for each input and refreshed in the background.
  bool fast_fft = false;

  fabric_bench();  // the defaults below
};

// Defaults of the bench, documented in the README.
constexpr double FABRIC_DEFAULT_NOISE = -150.0;
constexpr double FABRIC_DEFAULT_CABLE_A_NS = 2.0;   // to ADC 0 ("ADC A")
constexpr double FABRIC_DEFAULT_CABLE_B_NS = 50.0;  // to ADC 1 ("ADC B")
constexpr fabric_tone FABRIC_DEFAULT_TONES[] = {{2, 1200.0, -10.0}, {2, 3600.0, -30.0}};

// Converters of the board.
int fabric_adc_count(fabric_board board);
int fabric_dac_count(fabric_board board);
// Hardware number of an ADC software number (3 - n on the RFSoC4x2).
int fabric_adc_hw(fabric_board board, int sw);
int fabric_adc_sw(fabric_board board, int hw);
// The DAC entry whose output is looped back (software DAC 1).
int fabric_loopback_dac(fabric_board board);

// Parses the options after "fabric". On a bad option writes a one-line reason into error and
// returns false.
bool parse_fabric_options(int argc, char** argv, fabric_bench* bench, char* error, int size);

// The options as a usage text.
extern const char* const FABRIC_OPTIONS_USAGE;
