#pragma once

#include "board/config_if.h"

#include <cstdint>

constexpr int LMX2594_REGISTER_COUNT = 113;
constexpr int LMX2594_FIELD_COUNT = 101;
constexpr int LMX2594_CHDIV_COUNT = 18;
extern const int LMX2594_CHANNEL_DIVIDERS[LMX2594_CHDIV_COUNT];
extern const uint16_t LMX2594_FIXED_BITS[LMX2594_REGISTER_COUNT];

struct lmx2594_field
{
  const char* name;
  int register_number;
  int msb;
  int lsb;
  uint16_t* value;
};

// One LMX2594 synthesizer: every register field by its datasheet name, the register image composed
// from them, and the chip's programming sequence. Without a link it is a pure model.
// Frequencies are in Hz.
class LMX2594
{
 public:
  config_if* link;
  uint16_t r0_shadow;
  uint16_t fixed_bits[LMX2594_REGISTER_COUNT];
  uint16_t registers[LMX2594_REGISTER_COUNT];
  // The output frequency as the exact fraction f_OSC * numerator / denominator (numerator != 0).
  int64_t ratio_numerator;
  int64_t ratio_denominator;

  uint16_t RAMP_EN = 0, VCO_PHASE_SYNC = 0, OUT_MUTE = 0, FCAL_HPFD_ADJ = 0, FCAL_LPFD_ADJ = 0,
           FCAL_EN = 0, MUXOUT_LD_SEL = 0, RESET = 0, POWERDOWN = 0;
  uint16_t CAL_CLK_DIV = 0, OUT_FORCE = 0, OSC_2X = 0, MULT = 0, PLL_R = 0, PLL_R_PRE = 0, CPG = 0,
           ACAL_CMP_DLY = 0;
  uint16_t VCO_DACISET_FORCE = 0, VCO_DACISET = 0, VCO_DACISET_STRT = 0, VCO_CAPCTRL_FORCE = 0,
           VCO_CAPCTRL = 0, VCO_CAPCTRL_STRT = 0, VCO_SEL = 0, VCO_SEL_FORCE = 0;
  uint16_t PLL_N_UPPER = 0, PLL_N_LOWER = 0, MASH_SEED_EN = 0, PFD_DLY_SEL = 0, PLL_DEN_LOWER = 0,
           PLL_DEN_UPPER = 0;
  uint16_t MASH_SEED_LOWER = 0, MASH_SEED_UPPER = 0, PLL_NUM_LOWER = 0, PLL_NUM_UPPER = 0;
  uint16_t OUTA_PWR = 0, OUTA_PD = 0, OUTA_MUX = 0, OUTB_PWR = 0, OUTB_PD = 0, OUTB_MUX = 0,
           OUT_ISET = 0, MASH_RESET_N = 0, MASH_ORDER = 0;
  uint16_t INPIN_IGNORE = 0, INPIN_HYST = 0, INPIN_LVL = 0, INPIN_FMT = 0, LD_TYPE = 0, LD_DLY = 0;
  uint16_t MASH_RST_COUNT_UPPER = 0, MASH_RST_COUNT_LOWER = 0;
  uint16_t SYSREF_DIV_PRE = 0, SYSREF_PULSE = 0, SYSREF_EN = 0, SYSREF_REPEAT = 0, SYSREF_DIV = 0;
  uint16_t JESD_DAC1_CTRL = 0, JESD_DAC2_CTRL = 0, JESD_DAC3_CTRL = 0, JESD_DAC4_CTRL = 0,
           SYSREF_PULSE_CNT = 0;
  uint16_t SEG1_EN = 0, CHDIV = 0;
  uint16_t RAMP_THRESH_UPPER = 0, RAMP_THRESH_MIDDLE = 0, RAMP_THRESH_LOWER = 0, QUICK_RECAL_EN = 0;
  uint16_t RAMP_LIMIT_HIGH_UPPER = 0, RAMP_LIMIT_HIGH_MIDDLE = 0, RAMP_LIMIT_HIGH_LOWER = 0;
  uint16_t RAMP_LIMIT_LOW_UPPER = 0, RAMP_LIMIT_LOW_MIDDLE = 0, RAMP_LIMIT_LOW_LOWER = 0;
  uint16_t RAMP_BURST_EN = 0, RAMP_BURST_COUNT = 0, RAMP_TRIGA = 0, RAMP_TRIGB = 0,
           RAMP_BURST_TRIG = 0, RAMP0_RST = 0;
  uint16_t RAMP0_INC_UPPER = 0, RAMP0_INC_LOWER = 0, RAMP0_DLY = 0, RAMP0_LEN = 0, RAMP0_NEXT = 0,
           RAMP0_NEXT_TRIG = 0;
  uint16_t RAMP1_RST = 0, RAMP1_INC_UPPER = 0, RAMP1_INC_LOWER = 0, RAMP1_DLY = 0, RAMP1_LEN = 0,
           RAMP1_NEXT = 0, RAMP1_NEXT_TRIG = 0, RAMP_DLY_CNT = 0, RAMP_MANUAL = 0;
  uint16_t RAMP_TRIG_CAL = 0, RAMP_SCALE_COUNT = 0;
  uint16_t rb_LD_VTUNE = 0, rb_VCO_SEL = 0, rb_VCO_CAPCTRL = 0, rb_VCO_DACISET = 0;

  uint32_t PLL_N = 0, PLL_DEN = 0, PLL_NUM = 0, MASH_SEED = 0, MASH_RST_COUNT = 0, RAMP0_INC = 0,
           RAMP1_INC = 0;
  uint64_t RAMP_THRESH = 0, RAMP_LIMIT_HIGH = 0, RAMP_LIMIT_LOW = 0;

  lmx2594_field field_table[LMX2594_FIELD_COUNT];

  explicit LMX2594(config_if* link);
  LMX2594(const LMX2594&) = delete;
  LMX2594& operator=(const LMX2594&) = delete;

  void write_register(int number, uint16_t value);
  uint16_t read_register(int number);
  void set_muxout_lock_detect(bool on);
  void build_register_image();
  void print_parameters(const char* prefix);
  void program_chip();

  double set_parameters_for_frequency(int count, const int multiples[], bool print, double f_OSC,
                                      double f);
  bool analyze_configuration(bool print, double* f_outa, double* f_outb, double f_OSC);

  // The search's validity rules on the current field values (no printing).
  bool configuration_is_valid(double f_OSC);
  // Sets the fields that follow from f_PD and f_VCO.
  void set_derived_fields(double f_PD, double f_VCO);

 private:
  void reset_fields_for_search(double target);
};

// Minimum PLL_N and the PFD_DLY_SEL a MASH order needs at f_VCO; false for an order above 4.
bool lmx2594_mash_requirements(int order, double f_VCO, int* min_n, int* pfd_dly_sel);
