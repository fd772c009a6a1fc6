/*
 * Turns the saved states of the clock chip models into one struct and then into a three-line text.
 * Reading and formatting are separate steps, and publishing chains them: it loads the states
 * afresh, formats them into a stack buffer and saves that as "clocks". No result is cached between
 * calls.
 */
#include "sim/virtual_clocks.h"

#include "sim/chip_state_file.h"
#include "sim/lmk04828_model.h"
#include "sim/lmx2594_model.h"

#include <cstdio>
#include <memory>

namespace {

virtual_synthesizer synthesizer_from(const char* file)
{
  lmx2594_model_state s;
  virtual_synthesizer v = {};
  // When the state cannot be loaded, v stays zeroed, which later prints as "not programmed".
  if (load_lmx2594_model_state(file, &s))
  {
    v.programmed = s.programmed;
    v.locked = s.locked;
    v.output_a_hz = s.output_a_hz;
    v.output_b_hz = s.output_b_hz;
  }
  return v;
}

int format_synthesizer(char* text, int size, const char* name, const virtual_synthesizer& s)
{
  if (!s.programmed)
    return snprintf(text, size, "%s  not programmed\n", name);
  return snprintf(text, size, "%s  output A %.6f MHz, output B %.6f MHz, %s\n", name,
                  s.output_a_hz / 1e6, s.output_b_hz / 1e6, s.locked ? "locked" : "not locked");
}

}  // namespace

virtual_clock_outputs read_virtual_clock_outputs()
{
  virtual_clock_outputs outputs = {};
  outputs.adc = synthesizer_from("lmx2594_adc.state");
  outputs.dac = synthesizer_from("lmx2594_dac.state");
  auto lmk = std::make_unique<lmk04828_model_state>();
  if (load_lmk04828_model_state(lmk.get()))
  {
    lmk04828_status status = lmk04828_status_of(*lmk);
    outputs.lmk_pll1_locked = status.pll1_locked;
    outputs.lmk_pll2_locked = status.pll2_locked;
  }
  return outputs;
}

void format_virtual_clocks(const virtual_clock_outputs& o, char* text, int size)
{
  int used = snprintf(text, size, "LMK04828     PLL1 %s, PLL2 %s\n",
                      o.lmk_pll1_locked ? "locked" : "not locked",
                      o.lmk_pll2_locked ? "locked" : "not locked");
  // snprintf returns the length the full text needs, even when it was cut. Going on with used >=
  // size would put the next write past the end of text with no room left, so a cut summary ends
  // here.
  if (used < 0 || used >= size)
    return;
  used += format_synthesizer(text + used, size - used, "LMX2594_ADC", o.adc);
  if (used < 0 || used >= size)
    return;
  format_synthesizer(text + used, size - used, "LMX2594_DAC", o.dac);
}

void publish_virtual_clocks()
{
  char text[512];
  format_virtual_clocks(read_virtual_clock_outputs(), text, sizeof text);
  save_board_text("clocks", text);
}
