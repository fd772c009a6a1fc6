/*
 * Samples the four lock signals under the MIO lock, prints a line for each and returns 0 if all
 * are locked, otherwise 1; the LMX2594 answers count only after configure_clocks has left MUXOUT
 * on lock detect.
 */
#include "tools/clock_config/clock_locks.h"

#include "board/lmk04828.h"
#include "board/mio_ctrl.h"
#include "board/mio_spi.h"
#include "tools/clock_config/clock_configure.h"
#include "tools/clock_config/clock_pins.h"

#include <cstdio>
#include <cstring>

int report_clock_locks()
{
  mio_ctrl mio;
  mio.lock();
  mio_spi lmk_link(&mio, SPI_CLK, LMK04828_CSB, SPI_DATA_OUT, SPI_DATA_IN);
  mio_spi adc_link(&mio, SPI_CLK, LMX2594_ADC_CSB, SPI_DATA_OUT, SPI_DATA_IN);
  mio_spi dac_link(&mio, SPI_CLK, LMX2594_DAC_CSB, SPI_DATA_OUT, SPI_DATA_IN);
  LMK04828 lmk(&lmk_link);
  const char* pll1 = lock_status_text(lmk.read_status(LMK04828_LD2_PLL1_LOCK), 0xFF);
  const char* pll2 = lock_status_text(lmk.read_status(LMK04828_LD2_PLL2_LOCK), 0xFF);
  // Puts LD2 back on PLL2 lock, as the configuring run leaves it.
  lmk.write_register(0x16E, LMK04828_LD2_PLL2_LOCK);
  // With MUXOUT on lock detect any read samples the lock; no register changes.
  const char* adc = lock_status_text(adc_link.read_8a_16d(110, nullptr), 0xFFFF);
  const char* dac = lock_status_text(dac_link.read_8a_16d(110, nullptr), 0xFFFF);
  // The texts are string literals, so they stay valid for printing after the unlock.
  mio.unlock();

  int locked = 0;
  const char* names[4] = {"LMK04828 PLL1", "LMK04828 PLL2", "LMX2594_ADC", "LMX2594_DAC"};
  const char* states[4] = {pll1, pll2, adc, dac};
  for (int i = 0; i < 4; i++)
  {
    // The configuring run pads its texts for its report; these lines end at the word.
    char state[20];
    snprintf(state, sizeof state, "%s", states[i]);
    for (size_t n = strlen(state); n > 0 && state[n - 1] == ' '; n--)
      state[n - 1] = 0;
    printf("%s %s\n", names[i], state);
    // Six characters suffice: "LOCK READ BAD" differs at the fifth and "NOT LOCKED" at the first.
    locked += strncmp(states[i], "LOCKED", 6) == 0;
  }
  return locked == 4 ? 0 : 1;
}
