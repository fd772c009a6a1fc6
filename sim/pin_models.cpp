#include "sim/pin_models.h"

#include "sim/board_wiring.h"
#include "sim/character_display_model.h"
#include "sim/lmk04828_model.h"
#include "sim/lmx2594_model.h"

#include <sys/prctl.h>

namespace {

const int PIN_COUNT = 78;

// GPIO controller word offsets for bank b.
int output_data_word(int b)
{
  return (0x040 + 4 * b) / 4;
}
int input_data_word(int b)
{
  return (0x060 + 4 * b) / 4;
}
int direction_word(int b)
{
  return (0x204 + 0x40 * b) / 4;
}
int output_enable_word(int b)
{
  return (0x208 + 0x40 * b) / 4;
}

struct virtual_chips
{
  lmk04828_model lmk{WIRING_LMK04828_CSB, WIRING_SPI_CLK, WIRING_SPI_DATA_OUT};
  lmx2594_model lmx_adc{"LMX2594_ADC", "lmx2594_adc.state", WIRING_LMX2594_ADC_CSB, WIRING_SPI_CLK,
                        WIRING_SPI_DATA_OUT};
  lmx2594_model lmx_dac{"LMX2594_DAC", "lmx2594_dac.state", WIRING_LMX2594_DAC_CSB, WIRING_SPI_CLK,
                        WIRING_SPI_DATA_OUT};
  character_display_model display{WIRING_DISPLAY_CSB, WIRING_DISPLAY_CLK, WIRING_DISPLAY_DATA_OUT};
};

virtual_chips& chips()
{
  // The programs pace the pins with microsecond sleeps; without timer slack a host keeps them
  // near the board's pace.
  static bool paced = prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0) == 0;
  (void)paced;
  static virtual_chips instance;
  return instance;
}

}  // namespace

void virtual_board_pins_changed(volatile uint32_t* gpio)
{
  virtual_chips& c = chips();
  uint8_t prev[PIN_COUNT], now[PIN_COUNT];
  bool driven[PIN_COUNT];
  // The input data registers hold the levels as last seen, by this or another program.
  for (int n = 0; n < PIN_COUNT; n++)
  {
    int b = n / 26, bit = n % 26;
    prev[n] = (gpio[input_data_word(b)] >> bit) & 1;
    driven[n] = ((gpio[direction_word(b)] & gpio[output_enable_word(b)]) >> bit) & 1;
    now[n] = driven[n] ? (gpio[output_data_word(b)] >> bit) & 1 : 1;  // undriven pins are pulled up
  }

  c.lmk.pins_changed(prev, now);
  c.lmx_adc.pins_changed(prev, now);
  c.lmx_dac.pins_changed(prev, now);
  c.display.pins_changed(prev, now);

  // The clock chips share one data line back to the processor; the selected chip drives it.
  int spi_in = 0;
  if (c.lmk.selected)
    spi_in = c.lmk.output_level();
  else if (c.lmx_adc.selected)
    spi_in = c.lmx_adc.output_level();
  else if (c.lmx_dac.selected)
    spi_in = c.lmx_dac.output_level();
  if (!driven[WIRING_SPI_DATA_IN])
    now[WIRING_SPI_DATA_IN] = spi_in;
  if (!driven[WIRING_DISPLAY_DATA_IN])
    now[WIRING_DISPLAY_DATA_IN] = c.display.selected ? c.display.output_level() : 0;

  for (int b = 0; b < 3; b++)
  {
    uint32_t word = 0;
    for (int bit = 0; bit < 26 && b * 26 + bit < PIN_COUNT; bit++)
      word |= (uint32_t)now[b * 26 + bit] << bit;
    gpio[input_data_word(b)] = word;
  }
}
