/*
 * Carries out the whole clock set-up in one pass, holding the MIO lock from before the first pin
 * is driven until the front panel has shown the result. The links are tried first, then the
 * LMK04828 is configured, the rates are settled and stored, and both LMX2594 are programmed and
 * their locks sampled. The three chips share clock and data pins and differ in chip select. Bad
 * locks and an unwritten rates file are reported, but the run goes on.
 */
#include "tools/clock_config/clock_configure.h"

#include "board/freqs_file.h"
#include "board/lmk04828.h"
#include "board/lmx2594.h"
#include "board/mio_ctrl.h"
#include "board/mio_spi.h"
#include "board/newhaven_display_spi.h"
#include "tools/clock_config/clock_pins.h"

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

const char* const NOTICE =
    "Qev clock set-up for the RFSoC4x2: LMK04828 and two LMX2594 over software SPI.";

// Writes 0x173B and its complement 0xE8C4 to register 83, so each of the 16 bits is tried once as
// 0 and once as 1. The values read are printed for comparison by eye. MUXOUT must be off lock
// detect here, or the read would sample the lock instead.
void test_synthesizer(LMX2594* s, mio_spi* link, const char* name)
{
  link->debug = true;
  // The complement is computed as a negative int, which the braces refuse to narrow to uint16_t
  // without the cast.
  const uint16_t patterns[2] = {0x173B, (uint16_t)~0x173B};
  for (uint16_t pattern : patterns)
  {
    printf("\n\nTest write to %s:\n", name);
    s->write_register(83, pattern);
    printf("\nTest read from %s:\n", name);
    printf("Value read was 0x%04X\n", s->read_register(83));
  }
  link->debug = false;
}

// Runs between set_parameters_for_frequency and program_chip, so the log shows the chosen settings
// before the chip gets them.
void report_synthesizer(LMX2594* s, const char* side, const char* name)
{
  s->build_register_image();
  printf("\n\n\nConfiguration for the %s LMX2594:\n\n\n\n", side);
  s->analyze_configuration(true, nullptr, nullptr, SYNTHESIZER_REFERENCE_HZ);
  printf("\n%s registers:\n", name);
  s->print_parameters("");
}

void report_lmk_status(LMK04828* lmk)
{
  struct status
  {
    uint8_t selection;
    // Passed to fprintf as the format, so it must keep exactly one %s.
    const char* format;
  };
  const status lock_signals[] = {
      {LMK04828_LD2_PLL1_LOCK, "\n\nLMK04828 PLL1 DLD is %s\n\n"},
      {LMK04828_LD2_PLL2_LOCK, "\n\nLMK04828 PLL2 DLD is %s\n\n"},
      {LMK04828_LD2_PLL1_AND_PLL2_LOCK, "\n\nLMK04828 PLL1 and PLL2 DLD is %s\n\n"},
  };
  for (const status& s : lock_signals)
  {
    uint8_t value = lmk->read_status(s.selection);
    fprintf(stderr, s.format, lock_status_text(value, 0xFF));
  }
  // Both steady levels are valid answers here: 0xFF is holdover, 0 is none, and a mix such as 0x0F
  // is a bad read.
  uint8_t holdover = lmk->read_status(LMK04828_LD2_HOLDOVER);
  fprintf(stderr, "\n\nLMK04828 Holdover Status is %s\n\n",
          holdover == 0xFF ? "IN HOLDOVER (Preventing phase issues when unlocked)"
          : holdover == 0  ? "NOT IN HOLDOVER"
                           : "HOLDOVER READ BAD");
  uint8_t dac_locked = lmk->read_status(LMK04828_LD2_DAC_LOCKED);
  fprintf(stderr, "\n\nLMK04828 DAC_Locked is %s\n\n", lock_status_text(dac_locked, 0xFF));
  // Must follow the last read_status, because 0x16E selects what LD2 carries.
  lmk->write_register(0x15F, LMK04828_LD2_PLL1_LOCK);
  lmk->write_register(0x16E, LMK04828_LD2_PLL2_LOCK);
}

}  // namespace

// The caller passes the all-ones value of its own read width: 0xFF for the LMK04828, 0xFFFF for an
// LMX2594. A 16-bit read of 0x00FF is therefore "LOCK READ BAD", not locked.
const char* lock_status_text(unsigned value, unsigned locked)
{
  return value == locked ? "LOCKED    " : value == 0 ? "NOT LOCKED" : "LOCK READ BAD";
}

void configure_clocks(const clock_request& r)
{
  fflush(stdout);
  fprintf(stderr, "Qev RFSoC4x2 Clock Configuration Program.\n\n%s\n", NOTICE);
  fprintf(stderr,
          "\n\n\nBeginning configuration of RFSoC4x2 ADC/DAC clocks to %.6f/%.6f MHz.\nFirst, "
          "establishing SPI connections.\n\n\n\n",
          r.adc_mhz, r.dac_mhz);

  // Declared first and so destroyed last, since the display and the three links are built on its
  // pointer.
  auto mio = std::make_unique<mio_ctrl>();
  mio->lock();

  auto display = std::make_unique<newhaven_display_spi>(mio.get(), DISPLAY_CLK, DISPLAY_CSB,
                                                        DISPLAY_DATA_OUT, DISPLAY_DATA_IN);
  display->set_line_1("Configuring", true);
  display->set_line_2("Clocks", true);
  display->draw();

  mio->set_MIO_to_GPIO_output(CLOCK_SELECT_PIN);
  mio->set_MIO_value(CLOCK_SELECT_PIN, 0);

  mio_spi lmk_link(mio.get(), SPI_CLK, LMK04828_CSB, SPI_DATA_OUT, SPI_DATA_IN);
  mio_spi adc_link(mio.get(), SPI_CLK, LMX2594_ADC_CSB, SPI_DATA_OUT, SPI_DATA_IN);
  mio_spi dac_link(mio.get(), SPI_CLK, LMX2594_DAC_CSB, SPI_DATA_OUT, SPI_DATA_IN);

  printf("Setting up link to LMK04828 at comm path ");
  lmk_link.print_comm_path(stdout);
  printf("\n");
  LMK04828 lmk(&lmk_link);
  auto adc = std::make_unique<LMX2594>(&adc_link);
  auto dac = std::make_unique<LMX2594>(&dac_link);

  printf("\n\n\nSPI Connections established.  Performing read/write tests.\n\n\n\n");

  lmk_link.debug = true;
  printf("\n\nTest write to LMK04828, also setting readback from LD2:\n");
  // Readback has to be routed to LD2 before the first register read below.
  lmk.write_register(0x16E, LMK04828_LD2_SPI_READBACK);
  printf("\nTest read from LMK04828:\n");
  printf("Value read was 0x%02X\n", lmk.read_register(0x16E));
  printf("\n\nTest read of LMK04828 product ID:\n");
  uint8_t id_high = lmk.read_register(0x004);
  uint8_t id_low = lmk.read_register(0x005);
  printf("LMK04828 Product ID is %2X%2X\n", id_high, id_low);
  lmk_link.debug = false;

  adc->set_muxout_lock_detect(false);
  dac->set_muxout_lock_detect(false);
  test_synthesizer(adc.get(), &adc_link, "LMX2594_ADC");
  test_synthesizer(dac.get(), &dac_link, "LMX2594_DAC");

  printf("\n\n\nConfiguring the LMK04828.\n\n\n\n");
  lmk.configure(LMK04828_CONFIGURATION, LMK04828_CONFIGURATION_COUNT);
  usleep(5000);

  printf("\n\n\nConfiguring the LMX2594's.\n\n\n\n");
  int one[1] = {1};
  double adc_mhz = r.adc_mhz, dac_mhz = r.dac_mhz;
  if (r.synchronous)
  {
    fflush(stdout);
    fprintf(stderr, "\n\n\nDetermining synchronous frequencies for the LMX2594's.\n\n\n\n");
    int multiples[2] = {r.adc_multiple, r.dac_multiple};
    // One search finds a base that serves both multiples. The rates come from the base returned in
    // Hz, not from r.base_mhz: with 245.76e6 and multiples 20 and 10 they are 4915.2 and 2457.6
    // MHz.
    double base = dac->set_parameters_for_frequency(2, multiples, true, SYNTHESIZER_REFERENCE_HZ,
                                                    r.base_mhz * 1e6);
    adc_mhz = r.adc_multiple * base / 1e6;
    dac_mhz = r.dac_multiple * base / 1e6;
    printf("Setting synchronous sampling frequencies to ADC: %.6fMHz and to DAC: %.6fMHz\n",
           adc_mhz, dac_mhz);
  }
  else
    printf("Setting sampling frequencies to ADC: %.6fMHz and to DAC: %.6fMHz\n", adc_mhz, dac_mhz);
  // Each chip is now set for its own rate alone; for the DAC this replaces what the synchronous
  // search chose.
  adc->set_parameters_for_frequency(1, one, true, SYNTHESIZER_REFERENCE_HZ, adc_mhz * 1e6);
  dac->set_parameters_for_frequency(1, one, true, SYNTHESIZER_REFERENCE_HZ, dac_mhz * 1e6);

  if (!write_freqs_file(adc_mhz, dac_mhz))
  {
    fflush(stdout);
    fprintf(stderr, "Error: Could not write %s.\n", freqs_file_path());
  }

  fflush(stdout);
  fprintf(stderr, "\n\n\nConfiguring the LMX2594's.\n\n\n\n");
  report_synthesizer(adc.get(), "ADC", "LMX2594_ADC");
  report_synthesizer(dac.get(), "DAC", "LMX2594_DAC");
  adc->program_chip();
  dac->program_chip();
  usleep(5000);

  fflush(stdout);
  fprintf(stderr, "\n\n\nConfiguration complete for RFSoC4x2 ADC/DAC clocks.\n\n\n\n");
  fprintf(stderr, "Setting LMX2594 muxout pin to Calibration Finished Lock Detect.\n");
  fprintf(stderr, "Setting LMK04828 Status_LD1 to PLL1 Lock Detect.\n");
  fprintf(stderr, "Setting LMK04828 Status_LD2 to PLL2 Lock Detect.\n");

  // Only now can MUXOUT leave readback. From here a read returns 16 samples of the lock level
  // whatever the register number, and report_clock_locks relies on the pins staying this way.
  adc->set_muxout_lock_detect(true);
  dac->set_muxout_lock_detect(true);
  uint16_t adc_lock = adc->read_register(110);
  uint16_t dac_lock = dac->read_register(110);

  report_lmk_status(&lmk);

  fprintf(stderr, "\n\nLMX2594_ADC Calibration is %s\nLMX2594_DAC Calibration is %s\n\n",
          lock_status_text(adc_lock, 0xFFFF), lock_status_text(dac_lock, 0xFFFF));

  FILE* f = open_freqs_file();
  if (f)
  {
    char line_1[256], line_2[256];
    if (read_freqs_line(f, line_1, sizeof line_1) && read_freqs_line(f, line_2, sizeof line_2))
    {
      display->set_line_1(line_1, true);
      display->set_line_2(line_2, true);
    }
    fclose(f);
  }
  else
  {
    // clock_config_main deletes the old file before this run, so a file that cannot be opened here
    // does not hide behind stale rates.
    display->set_line_1("Clock Config", false);
    display->set_line_2("May be Bad", false);
  }
  display->draw();
  // Destroyed by hand so that the display is finished with the pins before the lock is given up.
  display.reset();
  mio->unlock();
}
