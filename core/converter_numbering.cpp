/*
 * Translates between the converter numbers and names the user sees and the entries of the hardware
 * tables, and resolves data-source numbers on top of that. The ADC and DAC lookups first pass
 * their number through check(), which ends the program unless it is 0 to 7, and then choose the
 * mapping by board_is_rfsoc4x2. Nothing is cached, so that flag must hold its final value before
 * the first lookup.
 */
#include "core/converter_numbering.h"

#include "core/app_state.h"

#include <cstdio>
#include <cstdlib>

// Negative numbers are as impossible as numbers above 7 and would index outside the tables.
static void check(int32_t n, const char* kind, const char* check_name)
{
  if (n < 0 || n > 7)
  {
    printf("Error:  %s %d out of bounds in %s!\n", kind, n, check_name);
    fflush(stdout);
    abort();
  }
}

static void check_adc_sw(int32_t n)
{
  check(n, "adc_number_sw", "adc_sw_number_bounds_check");
}
static void check_adc_hw(int32_t n)
{
  check(n, "adc_number_hw", "adc_hw_number_bounds_check");
}
static void check_dac_sw(int32_t n)
{
  check(n, "dac_number_sw", "dac_sw_number_bounds_check");
}
static void check_dac_hw(int32_t n)
{
  check(n, "dac_number_hw", "dac_hw_number_bounds_check");
}

static const char* const RFSOC4X2_ADC_LABELS[4] = {"ADC A", "ADC B", "ADC C", "ADC D"};
static const char* const RFSOC4X2_DAC_LABELS[2] = {"DAC A", "DAC B"};
static const char* const ADC_LABELS[8] = {"ADC 0", "ADC 1", "ADC 2", "ADC 3",
                                          "ADC 4", "ADC 5", "ADC 6", "ADC 7"};
static const char* const DAC_LABELS[8] = {"DAC 0", "DAC 1", "DAC 2", "DAC 3",
                                          "DAC 4", "DAC 5", "DAC 6", "DAC 7"};

// Subtracting from 3 reverses the four ADCs: software 0 is hardware 3, software 2 is hardware 1.
// The same subtraction undoes itself in adc_hw_to_sw.
int32_t adc_sw_to_hw(int32_t sw)
{
  check_adc_sw(sw);
  return board_is_rfsoc4x2 ? 3 - sw : sw;
}

int32_t adc_hw_to_sw(int32_t hw)
{
  check_adc_hw(hw);
  return board_is_rfsoc4x2 ? 3 - hw : hw;
}

int32_t dac_sw_to_hw(int32_t sw)
{
  check_dac_sw(sw);
  return board_is_rfsoc4x2 ? 1 - sw : sw;
}

int32_t dac_hw_to_sw(int32_t hw)
{
  check_dac_hw(hw);
  return board_is_rfsoc4x2 ? 1 - hw : hw;
}

// The RFSoC4x2 has four ADCs and two DACs; its callers never pass larger numbers, and a larger
// one reads the ZCU111 name rather than outside the table.
const char* adc_label_sw(int32_t sw)
{
  check_adc_sw(sw);
  return board_is_rfsoc4x2 && sw < 4 ? RFSOC4X2_ADC_LABELS[sw] : ADC_LABELS[sw];
}

// Goes through the software number so that both label functions agree: on the RFSoC4x2 hardware 0
// becomes software 3, "ADC D".
const char* adc_label_hw(int32_t hw)
{
  check_adc_hw(hw);
  return board_is_rfsoc4x2 && hw < 4 ? adc_label_sw(3 - hw) : ADC_LABELS[hw];
}

const char* dac_label_sw(int32_t sw)
{
  check_dac_sw(sw);
  return board_is_rfsoc4x2 && sw < 2 ? RFSOC4X2_DAC_LABELS[sw] : DAC_LABELS[sw];
}

const char* dac_label_hw(int32_t hw)
{
  check_dac_hw(hw);
  return board_is_rfsoc4x2 && hw < 2 ? dac_label_sw(1 - hw) : DAC_LABELS[hw];
}

uint16_t adc_color_sw(int32_t sw)
{
  check_adc_sw(sw);
  return CURVE_COLORS[sw];
}

uint16_t adc_color_hw(int32_t hw)
{
  check_adc_hw(hw);
  // Hardware 0 and software 3 share 0xFC60 on the RFSoC4x2; the hw < 4 test keeps the index from
  // going negative.
  return CURVE_COLORS[board_is_rfsoc4x2 && hw < 4 ? 3 - hw : hw];
}

uint16_t dac_color_sw(int32_t sw)
{
  check_dac_sw(sw);
  return CURVE_COLORS[sw];
}

uint16_t dac_color_hw(int32_t hw)
{
  check_dac_hw(hw);
  return CURVE_COLORS[board_is_rfsoc4x2 && hw < 2 ? 1 - hw : hw];
}

// A negative number also passes as an ADC and is stopped by the range check of the ADC lookup that
// follows.
bool source_is_adc(int32_t n)
{
  return n <= 7;
}

bool source_is_dac(int32_t n)
{
  // From 16 up, n - 8 is at least 8, so the check aborts; numbers below 8 simply return false.
  if (n > 15)
    check_dac_sw(n - 8);
  return n >= 8 && n <= 15;
}

int32_t source_adc_hw(int32_t n)
{
  return adc_sw_to_hw(n);
}

// The same result as dac_sw_to_hw(1), whatever source number is passed.
int32_t source_dac_entry(int32_t)
{
  return board_is_rfsoc4x2 ? 0 : 1;
}

int32_t source_hw_index(int32_t n)
{
  if (source_is_adc(n))
    return adc_sw_to_hw(n);
  source_is_dac(n);  // aborts above 15
  // Gives 8 on the RFSoC4x2 and 9 otherwise, for every source from 8 to 15.
  return 8 + source_dac_entry(n);
}

const char* source_label(int32_t n)
{
  return source_is_adc(n) ? adc_label_sw(n) : dac_label_sw(1);
}

uint16_t source_color(int32_t n)
{
  return source_is_adc(n) ? adc_color_sw(n) : DAC_SOURCE_COLOR;
}
