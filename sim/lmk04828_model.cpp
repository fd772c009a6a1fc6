/*
 * Simulates the clock conditioner as a register table behind the serial bus. Reads are answered
 * bit by bit while a frame is still running, whereas a write takes effect when its frame ends.
 * Lock state is not stored: it is worked out from the registers each time the status pin or
 * another caller asks for it. Writes that can alter it also publish the virtual clocks.
 */
#include "sim/lmk04828_model.h"

#include "sim/board_wiring.h"
#include "sim/chip_state_file.h"

#include "sim/virtual_clocks.h"

#include <cmath>
#include <cstring>

namespace {

const char* const STATE_FILE = "lmk04828.state";

// Identification registers: read only, present from power-up.
struct id_register
{
  int address;
  uint8_t value;
};
const id_register IDENTIFICATION[] = {{0x003, 0x06}, {0x004, 0xD0}, {0x005, 0x5B},
                                      {0x006, 0x20}, {0x00C, 0x51}, {0x00D, 0x04}};

bool is_identification(int address)
{
  for (const id_register& r : IDENTIFICATION)
    if (r.address == address)
      return true;
  return false;
}

void power_up_state(lmk04828_model_state* s)
{
  memset(s, 0, sizeof *s);
  s->magic = LMK04828_MODEL_MAGIC;
  for (const id_register& r : IDENTIFICATION)
    s->registers[r.address] = r.value;
}

}  // namespace

bool load_lmk04828_model_state(lmk04828_model_state* s)
{
  // A state that cannot be loaded or carries another magic is replaced by power-up values, so s is
  // usable even when this returns false.
  if (load_chip_state(STATE_FILE, s, sizeof *s) && s->magic == LMK04828_MODEL_MAGIC)
    return true;
  power_up_state(s);
  return false;
}

// PLL1 locks the VCXO on OSCin to CLKin0; PLL2 multiplies OSCin up to one of the two VCO bands.
lmk04828_status lmk04828_status_of(const lmk04828_model_state& s)
{
  const uint8_t* r = s.registers;
  int clkin0_r = ((r[0x153] & 0x3F) << 8) | r[0x154];
  int pll1_n = ((r[0x159] & 0x3F) << 8) | r[0x15A];
  int pll2_r = ((r[0x160] & 0x0F) << 8) | r[0x161];
  int pll2_p = (r[0x162] >> 5) & 7;
  // A prescaler field of 0 stands for 8.
  if (pll2_p == 0)
    pll2_p = 8;
  int pll2_doubler = (r[0x162] & 1) ? 2 : 1;
  int pll2_n = ((r[0x166] & 3) << 16) | (r[0x167] << 8) | r[0x168];

  lmk04828_status status = {};
  // PLL1 counts as locked when both divided inputs agree within 1 Hz; the zero checks keep the
  // divisions defined.
  if (clkin0_r > 0 && pll1_n > 0)
    status.pll1_locked =
        std::fabs(WIRING_LMK04828_CLKIN0_HZ / clkin0_r - WIRING_LMK04828_OSCIN_HZ / pll1_n) < 1.0;
  if (pll2_r > 0 && pll2_n > 0)
  {
    // For example, 100 MHz on OSCin with no doubler, R 1, P 2 and N 15 would give 3000 MHz, inside
    // the upper band.
    double vco = WIRING_LMK04828_OSCIN_HZ * pll2_doubler / pll2_r * pll2_p * pll2_n;
    bool in_band = (vco >= 2370e6 && vco <= 2630e6) || (vco >= 2920e6 && vco <= 3080e6);
    status.pll2_locked = in_band;
    status.vco_hz = in_band ? vco : 0;
  }
  status.holdover = status.pll2_locked && !status.pll1_locked;
  return status;
}

lmk04828_model::lmk04828_model(int csb, int clk, int sdi)
    : serial_chip_model(csb, clk, sdi), state(&local_state)
{
  power_up_state(&local_state);
}

void lmk04828_model::attach_state()
{
  attach_chip_state(state, &local_state, attached_dir, STATE_FILE, LMK04828_MODEL_MAGIC,
                    [](lmk04828_model_state* s) { power_up_state(s); });
}

void lmk04828_model::frame_started()
{
  attach_state();
  reading = false;
}

void lmk04828_model::clock_fell()
{
  // The read bit and address are complete after 16 bits. Data bit 7 goes out on this same falling
  // edge, bit 0 on the one after 23 bits.
  if (bits_in == 16)
  {
    reading = (word_in >> 15) & 1;
    answer = state->registers[word_in & 0x1FFF];
  }
  if (reading && bits_in >= 16 && bits_in < 24)
    answer_level = (answer >> (7 - (bits_in - 16))) & 1;
}

int lmk04828_model::output_level()
{
  lmk04828_status status;
  switch (state->registers[0x16E] >> 3)
  {
    case 1:
      return lmk04828_status_of(*state).pll1_locked;
    case 2:
      return lmk04828_status_of(*state).pll2_locked;
    case 3:
      status = lmk04828_status_of(*state);
      return status.pll1_locked && status.pll2_locked;
    case 4:
      return lmk04828_status_of(*state).holdover;
    case 5:
      return lmk04828_status_of(*state).pll1_locked;  // DAC locked: the tracking DAC follows PLL1
    case 7:
      return reading ? answer_level : 0;  // SPI read-back
    default:
      return 0;
  }
}

void lmk04828_model::frame_ended()
{
  reading = false;
  // A frame of any other length, or one with the read bit set, writes nothing.
  if (bits_in != 24 || (word_in >> 23) & 1)
    return;
  // Thirteen address bits are kept, so the index stays within the table's 0x2000 entries.
  int address = (word_in >> 8) & 0x1FFF;
  uint8_t data = word_in & 0xFF;
  if (address == 0 && (data & 0x80))  // software reset
  {
    power_up_state(state);
    // The reset bit clears itself: writing 0x90 leaves 0x10 in register 0.
    data &= 0x7F;
  }
  if (!is_identification(address))
    state->registers[address] = data;
  // The summary changes with the PLL registers, the reset and the end of the table.
  if (address == 0 || (address >= 0x153 && address <= 0x168) || address == 0x1FFF)
    publish_virtual_clocks();
}
