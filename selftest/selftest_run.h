#pragma once

#include "data/fft_engine.h"
#include "selftest/selftest_paths.h"
#include "selftest/selftest_report.h"

#include <cstdint>
#include <vector>

// The self-test as steps the caller advances: `QevApp -selftest` in a loop, the running program
// once per main-loop pass, with the graphs stopped, so the main loop is never held for long. The
// checks, in order: the design identity against the software; the clock chips' locks (through
// `qev_clock_config -locks`) and the rates they were set to against the configuration's; every
// clock of the design's clock measurement; every present converter tile in its running state; the
// FFT engine completing a run; then for each cabled DAC -> ADC path of the configuration a 0 dBFS
// tone at three frequencies across the zone, found by the FFT engine on the ADC at the frequency
// it should arrive at within a bin and at the configuration's loss within its tolerance; and last
// every generator silent again, read back. A step does at most one of: a register look, one engine
// run's start or its status poll and read-out, the clock program's look at the chips (a few
// milliseconds; longer only while the front panel holds the pins). The run waits 1.1 s for the
// clock measurement without holding anyone up.
//
// The converters must be up (the_rfdc_control) for the checks after the clocks. The generators of
// every DAC are silenced before each tone and when the run ends however it ends (its end, a
// cancel, its destruction).
// Where a tone set to f_mhz (first zone) on a DAC in that Nyquist zone shows on an ADC: in the
// second zone the DAC puts out its image at the DAC rate - f; the ADC's sampling folds what it
// gets into 0 ... half its rate.
double selftest_arrival_mhz(double f_mhz, int dac_zone, double adc_mhz, double dac_mhz);

class selftest_run
{
 public:
  selftest_report report;

  selftest_run();  // stamps the start time
  ~selftest_run();

  // One step; false once the run has finished.
  bool step();
  // Ends the run now: the generators silent, the checks not yet run left out.
  void cancel();

  // For tests: the frequencies tried on each path, in MHz as set (first zone).
  static constexpr int TONES = 3;
  double tone_mhz(int k) const;

 private:
  enum stage_code
  {
    IDENTITY,
    CLOCK_CHIPS,
    CLOCK_START,
    CLOCK_READ,
    TILES,
    ENGINE_START,
    ENGINE_READ,
    TONE_SET,
    TONE_START,
    TONE_READ,
    GENERATORS_OFF,
    DONE,
  };
  stage_code stage = IDENTITY;
  int64_t waited_from = 0;  // monotonic us
  volatile uint32_t* clock_regs = nullptr;
  volatile uint32_t* engine = nullptr;
  volatile uint32_t* select_a = nullptr;
  volatile uint32_t* select_b = nullptr;
  volatile uint32_t* noise = nullptr;
  volatile uint32_t* generators[8] = {};
  int generator_count = 0;
  bool generators_touched = false;
  fft_result_layout layout{};
  std::vector<double> power;
  selftest_path_list paths;
  int path_index = 0;
  int tone_index = 0;

  void check_identity();
  void check_clock_chips();
  void check_clock_rates();
  void read_clocks();
  void check_tiles();
  bool start_engine(int code_a, int code_b);
  // Complete: reads channel A's power into `power` and returns 1; 0 while waiting; -1 timed out.
  int poll_engine();
  void read_paths();
  void set_tone();
  void judge_tone();
  void silence_generators();
  void check_generators_silent();
  void finish();
};
