/*
 * Simulates the synthesizer as a register table behind the serial bus, with lock state and output
 * frequencies stored beside it. Those results do not follow the registers live: a register 0 write
 * with FCAL_EN computes them from what was written before, and changing another register drops the
 * lock until the next such write. A configuration therefore has to be written first and register 0
 * last.
 */
#include "sim/lmx2594_model.h"

#include "sim/board_wiring.h"
#include "sim/chip_state_file.h"

#include "sim/virtual_clocks.h"

#include <cstring>

namespace {

const int CHANNEL_DIVIDERS[18] = {2,  4,  6,  8,   12,  16,  24,  32,  48,
                                  64, 72, 96, 128, 192, 256, 384, 512, 768};

void power_up_state(lmx2594_model_state* s)
{
  memset(s, 0, sizeof *s);
  s->magic = LMX2594_MODEL_MAGIC;
}

double output_frequency(int powered_down, int mux, int chdiv, double vco_hz)
{
  if (powered_down)
    return 0;
  if (mux == 1)
    return vco_hz;
  if (mux == 0 && chdiv < 18)
    return vco_hz / CHANNEL_DIVIDERS[chdiv];
  return 0;
}

}  // namespace

bool load_lmx2594_model_state(const char* file, lmx2594_model_state* s)
{
  if (load_chip_state(file, s, sizeof *s) && s->magic == LMX2594_MODEL_MAGIC)
    return true;
  power_up_state(s);
  return false;
}

lmx2594_model::lmx2594_model(const char* name, const char* file, int csb, int clk, int sdi)
    : serial_chip_model(csb, clk, sdi), chip_name(name), state_file(file), state(&local_state)
{
  power_up_state(&local_state);
}

void lmx2594_model::attach_state()
{
  attach_chip_state(state, &local_state, attached_dir, state_file, LMX2594_MODEL_MAGIC,
                    [](lmx2594_model_state* s) { power_up_state(s); });
}

void lmx2594_model::calibrate(lmx2594_model_state* s, double reference_hz)
{
  const uint16_t* r = s->registers;
  uint32_t n = ((uint32_t)(r[34] & 7) << 16) | r[36];
  uint32_t pll_r = (r[11] >> 4) & 0xFF;
  uint32_t r_pre = r[12] & 0xFFF;
  int mult = (r[10] >> 7) & 0x1F;
  int doubler = ((r[9] >> 12) & 1) ? 2 : 1;
  uint32_t num = ((uint32_t)r[42] << 16) | r[43];
  uint32_t den = ((uint32_t)r[38] << 16) | r[39];
  int mash_order = r[44] & 7;
  bool fractional = mash_order != 0 && ((r[44] >> 5) & 1) && num != 0;
  int chdiv = (r[75] >> 6) & 0x1F;
  int outa_mux = (r[45] >> 11) & 3, outb_mux = r[46] & 3;
  int outa_pd = (r[44] >> 6) & 1, outb_pd = (r[44] >> 7) & 1;

  // The doubler and the multiplier cannot be combined, and zero dividers are refused before
  // anything is divided by them.
  bool valid = pll_r > 0 && r_pre > 0 && n > 0 && (mult == 1 || (mult >= 3 && mult <= 7)) &&
               !(doubler == 2 && mult != 1);
  double f_r = valid ? reference_hz * doubler * mult / r_pre : 0;
  double f_pd = valid ? f_r / pll_r : 0;
  // For example, a 100 MHz phase detector with N 98 and fraction 304/1000 gives 9830.4 MHz; a zero
  // denominator drops the fraction.
  double f_vco = f_pd * (n + (fractional && den ? (double)num / den : 0.0));
  valid = valid && f_r <= 250e6 && f_vco >= 7.5e9 && f_vco <= 15e9 &&
          n >= (f_vco <= 12.5e9 ? 28u : 32u);
  valid = valid && (fractional ? f_pd >= 5e6 && f_pd <= 300e6 : f_pd >= 125e3 && f_pd <= 400e6);
  // The channel divider matters only if a powered output uses it; with the VCO above 11.5 GHz it
  // may then divide by 6 at most.
  bool divided = (!outa_pd && outa_mux == 0) || (!outb_pd && outb_mux == 0);
  valid = valid && !(divided && (chdiv >= 18 || (chdiv > 2 && f_vco > 11.5e9)));
  valid = valid && !(r[0] & 1);  // POWERDOWN

  s->locked = valid;
  // Set even for a refused configuration, which tells a failed calibration from a chip not
  // calibrated since power-up.
  s->programmed = 1;
  s->vco_hz = valid ? f_vco : 0;
  s->output_a_hz = valid ? output_frequency(outa_pd, outa_mux, chdiv, f_vco) : 0;
  s->output_b_hz = valid ? output_frequency(outb_pd, outb_mux, chdiv, f_vco) : 0;
}

void lmx2594_model::frame_started()
{
  attach_state();
  reading = false;
}

void lmx2594_model::clock_fell()
{
  // After 8 bits the read bit and address are in, and the answer's bit 15 goes out on this same
  // edge. Addresses past the 113 registers read as 0.
  if (bits_in == 8)
  {
    reading = (word_in >> 7) & 1;
    int address = word_in & 0x7F;
    answer = address <= 112 ? state->registers[address] : 0;
  }
  if (reading && bits_in >= 8 && bits_in < 24)
    answer_level = (answer >> (15 - (bits_in - 8))) & 1;
}

int lmx2594_model::output_level()
{
  // While this bit is set the pin shows lock detect even during a read, so register contents come
  // back only with it clear.
  if (state->registers[0] & 0x4)  // MUXOUT_LD_SEL: lock detect
    return state->locked;
  return reading ? answer_level : 0;
}

void lmx2594_model::frame_ended()
{
  reading = false;
  if (bits_in != 24 || (word_in >> 23) & 1)
    return;
  int address = (word_in >> 16) & 0x7F;
  uint16_t data = word_in & 0xFFFF;
  if (address > 112)
    return;
  bool changed_lock = false;
  if (address == 0)
  {
    // RESET wins over FCAL_EN in the same write: lock and outputs are cleared and nothing is
    // calibrated.
    if (data & 0x2)  // RESET: registers back to their power-up values
    {
      power_up_state(state);
      state->registers[0] = data;
    }
    else
    {
      state->registers[0] = data;
      if (data & 0x8)  // FCAL_EN: calibrate on the current configuration
        calibrate(state, WIRING_LMX2594_REFERENCE_HZ);
    }
  }
  else
  {
    // Rewriting the present value keeps the lock. A real change publishes only if there was a lock
    // to lose, so filling the table of an unlocked chip stays quiet.
    if (state->registers[address] != data)
    {
      changed_lock = state->locked;
      state->locked = 0;
      state->output_a_hz = state->output_b_hz = 0;
    }
    state->registers[address] = data;
  }
  if (address == 0 || changed_lock)
    publish_virtual_clocks();
}
