/*
 * Turns named LMX2594 fields into register values and into the writes that start the chip. The
 * constructor ties each field to its bits through field_table, build_register_image merges the
 * fields into the fixed bits, and program_chip sends the result. The order is therefore to set the
 * fields, build the image and then program; a field changed later reaches the chip only after
 * another build. Writes to register 0 are remembered in r0_shadow, so that one bit of it can be
 * changed without reading the chip.
 */
#include "board/lmx2594.h"

#include "util/exit_status.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

// Indexed by the CHDIV field: 0 divides by 2, 3 by 8 and 17 by 768.
const int LMX2594_CHANNEL_DIVIDERS[LMX2594_CHDIV_COUNT] = {
    2, 4, 6, 8, 12, 16, 24, 32, 48, 64, 72, 96, 128, 192, 256, 384, 512, 768};

// Starting value of each register. build_register_image overwrites the bits that belong to a
// field, so in the image only the bits outside the fields come from here, such as bits 13, 10 and
// 4 of register 0.
const uint16_t LMX2594_FIXED_BITS[LMX2594_REGISTER_COUNT] = {
    0x2410, 0x0808, 0x0500, 0x0642, 0x0043, 0x00C8, 0xC802, 0x00B2, 0x2000, 0x0604,  // R0-R9
    0x1058, 0x0008, 0x5000, 0x4000, 0x1E00, 0x064F, 0x0000, 0x0000, 0x0064, 0x2700,  // R10-R19
    0xC048, 0x0401, 0x0001, 0x007C, 0x071A, 0x0624, 0x0DB0, 0x0002, 0x0488, 0x318C,  // R20-R29
    0x318C, 0x03EC, 0x0393, 0x1E21, 0x0000, 0x0004, 0x0000, 0x0004, 0x0000, 0x0000,  // R30-R39
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0xC0C0, 0x07FC, 0x0300, 0x0300, 0x4180,  // R40-R49
    0x0000, 0x0080, 0x0820, 0x0000, 0x0000, 0x0000, 0x0000, 0x0020, 0x0001, 0x0000,  // R50-R59
    0x0000, 0x00A8, 0x0322, 0x0000, 0x1388, 0x0000, 0x01F4, 0x0000, 0x03E8, 0x0000,  // R60-R69
    0x0000, 0x0001, 0x0000, 0x0000, 0x0000, 0x0800, 0x000C, 0x0000, 0x0001, 0x0000,  // R70-R79
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  // R80-R89
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0800, 0x0000, 0x0000,  // R90-R99
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  // R100-R109
    0x0000, 0x0000, 0x0000,                                                          // R110-R112
};

// Until the first build_register_image, registers holds the fixed bits alone. The shadow starts at
// 0, whatever the chip holds.
LMX2594::LMX2594(config_if* l) : link(l), r0_shadow(0), ratio_numerator(0), ratio_denominator(1)
{
  int i = 0;
  // Each entry points at a member of this very object. A copied object's table would still point
  // at the first one's fields, which is why the class forbids copying.
  auto add = [&](const char* name, int reg, int msb, int lsb, uint16_t* value) {
    field_table[i++] = {name, reg, msb, lsb, value};
  };
  add("RAMP_EN", 0, 15, 15, &RAMP_EN);
  add("VCO_PHASE_SYNC", 0, 14, 14, &VCO_PHASE_SYNC);
  add("OUT_MUTE", 0, 9, 9, &OUT_MUTE);
  add("FCAL_HPFD_ADJ", 0, 8, 7, &FCAL_HPFD_ADJ);
  add("FCAL_LPFD_ADJ", 0, 6, 5, &FCAL_LPFD_ADJ);
  add("FCAL_EN", 0, 3, 3, &FCAL_EN);
  add("MUXOUT_LD_SEL", 0, 2, 2, &MUXOUT_LD_SEL);
  add("RESET", 0, 1, 1, &RESET);
  add("POWERDOWN", 0, 0, 0, &POWERDOWN);
  add("CAL_CLK_DIV", 1, 2, 0, &CAL_CLK_DIV);
  add("OUT_FORCE", 7, 14, 14, &OUT_FORCE);
  add("OSC_2X", 9, 12, 12, &OSC_2X);
  add("MULT", 10, 11, 7, &MULT);
  add("PLL_R", 11, 11, 4, &PLL_R);
  add("PLL_R_PRE", 12, 11, 0, &PLL_R_PRE);
  add("CPG", 14, 6, 4, &CPG);
  add("ACAL_CMP_DLY", 4, 15, 8, &ACAL_CMP_DLY);
  add("VCO_DACISET_FORCE", 8, 14, 14, &VCO_DACISET_FORCE);
  add("VCO_DACISET", 16, 8, 0, &VCO_DACISET);
  add("VCO_DACISET_STRT", 17, 8, 0, &VCO_DACISET_STRT);
  add("VCO_CAPCTRL_FORCE", 8, 11, 11, &VCO_CAPCTRL_FORCE);
  add("VCO_CAPCTRL", 19, 7, 0, &VCO_CAPCTRL);
  add("VCO_CAPCTRL_STRT", 78, 8, 1, &VCO_CAPCTRL_STRT);
  add("VCO_SEL", 20, 13, 11, &VCO_SEL);
  add("VCO_SEL_FORCE", 20, 10, 10, &VCO_SEL_FORCE);
  add("PLL_N_UPPER", 34, 2, 0, &PLL_N_UPPER);
  add("PLL_N_LOWER", 36, 15, 0, &PLL_N_LOWER);
  add("MASH_SEED_EN", 37, 15, 15, &MASH_SEED_EN);
  add("PFD_DLY_SEL", 37, 13, 8, &PFD_DLY_SEL);
  add("PLL_DEN_LOWER", 39, 15, 0, &PLL_DEN_LOWER);
  add("PLL_DEN_UPPER", 38, 15, 0, &PLL_DEN_UPPER);
  add("MASH_SEED_LOWER", 41, 15, 0, &MASH_SEED_LOWER);
  add("MASH_SEED_UPPER", 40, 15, 0, &MASH_SEED_UPPER);
  add("PLL_NUM_LOWER", 43, 15, 0, &PLL_NUM_LOWER);
  add("PLL_NUM_UPPER", 42, 15, 0, &PLL_NUM_UPPER);
  add("OUTA_PWR", 44, 13, 8, &OUTA_PWR);
  add("OUTA_PD", 44, 6, 6, &OUTA_PD);
  add("OUTA_MUX", 45, 12, 11, &OUTA_MUX);
  add("OUTB_PWR", 45, 5, 0, &OUTB_PWR);
  add("OUTB_PD", 44, 7, 7, &OUTB_PD);
  add("OUTB_MUX", 46, 1, 0, &OUTB_MUX);
  add("OUT_ISET", 45, 10, 9, &OUT_ISET);
  add("MASH_RESET_N", 44, 5, 5, &MASH_RESET_N);
  add("MASH_ORDER", 44, 2, 0, &MASH_ORDER);
  add("INPIN_IGNORE", 58, 15, 15, &INPIN_IGNORE);
  add("INPIN_HYST", 58, 14, 14, &INPIN_HYST);
  add("INPIN_LVL", 58, 13, 12, &INPIN_LVL);
  add("INPIN_FMT", 58, 11, 9, &INPIN_FMT);
  add("LD_TYPE", 59, 0, 0, &LD_TYPE);
  add("LD_DLY", 60, 15, 0, &LD_DLY);
  add("MASH_RST_COUNT_UPPER", 69, 15, 0, &MASH_RST_COUNT_UPPER);
  add("MASH_RST_COUNT_LOWER", 70, 15, 0, &MASH_RST_COUNT_LOWER);
  add("SYSREF_DIV_PRE", 71, 7, 5, &SYSREF_DIV_PRE);
  add("SYSREF_PULSE", 71, 4, 4, &SYSREF_PULSE);
  add("SYSREF_EN", 71, 3, 3, &SYSREF_EN);
  add("SYSREF_REPEAT", 71, 2, 2, &SYSREF_REPEAT);
  add("SYSREF_DIV", 72, 10, 0, &SYSREF_DIV);
  add("JESD_DAC1_CTRL", 73, 5, 0, &JESD_DAC1_CTRL);
  add("JESD_DAC2_CTRL", 73, 11, 6, &JESD_DAC2_CTRL);
  add("JESD_DAC3_CTRL", 74, 5, 0, &JESD_DAC3_CTRL);
  add("JESD_DAC4_CTRL", 74, 11, 6, &JESD_DAC4_CTRL);
  add("SYSREF_PULSE_CNT", 74, 15, 12, &SYSREF_PULSE_CNT);
  add("SEG1_EN", 31, 14, 14, &SEG1_EN);
  add("CHDIV", 75, 10, 6, &CHDIV);
  add("RAMP_THRESH_UPPER", 78, 11, 11, &RAMP_THRESH_UPPER);
  add("RAMP_THRESH_MIDDLE", 79, 15, 0, &RAMP_THRESH_MIDDLE);
  add("RAMP_THRESH_LOWER", 80, 15, 0, &RAMP_THRESH_LOWER);
  add("QUICK_RECAL_EN", 78, 9, 9, &QUICK_RECAL_EN);
  add("RAMP_LIMIT_HIGH_UPPER", 81, 0, 0, &RAMP_LIMIT_HIGH_UPPER);
  add("RAMP_LIMIT_HIGH_MIDDLE", 82, 15, 0, &RAMP_LIMIT_HIGH_MIDDLE);
  add("RAMP_LIMIT_HIGH_LOWER", 83, 15, 0, &RAMP_LIMIT_HIGH_LOWER);
  add("RAMP_LIMIT_LOW_UPPER", 84, 0, 0, &RAMP_LIMIT_LOW_UPPER);
  add("RAMP_LIMIT_LOW_MIDDLE", 85, 15, 0, &RAMP_LIMIT_LOW_MIDDLE);
  add("RAMP_LIMIT_LOW_LOWER", 86, 15, 0, &RAMP_LIMIT_LOW_LOWER);
  add("RAMP_BURST_EN", 96, 15, 15, &RAMP_BURST_EN);
  add("RAMP_BURST_COUNT", 96, 14, 2, &RAMP_BURST_COUNT);
  add("RAMP_TRIGA", 97, 6, 3, &RAMP_TRIGA);
  add("RAMP_TRIGB", 97, 10, 7, &RAMP_TRIGB);
  add("RAMP_BURST_TRIG", 97, 1, 0, &RAMP_BURST_TRIG);
  add("RAMP0_RST", 97, 15, 15, &RAMP0_RST);
  add("RAMP0_INC_UPPER", 98, 15, 2, &RAMP0_INC_UPPER);
  add("RAMP0_INC_LOWER", 99, 15, 0, &RAMP0_INC_LOWER);
  add("RAMP0_DLY", 98, 0, 0, &RAMP0_DLY);
  add("RAMP0_LEN", 100, 15, 0, &RAMP0_LEN);
  add("RAMP0_NEXT", 101, 4, 4, &RAMP0_NEXT);
  add("RAMP0_NEXT_TRIG", 101, 1, 0, &RAMP0_NEXT_TRIG);
  add("RAMP1_RST", 101, 5, 5, &RAMP1_RST);
  add("RAMP1_INC_UPPER", 102, 13, 0, &RAMP1_INC_UPPER);
  add("RAMP1_INC_LOWER", 103, 15, 0, &RAMP1_INC_LOWER);
  add("RAMP1_DLY", 101, 6, 6, &RAMP1_DLY);
  add("RAMP1_LEN", 104, 15, 0, &RAMP1_LEN);
  add("RAMP1_NEXT", 105, 4, 4, &RAMP1_NEXT);
  add("RAMP1_NEXT_TRIG", 105, 1, 0, &RAMP1_NEXT_TRIG);
  add("RAMP_DLY_CNT", 105, 15, 6, &RAMP_DLY_CNT);
  add("RAMP_MANUAL", 105, 5, 5, &RAMP_MANUAL);
  add("RAMP_TRIG_CAL", 106, 4, 4, &RAMP_TRIG_CAL);
  add("RAMP_SCALE_COUNT", 106, 2, 0, &RAMP_SCALE_COUNT);
  add("rb_LD_VTUNE", 110, 10, 9, &rb_LD_VTUNE);
  add("rb_VCO_SEL", 110, 7, 5, &rb_VCO_SEL);
  add("rb_VCO_CAPCTRL", 111, 7, 0, &rb_VCO_CAPCTRL);
  add("rb_VCO_DACISET", 112, 8, 0, &rb_VCO_DACISET);
  // LMX2594_FIELD_COUNT must change together with the list above. With too few entries, the last
  // ones would hold indeterminate pointers that build_register_image and print_parameters follow.
  if (i != LMX2594_FIELD_COUNT)
  {
    printf("LMX2594 field table has %d entries.\n", i);
    abort();
  }

  for (int r = 0; r < LMX2594_REGISTER_COUNT; r++)
    registers[r] = fixed_bits[r] = LMX2594_FIXED_BITS[r];

  if (link)
  {
    printf("Setting up link to LMX2594 at comm path ");
    link->print_comm_path(stdout);
    printf("\n");
    // Two different values are tried, so a line stuck at one reading cannot pass. The outcome is
    // only printed and construction goes on after a FAIL; register 2 keeps 0x0212 until it is next
    // written.
    link->write_8a_16d(2, 0x0112);
    uint16_t a = read_register(2);
    link->write_8a_16d(2, 0x0212);
    uint16_t b = read_register(2);
    printf(
        "    LMX2594 Test from Xilinx, not according to datasheet:\n    Wrote 0x%04X, read 0x%04X. "
        " Wrote 0x%04X, read 0x%04X  %s\n",
        0x112, a, 0x212, b, (a == 0x112 && b == 0x212) ? "PASS" : "FAIL");
  }
}

void LMX2594::write_register(int number, uint16_t value)
{
  // Recorded even without a link, so the model follows the same sequence as a real chip. A
  // register 0 write that went straight to the link would leave the shadow stale.
  if (number == 0)
    r0_shadow = value;
  if (link)
    link->write_8a_16d(number, value);
}

uint16_t LMX2594::read_register(int number)
{
  if (!link)
    return 0;
  // The range is checked only when there is a link; without one the read has already returned 0.
  if (number < 0 || number > 112)
  {
    printf("Invalid read register in LMX2594\n");
    fflush(stdout);
    exit(EXIT_ENVIRONMENT_FAILURE);
  }
  return link->read_8a_16d(number, nullptr);
}

// Changes bit 2, MUXOUT_LD_SEL, and resends the other bits as last written. Call it after
// program_chip: before any write of register 0 the shadow is 0, and the chip would get nothing but
// this bit. The MUXOUT_LD_SEL field and the register image are left as they were.
void LMX2594::set_muxout_lock_detect(bool on)
{
  if (on)
    r0_shadow |= 0x0004;
  else
    r0_shadow &= (uint16_t)~0x0004;
  if (link)
    link->write_8a_16d(0, r0_shadow);
}

void LMX2594::build_register_image()
{
  // Starting again from the fixed bits makes the image depend on the current fields alone, not on
  // earlier builds or direct changes to registers.
  for (int r = 0; r < LMX2594_REGISTER_COUNT; r++)
    registers[r] = fixed_bits[r];

  // The wide values are the source and their halves are overwritten here, so a half set by hand is
  // lost. PLL_N = 0x12345 gives PLL_N_UPPER = 1 and PLL_N_LOWER = 0x2345. The upper field has 3
  // bits, so 19 bits of PLL_N reach the chip.
  PLL_N_UPPER = (uint16_t)(PLL_N >> 16), PLL_N_LOWER = (uint16_t)PLL_N;
  PLL_DEN_UPPER = (uint16_t)(PLL_DEN >> 16), PLL_DEN_LOWER = (uint16_t)PLL_DEN;
  MASH_SEED_UPPER = (uint16_t)(MASH_SEED >> 16), MASH_SEED_LOWER = (uint16_t)MASH_SEED;
  PLL_NUM_UPPER = (uint16_t)(PLL_NUM >> 16), PLL_NUM_LOWER = (uint16_t)PLL_NUM;
  MASH_RST_COUNT_UPPER = (uint16_t)(MASH_RST_COUNT >> 16),
  MASH_RST_COUNT_LOWER = (uint16_t)MASH_RST_COUNT;
  // Both upper ramp increment fields are 14 bits wide, so the mask below drops the top two bits of
  // each 32-bit increment.
  RAMP0_INC_UPPER = (uint16_t)(RAMP0_INC >> 16), RAMP0_INC_LOWER = (uint16_t)RAMP0_INC;
  RAMP1_INC_UPPER = (uint16_t)(RAMP1_INC >> 16), RAMP1_INC_LOWER = (uint16_t)RAMP1_INC;
  // The ramp threshold and limits are 33-bit values: bit 32 goes into a one-bit field and the rest
  // into two full registers.
  RAMP_THRESH_UPPER = (uint16_t)(RAMP_THRESH >> 32),
  RAMP_THRESH_MIDDLE = (uint16_t)(RAMP_THRESH >> 16), RAMP_THRESH_LOWER = (uint16_t)RAMP_THRESH;
  RAMP_LIMIT_HIGH_UPPER = (uint16_t)(RAMP_LIMIT_HIGH >> 32),
  RAMP_LIMIT_HIGH_MIDDLE = (uint16_t)(RAMP_LIMIT_HIGH >> 16),
  RAMP_LIMIT_HIGH_LOWER = (uint16_t)RAMP_LIMIT_HIGH;
  RAMP_LIMIT_LOW_UPPER = (uint16_t)(RAMP_LIMIT_LOW >> 32),
  RAMP_LIMIT_LOW_MIDDLE = (uint16_t)(RAMP_LIMIT_LOW >> 16),
  RAMP_LIMIT_LOW_LOWER = (uint16_t)RAMP_LIMIT_LOW;

  for (const lmx2594_field& f : field_table)
  {
    // For CHDIV, bits 10 to 6, the mask is 0x7FF >> 6 << 6 = 0x7C0. CHDIV = 3 becomes 0x0C0, and
    // with the fixed 0x0800 register 75 ends as 0x08C0. The case for msb 31 avoids a shift by 32,
    // which is undefined.
    uint32_t mask = ((f.msb == 31 ? 0xFFFFFFFFu : (1u << (f.msb + 1)) - 1) >> f.lsb) << f.lsb;
    // Masking after the shift cuts off a value too large for its field, so it cannot spill into
    // neighbouring bits.
    uint32_t value = ((uint32_t)*f.value << f.lsb) & mask;
    registers[f.register_number] = (uint16_t)((registers[f.register_number] & ~mask) | value);
  }
}

// Prints the fields as they stand. The upper and lower halves agree with the wide words printed
// after them only once build_register_image has run.
void LMX2594::print_parameters(const char* prefix)
{
  for (const lmx2594_field& f : field_table)
    printf("%sLMX2594 Parameter %20s has value 0x%04lX (%ld)\n", prefix, f.name,
           (unsigned long)*f.value, (long)*f.value);
  struct wide
  {
    const char* name;
    uint64_t value;
  };
  const wide words[] = {{"PLL_N", PLL_N},
                        {"PLL_DEN", PLL_DEN},
                        {"PLL_NUM", PLL_NUM},
                        {"MASH_SEED", MASH_SEED},
                        {"MASH_RST_COUNT", MASH_RST_COUNT},
                        {"RAMP0_INC", RAMP0_INC},
                        {"RAMP1_INC", RAMP1_INC}};
  for (const wide& w : words)
    printf("%sLMX2594 Parameter %20s has value 0x%08lX (%ld)\n", prefix, w.name,
           (unsigned long)w.value, (long)w.value);
  const wide longs[] = {{"RAMP_THRESH", RAMP_THRESH},
                        {"RAMP_LIMIT_HIGH", RAMP_LIMIT_HIGH},
                        {"RAMP_LIMIT_LOW", RAMP_LIMIT_LOW}};
  for (const wide& w : longs)
    printf("%sLMX2594 Parameter %20s has value 0x%012lX (%ld)\n", prefix, w.name,
           (unsigned long)w.value, (long)w.value);
}

// Sends the image as last built, so build_register_image must come first. Each write goes through
// write_register, which leaves r0_shadow equal to the final register 0 value.
void LMX2594::program_chip()
{
  // Reset asserted, then released, each without and with FCAL_EN.
  const uint16_t reset_sequence[4] = {0x2492, 0x249A, 0x2490, 0x2498};
  for (uint16_t value : reset_sequence)
    write_register(0, value);
  // Lets the chip come out of reset before the image is loaded; values sent too early could be
  // lost.
  usleep(5000);

  // Register 0 is held back to the end because its FCAL_EN bit starts the VCO calibration, which
  // needs the other registers in place.
  for (int r = 112; r >= 1; r--)
    write_register(r, registers[r]);

  // Bit 3 is FCAL_EN and bit 2 is MUXOUT_LD_SEL. When the image enables calibration, the bit is
  // first written as 0 so that the next write raises it. An image value of 0x241C goes out as
  // 0x2410 and then 0x2418.
  uint16_t r0 = registers[0];
  if (r0 & 0x0008)
    write_register(0, r0 & (uint16_t)~0x000C);
  write_register(0, r0 & (uint16_t)~0x0004);

  // A second VCO calibration once the first has settled.
  usleep(10000);
  write_register(0, r0 & (uint16_t)~0x000C);
  // FCAL_EN is set here even if the image has it clear, and MUXOUT_LD_SEL stays clear whatever the
  // field says. Lock detect on the pin therefore has to be chosen afterwards with
  // set_muxout_lock_detect.
  write_register(0, (uint16_t)((r0 & ~0x0004) | 0x0008));
}
