#pragma once

// What the virtual board's clock chips make, as programmed by qev_clock_config.

struct virtual_synthesizer
{
  bool programmed;  // calibrated at least once
  bool locked;
  double output_a_hz;  // 0 when not locked or powered down
  double output_b_hz;
};

struct virtual_clock_outputs
{
  virtual_synthesizer adc;  // LMX2594_ADC
  virtual_synthesizer dac;  // LMX2594_DAC
  bool lmk_pll1_locked;
  bool lmk_pll2_locked;
};

// Reads the chip models' state from the virtual board.
virtual_clock_outputs read_virtual_clock_outputs();

// Writes the readable summary "clocks" into the virtual board (the chip models call this).
void publish_virtual_clocks();

// The summary as text, one line per chip.
void format_virtual_clocks(const virtual_clock_outputs& outputs, char* text, int size);
