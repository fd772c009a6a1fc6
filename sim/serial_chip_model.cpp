/*
 * Turns changes in pin levels into frames, bits and clock edges for the chip models.
 */
#include "sim/serial_chip_model.h"

void serial_chip_model::pins_changed(const uint8_t* prev, const uint8_t* now)
{
  if (prev[csb_pin] && !now[csb_pin])
  {
    selected = true;
    bits_in = 0;
    word_in = 0;
    answer_level = 0;
    frame_started();
  }
  // Select falling is handled before the clock and select rising after it, so a clock edge in the
  // same update still belongs to the frame.
  if (selected && prev[clk_pin] != now[clk_pin])
  {
    if (now[clk_pin])
    {
      word_in = (word_in << 1) | (now[sdi_pin] ? 1 : 0);
      bits_in++;
    }
    else
      clock_fell();
  }
  if (selected && !prev[csb_pin] && now[csb_pin])
  {
    selected = false;
    frame_ended();
  }
}
