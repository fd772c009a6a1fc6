/*
 * Runs the hardware self-test as a state machine: step() does the work of the current stage, picks
 * the next one and returns to the caller while a measurement or an engine run is still going. The
 * waiting stages share one timestamp, waited_from, set by whatever began the wait. Findings go
 * into report; a failed clock or tile check only adds a line, while a design mismatch ends the run
 * at once. Register blocks are mapped when first needed and kept until finish() releases them,
 * which the last stage, a mismatch and cancel() all reach.
 */
#include "selftest/selftest_run.h"

#include "board/freqs_file.h"
#include "core/app_config.h"
#include "core/app_state.h"
#include "core/check_clocks.h"
#include "core/converter_inventory.h"
#include "core/converter_numbering.h"
#include "core/design_identity.h"
#include "core/fpga_addresses.h"
#include "core/generator_words.h"
#include "core/hwalloc.h"
#include "core/rfdc_control.h"
#include "data/freq2_data.h"
#include "data/spectrum_metrics.h"
#include "util/time_of_day.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/wait.h>

namespace {

constexpr int64_t CLOCK_MEASUREMENT_US = 1100000;  // the block counts for 1 s
constexpr int64_t ENGINE_TIMEOUT_US = 2000000;
constexpr int64_t TONE_SETTLE_US = 2000;  // the DAC's new words through to the ADC
// Fractions of half the lower converter rate, kept off both 0 and 1 so that no tone falls on a
// zone edge.
constexpr double TONE_FRACTIONS[selftest_run::TONES] = {0.15, 0.45, 0.75};
constexpr double RATE_TOLERANCE_MHZ = 0.01;  // as the clock measurement's 10 kHz
constexpr uint32_t CLOCK_ID_WORD = 0;
constexpr uint32_t CLOCK_START_WORD = 1;
constexpr uint32_t CLOCK_COUNT_WORD = 2;
// Register offsets are in bytes and the mapped blocks are indexed in 32-bit words, hence the
// division by 4: 0x40 becomes index 16 and 0x100 index 64.
constexpr uint32_t CLOCK_MEASURED_WORD = 0x40 / 4;
constexpr uint32_t CLOCK_EXPECTED_WORD = 0x100 / 4;
constexpr uint32_t CLOCK_BLOCK_ID = 0xCCCCCCCC;
constexpr uint32_t TILE_STATE_WORD = 0x00C / 4;
constexpr uint32_t TILE_RUNNING = 15;

// The board's usual converters: the RFSoC4x2 has four ADCs and two DACs.
int adcs_shown()
{
  return board_is_rfsoc4x2 && adc_count > 4 ? 4 : adc_count;
}
int dacs_shown()
{
  return board_is_rfsoc4x2 && dac_count > 2 ? 2 : dac_count;
}

// The first word of a shell command, and whether it names the clock program.
std::string first_word(const std::string& command)
{
  size_t a = command.find_first_not_of(" \t");
  if (a == std::string::npos)
    return "";
  // With no blank after the word, find_first_of gives npos; npos - a is still a huge count, and
  // substr cuts it at the end of the string.
  return command.substr(a, command.find_first_of(" \t", a) - a);
}

bool names_clock_program(const std::string& word)
{
  // Only the part after the last slash counts, so the program may be given with or without a
  // directory.
  size_t slash = word.rfind('/');
  return word.substr(slash == std::string::npos ? 0 : slash + 1) == "qev_clock_config";
}

// "ADC 4.915200 GHz" -> 4915.2
bool read_rate_line(FILE* f, const char* kind, double* mhz)
{
  char line[100], name[8];
  double ghz;
  // %7s leaves room for the terminator in name[8]. The kind must match, so the caller has to ask
  // for the lines in the order the file holds them.
  if (!read_freqs_line(f, line, sizeof line) || sscanf(line, "%7s %lf GHz", name, &ghz) != 2 ||
      strcmp(name, kind) != 0)
    return false;
  *mhz = ghz * 1000;
  return true;
}

}  // namespace

double selftest_arrival_mhz(double f_mhz, int dac_zone, double adc_mhz, double dac_mhz)
{
  // Example with the ADC at 4000 MHz and the DAC at 7000 MHz: a 300 MHz tone in zone 2 leaves at
  // 6700, fmod gives 2700, and as that is above 2000 it folds to 4000 - 2700 = 1300 MHz. In zone 1
  // it stays at 300.
  double out = dac_zone == 2 ? dac_mhz - f_mhz : f_mhz;
  double a = std::fmod(out, adc_mhz);
  return a > adc_mhz / 2 ? adc_mhz - a : a;
}

selftest_run::selftest_run()
{
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  strftime(report.time, sizeof report.time, "%Y-%m-%d %H:%M:%S", &local);
}

selftest_run::~selftest_run()
{
  // A run destroyed midway still has to silence the generators and release its mappings; cancel()
  // does both through finish().
  if (stage != DONE)
    cancel();
}

double selftest_run::tone_mhz(int k) const
{
  // Half the lower of the two rates keeps the tone in the first zone of both converters. With both
  // at 4915.2 MHz the tones are 368.64, 1105.92 and 1843.2 MHz.
  return TONE_FRACTIONS[k] * std::min(adc_rate_mhz, dac_rate_mhz) / 2;
}

bool selftest_run::step()
{
  // Some stages get their successor here, while check_identity, read_paths, set_tone and
  // judge_tone set stage themselves. A waiting stage leaves it unchanged and is entered again on
  // the next call.
  switch (stage)
  {
    case IDENTITY:
      check_identity();
      break;
    case CLOCK_CHIPS:
      check_clock_chips();
      stage = CLOCK_START;
      break;
    case CLOCK_START:
      clock_regs = hwalloc_block(CLOCK_MEASUREMENT_ADDRESS, CLOCK_MEASUREMENT_LENGTH);
      // The identity is checked before anything is written to the block. Without it there is
      // nothing to wait for, so CLOCK_READ is skipped and the tiles come next.
      if (clock_regs[CLOCK_ID_WORD] != CLOCK_BLOCK_ID)
      {
        report.add("Clock measurement", SELFTEST_FAIL, "no measurement block (identity 0x%08X)",
                   clock_regs[CLOCK_ID_WORD]);
        stage = TILES;
        break;
      }
      clock_regs[CLOCK_START_WORD] = 1;
      waited_from = monotonic_us();
      stage = CLOCK_READ;
      break;
    case CLOCK_READ:
      if (monotonic_us() - waited_from < CLOCK_MEASUREMENT_US)
        break;
      read_clocks();
      stage = TILES;
      break;
    case TILES:
      check_tiles();
      stage = ENGINE_START;
      break;
    case ENGINE_START:
      // The layout is read once here and serves every later engine run, the tones included.
      engine = map_fft_engine();
      layout = read_fft_result_layout(engine);
      // Any two inputs will do: this run only has to complete and give the right number of bins.
      start_engine(0, 1);
      stage = ENGINE_READ;
      break;
    case ENGINE_READ:
    {
      int r = poll_engine();
      if (r == 0)
        break;
      const int32_t bins = layout.bins_per_row * layout.rows;
      // Taken after poll_engine() has copied the results, so the figure includes the read-out and
      // the time between the caller's steps as well as the run itself.
      const double ms = (monotonic_us() - waited_from) / 1000.0;
      if (r < 0)
      {
        report.add("FFT engine", SELFTEST_FAIL, "no complete run within %.0f ms (status %u)",
                   ENGINE_TIMEOUT_US / 1000.0, engine[FFT_STATUS_WORD]);
        // Tones cannot be judged without a working engine, so they are left out, but the
        // generators are still silenced and read back.
        stage = GENERATORS_OFF;
      }
      else if (bins != fft_size)
      {
        report.add("FFT engine", SELFTEST_FAIL,
                   "run complete in %.1f ms with %d bins; the configuration expects %d", ms, bins,
                   fft_size);
        stage = GENERATORS_OFF;
      }
      else
      {
        report.add("FFT engine", SELFTEST_PASS, "run complete in %.1f ms, %d bins", ms, bins);
        read_paths();
      }
      break;
    }
    case TONE_SET:
      set_tone();
      break;
    case TONE_START:
      if (monotonic_us() - waited_from < TONE_SETTLE_US)
        break;
      // Both engine inputs get the ADC under test; poll_engine() reads just the first channel.
      start_engine(adc_sw_to_hw(paths.paths[path_index].adc),
                   adc_sw_to_hw(paths.paths[path_index].adc));
      stage = TONE_READ;
      break;
    case TONE_READ:
      judge_tone();
      break;
    case GENERATORS_OFF:
      check_generators_silent();
      finish();
      break;
    case DONE:
      break;
  }
  return stage != DONE;
}

void selftest_run::check_identity()
{
  design_identity id = read_design_identity();
  // Major and minor must be equal, while the patch number is only printed: design 2.3.1 passes
  // with software 2.3.4.
  const bool matches =
      design_matches(id) && id.major() == SOFTWARE_MAJOR && id.minor() == SOFTWARE_MINOR;
  if (!design_matches(id))
    report.add("Design identity", SELFTEST_FAIL,
               "no Qev design loaded (identity word 0x%08X); software %d.%d.%d", id.version,
               SOFTWARE_MAJOR, SOFTWARE_MINOR, SOFTWARE_PATCH);
  else
    report.add("Design identity", matches ? SELFTEST_PASS : SELFTEST_FAIL,
               "design %d.%d.%d, software %d.%d.%d", id.major(), id.minor(), id.patch(),
               SOFTWARE_MAJOR, SOFTWARE_MINOR, SOFTWARE_PATCH);
  if (matches)
  {
    stage = CLOCK_CHIPS;
    return;
  }
  report.add("Other checks", SELFTEST_SKIP, "not run without the design this software expects");
  // Nothing has been mapped yet, so finish() touches no hardware here and a foreign design's
  // registers are left alone.
  finish();
}

void selftest_run::check_clock_chips()
{
  const std::string& command = current_config.clock_config_command;
  const std::string program = first_word(command);
  if (program.empty())
  {
    report.add("Clock chips", SELFTEST_SKIP,
               "no clock command: the board's own tools set the clocks");
    return;
  }
  // Only this program is known to answer -locks. Returning here also skips check_clock_rates(),
  // which relies on the rates that program records.
  if (!names_clock_program(program))
  {
    report.add("Clock chips", SELFTEST_SKIP, "the clock command is not qev_clock_config");
    return;
  }
  // The program the configuration runs, asked only to look: it programs nothing.
  FILE* p = popen((program + " -locks").c_str(), "re");
  std::string figure;
  int lines = 0;
  char line[200];
  while (p && fgets(line, sizeof line, p))
  {
    line[strcspn(line, "\r\n")] = 0;
    figure += (lines++ ? ", " : "") + std::string(line);
  }
  const int status = p ? pclose(p) : -1;
  // Four lines and exit status 0 are both needed. If popen failed, lines is 0 and the test stops
  // before it decodes the -1 in status.
  const bool locked = lines == 4 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (locked)
    report.add("Clock chips", SELFTEST_PASS,
               "locked: LMK04828 PLL1 and PLL2, LMX2594_ADC, LMX2594_DAC");
  else
    report.add("Clock chips", SELFTEST_FAIL, "%s",
               lines ? figure.c_str() : "the clock program did not answer");
  check_clock_rates();
}

void selftest_run::check_clock_rates()
{
  FILE* f = open_freqs_file();
  double adc = 0, dac = 0;
  // The && chain stops at the first failure, so a missing file is never read and the DAC line is
  // tried only after a good ADC line.
  const bool read = f && read_rate_line(f, "ADC", &adc) && read_rate_line(f, "DAC", &dac);
  if (f)
    fclose(f);
  if (!read)
  {
    report.add("Clock rates", SELFTEST_FAIL, "no rates recorded by the clock program (%s)",
               freqs_file_path());
    return;
  }
  const bool right = std::fabs(adc - adc_rate_mhz) <= RATE_TOLERANCE_MHZ &&
                     std::fabs(dac - dac_rate_mhz) <= RATE_TOLERANCE_MHZ;
  if (right)
    report.add("Clock rates", SELFTEST_PASS, "ADC %.3f MHz, DAC %.3f MHz as configured", adc, dac);
  else
    report.add("Clock rates", SELFTEST_FAIL,
               "ADC %.3f MHz, DAC %.3f MHz; the configuration wants ADC %.3f MHz, DAC %.3f MHz",
               adc, dac, adc_rate_mhz, dac_rate_mhz);
}

void selftest_run::read_clocks()
{
  const uint32_t n = clock_regs[CLOCK_COUNT_WORD];
  if (n == 0)
    report.add("Clock measurement", SELFTEST_FAIL, "the block measured no clocks");
  // At most 16 clocks are read, whatever count the block reports; this bounds the register indexes
  // to 16-31 for measured and 64-79 for expected values.
  for (uint32_t i = 0; i < n && i < 16; i++)
  {
    const uint32_t e = clock_regs[CLOCK_EXPECTED_WORD + i], m = clock_regs[CLOCK_MEASURED_WORD + i];
    char name[32];
    snprintf(name, sizeof name, "Clock %u", i);
    // The words are in Hz: 245760000 prints as 245.760000 MHz.
    report.add(name, clock_is_good(e, m) ? SELFTEST_PASS : SELFTEST_FAIL,
               "expected %.6f MHz, measured %.6f MHz", e / 1e6, m / 1e6);
  }
}

void selftest_run::check_tiles()
{
  if (!the_rfdc_control)
  {
    report.add("Converter tiles", SELFTEST_FAIL, "the converters are not under control");
    return;
  }
  int present = 0;
  for (int t = 0; t < 8; t++)
  {
    // Tiles 0-3 are DACs and 4-7 are ADCs, each numbered from 0 in the report, so t = 5 prints as
    // "ADC tile 1".
    const uint32_t state = the_rfdc_control->tiles[t][TILE_STATE_WORD];
    if (state == 0)
      continue;  // not on this board
    present++;
    char name[32];
    snprintf(name, sizeof name, "%s tile %d", t < 4 ? "DAC" : "ADC", t % 4);
    report.add(name, state == TILE_RUNNING ? SELFTEST_PASS : SELFTEST_FAIL, "%s (%u)",
               tile_state_name(state), state);
  }
  // Without this line a board on which all eight states read 0 would leave no trace in the report.
  if (present == 0)
    report.add("Converter tiles", SELFTEST_FAIL, "no tile present");
}

bool selftest_run::start_engine(int code_a, int code_b)
{
  // The two selectors are mapped together on first use, so select_a alone tells whether both
  // exist.
  if (!select_a)
  {
    select_a = hwalloc_block(FFT_A_SELECT_ADDRESS, FFT_SELECT_LENGTH);
    select_b = hwalloc_block(FFT_B_SELECT_ADDRESS, FFT_SELECT_LENGTH);
  }
  select_a[0] = (uint32_t)code_a;
  select_b[0] = (uint32_t)code_b;
  // The inputs are selected before the control word goes from 0 to 1, so the new run begins on
  // them. The pointers are volatile, which keeps both writes and their order.
  engine[FFT_CONTROL_WORD] = 0;
  engine[FFT_CONTROL_WORD] = 1;
  waited_from = monotonic_us();
  return true;
}

int selftest_run::poll_engine()
{
  // Completion is tested before the timeout, so a run that finished while the caller was slow to
  // come back still counts.
  if (!fft_results_complete(engine))
    return monotonic_us() - waited_from > ENGINE_TIMEOUT_US ? -1 : 0;
  const int32_t bins = layout.bins_per_row * layout.rows;
  // An empty layout returns 1 without touching power. The ENGINE_READ stage then sees a bin count
  // unlike fft_size and never goes on to the tones.
  if (bins < 1 || layout.blocks < 1)
    return 1;
  volatile int32_t* results = map_fft_results(layout);
  power.assign((size_t)bins, 0.0);
  for (int32_t b = 0; b < bins; b++)
  {
    const double re = results[layout.real_index(0, b)], im = results[layout.imag_index(0, b)];
    power[(size_t)b] = re * re + im * im;
  }
  unmap_fft_results(results, layout);
  return 1;
}

void selftest_run::read_paths()
{
  const std::string& text = current_config.selftest_paths;
  // An empty setting means the board's default paths; leaving the tones out takes an explicit
  // "none", which parses to zero paths.
  const char* named = text.empty() ? default_selftest_paths() : text.c_str();
  char error[200];
  if (!parse_selftest_paths(named, dacs_shown(), adcs_shown(), &paths, error, sizeof error))
  {
    report.add("Loopback paths", SELFTEST_FAIL, "selftest_paths \"%s\": %s", named, error);
    stage = GENERATORS_OFF;
    return;
  }
  if (paths.count == 0)
  {
    report.add("Loopback paths", SELFTEST_SKIP, "none cabled (selftest_paths \"none\")");
    stage = GENERATORS_OFF;
    return;
  }
  path_index = tone_index = 0;
  stage = TONE_SET;
}

void selftest_run::set_tone()
{
  // Comes first for two reasons: it maps the generators used below, and it turns the other DACs
  // off so that the peak found belongs to this one.
  silence_generators();
  const selftest_path& p = paths.paths[path_index];
  // Paths hold software converter numbers; the generators are indexed by hardware number.
  volatile uint32_t* g = generators[dac_sw_to_hw(p.dac)];
  constant_tone_words(tone_mhz(tone_index), dac_rate_khz, g);
  g[3] = 0;
  g[4] = 0;
  g[5] = 0;  // 0 dBFS
  waited_from = monotonic_us();
  stage = TONE_START;
}

void selftest_run::judge_tone()
{
  const int r = poll_engine();
  if (r == 0)
    return;
  const selftest_path& p = paths.paths[path_index];
  const double set = tone_mhz(tone_index);
  char name[64];
  snprintf(name, sizeof name, "%s -> %s at %.3f MHz", dac_label_sw(p.dac), adc_label_sw(p.adc),
           set);
  // A timeout fails this tone only; the next one starts the engine again.
  if (r < 0)
    report.add(name, SELFTEST_FAIL, "no complete engine run within %.0f ms",
               ENGINE_TIMEOUT_US / 1000.0);
  else
  {
    const int32_t F = (int32_t)power.size();
    // The bins span half the ADC rate. At 4915.2 MHz with 16384 bins, one bin is 0.15 MHz, which
    // is also the allowed frequency error.
    const double bin_mhz = adc_rate_mhz / (2.0 * F);
    spectrum_layout s{power.data(), F, true, spectral_gain_db - SPECTRUM_OFFSET_DB, bin_mhz * 1e6};
    spectrum_component peak = spectrum_peak(s);
    const double expected_mhz = selftest_arrival_mhz(
        set, dac_inventory[dac_sw_to_hw(p.dac)].nyquist_zone, adc_rate_mhz, dac_rate_mhz);
    const double mhz = peak.bin * bin_mhz;
    // The -999 stands in for the logarithm of zero when the spectrum is empty, and fails the level
    // check for any sensible tolerance.
    const double level = peak.power > 0 ? 10 * std::log10(peak.power) + s.db_offset : -999;
    // The tone is sent at 0 dBFS, so a configured loss of 3 dB expects -3 dBFS; with a tolerance
    // of 2 dB, -5 to -1 passes.
    const double expected_db = -current_config.selftest_loss_dB;
    const double tolerance = current_config.selftest_tolerance_dB;
    const bool frequency_right = std::fabs(mhz - expected_mhz) <= bin_mhz;
    const bool level_right = std::fabs(level - expected_db) <= tolerance;
    // Both figures wrong means the peak is probably not the tone at all. An empty text is the
    // pass, and its first character decides the verdict below.
    const char* fault = frequency_right && level_right     ? ""
                        : !frequency_right && !level_right ? "no tone: "
                        : !frequency_right                 ? "frequency wrong: "
                                                           : "level wrong: ";
    report.add(name, fault[0] ? SELFTEST_FAIL : SELFTEST_PASS,
               "%s%.3f MHz at %.2f dBFS; expected %.3f +-%.3f MHz at %.1f +-%.1f dBFS", fault, mhz,
               level, expected_mhz, bin_mhz, expected_db, tolerance);
  }
  // Tones advance first, then paths: two paths give six lines before the generators are checked.
  if (++tone_index == TONES)
  {
    tone_index = 0;
    path_index++;
  }
  stage = path_index == paths.count ? GENERATORS_OFF : TONE_SET;
}

void selftest_run::silence_generators()
{
  // The noise pointer marks whether the mapping has been done. Every DAC of the design is covered,
  // also those dacs_shown() leaves out; the generators array has room for eight.
  if (!noise)
  {
    noise = hwalloc_block(DAC_NOISE_ADDRESS, DAC_NOISE_LENGTH);
    generator_count = dac_count;
    for (int i = 0; i < generator_count; i++)
      generators[i] = hwalloc_block(dac_inventory[i].generator_address, SIGNAL_GENERATOR_LENGTH);
  }
  // Set before the first write so that finish() silences again however the run ends.
  generators_touched = true;
  for (int i = 0; i < generator_count; i++)
  {
    silent_generator_words(generators[i]);
    noise[i] = NOISE_OFF;
  }
}

void selftest_run::check_generators_silent()
{
  silence_generators();
  int silent = 0;
  for (int i = 0; i < generator_count; i++)
  {
    // Word 5 has its own off code and must equal it; the remaining words must read back as 0.
    bool quiet = noise[i] == NOISE_OFF && generators[i][5] == GENERATOR_SINE_OFF;
    for (int w = 0; w < GENERATOR_WORDS; w++)
      quiet = quiet && (w == 5 || generators[i][w] == 0);
    silent += quiet;
  }
  report.add("Generators off", silent == generator_count ? SELFTEST_PASS : SELFTEST_FAIL,
             "%d of %d DACs silent (sine and noise off)", silent, generator_count);
}

void selftest_run::cancel()
{
  if (stage == DONE)
    return;
  // The failed line makes the whole report fail, so a cancelled run cannot pass for a complete
  // one.
  report.add("Self test", SELFTEST_FAIL, "cancelled before its end");
  finish();
}

void selftest_run::finish()
{
  // Silencing needs the generator and noise mappings, so it has to precede their release below.
  if (generators_touched)
    silence_generators();
  for (int i = 0; i < generator_count; i++)
    hwfree(generators[i], SIGNAL_GENERATOR_LENGTH);
  if (noise)
    hwfree(noise, DAC_NOISE_LENGTH);
  noise = nullptr;
  generator_count = 0;
  if (clock_regs)
    hwfree(clock_regs, CLOCK_MEASUREMENT_LENGTH);
  clock_regs = nullptr;
  if (engine)
    unmap_fft_engine(engine);
  engine = nullptr;
  if (select_a)
  {
    hwfree(select_a, FFT_SELECT_LENGTH);
    hwfree(select_b, FFT_SELECT_LENGTH);
  }
  select_a = select_b = nullptr;
  report.finished = true;
  // DONE keeps step() and cancel() away from the pointers just cleared, and keeps finish() from
  // running a second time.
  stage = DONE;
}
