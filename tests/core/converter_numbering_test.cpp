/*
 * Checks that converter numbers, labels and colours agree between software and hardware numbering
 * on both boards. The board flags are globals that select the mapping, so each test sets them
 * before its first conversion. ADC cases run as table rows through both directions and then
 * through the source functions; DAC cases are spelled out, because sources from 8 up lead to a
 * looped-back DAC. The death tests cover numbers just outside the range.
 */
#include "core/app_state.h"
#include "core/converter_numbering.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct adc_case
{
  bool rfsoc4x2;
  int32_t sw;
  int32_t hw;
  const char* label;
  uint16_t color_of_hw;
};

// On the RFSoC4x2 the connectors run opposite to the blocks: entry 0 is "ADC D".
const adc_case ADC_CASES[] = {
    {true, 0, 3, "ADC A", 0xF800},  {true, 1, 2, "ADC B", 0x07E0},  {true, 2, 1, "ADC C", 0x021F},
    {true, 3, 0, "ADC D", 0xFC60},  {false, 0, 0, "ADC 0", 0xF800}, {false, 3, 3, "ADC 3", 0xFC60},
    {false, 7, 7, "ADC 7", 0x2104},
};

class AdcNumbering : public testing::TestWithParam<adc_case>
{};

}  // namespace

TEST_P(AdcNumbering, SoftwareAndHardwareNumbersAndLabels)
{
  const adc_case& c = GetParam();
  board_is_rfsoc4x2 = c.rfsoc4x2;
  board_is_zcu111 = !c.rfsoc4x2;
  EXPECT_EQ(adc_sw_to_hw(c.sw), c.hw);
  EXPECT_EQ(adc_hw_to_sw(c.hw), c.sw);
  EXPECT_STREQ(adc_label_sw(c.sw), c.label);
  EXPECT_STREQ(adc_label_hw(c.hw), c.label);
  EXPECT_EQ(adc_color_hw(c.hw), adc_color_sw(c.sw));
  EXPECT_EQ(adc_color_hw(c.hw), c.color_of_hw);
  EXPECT_EQ(source_hw_index(c.sw), c.hw);
  EXPECT_STREQ(source_label(c.sw), c.label);
}

INSTANTIATE_TEST_SUITE_P(Boards, AdcNumbering, testing::ValuesIn(ADC_CASES));

TEST(DacNumbering, BothBoards)
{
  board_is_rfsoc4x2 = true;
  EXPECT_EQ(dac_sw_to_hw(0), 1);
  EXPECT_EQ(dac_hw_to_sw(0), 1);
  EXPECT_STREQ(dac_label_sw(1), "DAC B");
  EXPECT_STREQ(dac_label_hw(0), "DAC B");
  EXPECT_EQ(dac_color_hw(0), 0x07E0);
  // The looped-back DAC is software DAC 1: entry 0 here, FFT input 8.
  EXPECT_EQ(source_dac_entry(8), 0);
  // Source 9 gives 8 plus the looped-back entry, 8 + 0 = 8, not 8 + 1: sources 8, 9 and 12 all
  // lead to the same DAC.
  EXPECT_EQ(source_hw_index(9), 8);
  EXPECT_STREQ(source_label(12), "DAC B");
  EXPECT_EQ(source_color(12), 0x07E0);

  board_is_rfsoc4x2 = false;
  EXPECT_EQ(dac_sw_to_hw(5), 5);
  EXPECT_STREQ(dac_label_hw(6), "DAC 6");
  EXPECT_EQ(source_dac_entry(8), 1);
  // With entry 1 looped back on this board, source 15 gives 8 + 1 = 9.
  EXPECT_EQ(source_hw_index(15), 9);
  EXPECT_STREQ(source_label(8), "DAC 1");
  EXPECT_TRUE(source_is_adc(7));
  EXPECT_FALSE(source_is_adc(8));
  EXPECT_TRUE(source_is_dac(15));
  EXPECT_FALSE(source_is_dac(7));
}

namespace {

void to_stderr()
{
  // EXPECT_DEATH matches standard error only, so standard output is pointed there first.
  dup2(2, 1);
}

}  // namespace

TEST(NumberingDeathTest, OutOfRangeNumbersAbortWithTheirKind)
{
  board_is_rfsoc4x2 = true;
  EXPECT_DEATH((to_stderr(), adc_sw_to_hw(8)),
               "Error:  adc_number_sw 8 out of bounds in adc_sw_number_bounds_check!");
  EXPECT_DEATH((to_stderr(), adc_label_hw(9)),
               "Error:  adc_number_hw 9 out of bounds in adc_hw_number_bounds_check!");
  EXPECT_DEATH((to_stderr(), dac_label_sw(8)),
               "Error:  dac_number_sw 8 out of bounds in dac_sw_number_bounds_check!");
  EXPECT_DEATH((to_stderr(), dac_hw_to_sw(-1)),
               "Error:  dac_number_hw -1 out of bounds in dac_hw_number_bounds_check!");
  // Source 16 becomes DAC 16 - 8 = 8, one past the last, so the DAC check is the one that stops
  // it.
  EXPECT_DEATH((to_stderr(), source_hw_index(16)), "dac_number_sw 8 out of bounds");
}
