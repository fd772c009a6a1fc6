/*
 * Checks the simulated clock chips and character display, first directly on their state structures
 * and then through the board tool run as a program. For the synthesizer, the driver class works
 * out the settings and builds a register image, which is copied into the model and calibrated. The
 * LMK04828 model gets its registers from the board's configuration table, and the display model is
 * fed command and data bytes one at a time. The tool tests use a new board directory each, so they
 * see a board on which nothing has been programmed.
 */
#include "board/lmk04828.h"
#include "board/lmx2594.h"
#include "sim/character_display_model.h"
#include "sim/lmk04828_model.h"
#include "sim/lmx2594_model.h"
#include "tests/tools/run_program.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

namespace {

// A synthesizer model whose registers hold the image the search makes for a rate.
lmx2594_model_state programmed_for(double mhz, void (*adjust)(LMX2594*) = nullptr)
{
  // Constructed with nullptr because the object serves here just to search for settings and build
  // the image, which is then copied out of it.
  auto s = std::make_unique<LMX2594>(nullptr);
  int one[1] = {1};
  s->set_parameters_for_frequency(1, one, false, 512e6, mhz * 1e6);
  // Runs after the search and before the image is built: earlier, the search could overwrite the
  // change; later, it would miss the registers.
  if (adjust)
    adjust(s.get());
  s->build_register_image();
  lmx2594_model_state state = {};
  memcpy(state.registers, s->registers, sizeof state.registers);
  // The reference must be the 512 MHz given to the search above, or the model would work out other
  // frequencies from the same dividers.
  lmx2594_model::calibrate(&state, 512e6);
  return state;
}

TEST(lmx2594_model, a_calibrated_valid_configuration_locks_at_the_programmed_rate)
{
  lmx2594_model_state s = programmed_for(4915.2);
  EXPECT_TRUE(s.locked);
  // The output is the VCO halved: 9830.4 / 2 = 4915.2 MHz.
  EXPECT_DOUBLE_EQ(s.vco_hz, 9830.4e6);
  EXPECT_DOUBLE_EQ(s.output_a_hz, 4915.2e6);
  EXPECT_DOUBLE_EQ(s.output_b_hz, 4915.2e6);

  // 12000 MHz lies within the LMX2594's own VCO range of 7.5 to 15 GHz, so it needs no division,
  // unlike the rate above.
  lmx2594_model_state straight = programmed_for(12000.0);
  EXPECT_TRUE(straight.locked);
  EXPECT_DOUBLE_EQ(straight.output_a_hz, 12000e6);
}

TEST(lmx2594_model, invalid_configurations_do_not_lock)
{
  struct bad_case
  {
    const char* what;
    void (*adjust)(LMX2594*);
  };
  // Each case starts from the valid 4915.2 MHz settings and spoils them in one respect, so a
  // failed lock can be put down to that change. The lambdas capture nothing, which lets them
  // convert to plain function pointers.
  const bad_case cases[] = {
      {"N below the minimum",
       [](LMX2594* s) {
         s->PLL_N = 20;
       }},
      {"VCO above 15 GHz",
       [](LMX2594* s) {
         s->PLL_N = 200;
       }},
      {"no R divider",
       [](LMX2594* s) {
         s->PLL_R = 0;
       }},
      {"R input above 250 MHz",
       [](LMX2594* s) {
         // A pre-divider of 1 passes the 512 MHz reference on undivided, above the 250 MHz limit.
         s->PLL_R_PRE = 1, s->PLL_R = 5;
       }},
      {"bad channel divider",
       [](LMX2594* s) {
         s->CHDIV = 20;
       }},
  };
  for (const bad_case& c : cases)
  {
    lmx2594_model_state s = programmed_for(4915.2, c.adjust);
    EXPECT_FALSE(s.locked) << c.what;
    EXPECT_EQ(s.output_a_hz, 0) << c.what;
  }
  // Powering down output A is not a lock failure: the loop stays locked, A reads 0 and B keeps its
  // rate.
  lmx2594_model_state powered_down = programmed_for(4915.2, [](LMX2594* s) { s->OUTA_PD = 1; });
  EXPECT_TRUE(powered_down.locked);
  EXPECT_EQ(powered_down.output_a_hz, 0);
  EXPECT_DOUBLE_EQ(powered_down.output_b_hz, 4915.2e6);
}

TEST(lmk04828_model, the_board_table_locks_both_plls)
{
  lmk04828_model_state s = {};
  EXPECT_FALSE(lmk04828_status_of(s).pll1_locked);
  EXPECT_FALSE(lmk04828_status_of(s).pll2_locked);
  // A table word holds a 13-bit register address above an 8-bit value: 0x015AD1 would put 0xD1
  // into register 0x15A.
  for (uint32_t word : LMK04828_CONFIGURATION)
    s.registers[(word >> 8) & 0x1FFF] = word & 0xFF;
  lmk04828_status status = lmk04828_status_of(s);
  EXPECT_TRUE(status.pll1_locked);
  EXPECT_TRUE(status.pll2_locked);
  EXPECT_FALSE(status.holdover);
  EXPECT_DOUBLE_EQ(status.vco_hz, 2560e6);  // 512 MHz for the synthesizers is VCO / 5

  s.registers[0x15A] = 0xD1;  // PLL1 N off by one: the VCXO no longer follows the reference
  status = lmk04828_status_of(s);
  EXPECT_FALSE(status.pll1_locked);
  EXPECT_TRUE(status.holdover);
}

TEST(character_display_model, commands_and_data_fill_the_two_lines)
{
  character_display_model_state s = {};
  s.address = 0;
  // Filling the memory with 'x' makes the blank line expected after set-up prove that the clear
  // command 0x01 really wrote spaces.
  memset(s.ddram, 'x', sizeof s.ddram);
  // The driver's set-up: function selections take a data byte that is not text.
  const uint8_t init[][2] = {
      {1, 0x2A}, {1, 0x71}, {0, 0x00}, {1, 0x28}, {1, 0x08}, {1, 0x2A}, {1, 0x79}, {1, 0xD5},
      {1, 0x70}, {1, 0x78}, {1, 0x08}, {1, 0x06}, {1, 0x72}, {0, 0x00}, {1, 0x2A}, {1, 0x79},
      {1, 0xDA}, {1, 0x00}, {1, 0xDC}, {1, 0x00}, {1, 0x81}, {1, 0x7F}, {1, 0xD9}, {1, 0xF1},
      {1, 0xDB}, {1, 0x40}, {1, 0x78}, {1, 0x28}, {1, 0x01}, {1, 0x80}, {1, 0x0C}};
  // The first byte of a pair picks the call: 1 sends a command, 0 sends data.
  for (const auto& step : init)
    step[0] ? character_display_model::command(&s, step[1])
            : character_display_model::data(&s, step[1]);
  // The sequence switches the display off with 0x08 and ends with 0x0C, which has the display-on
  // bit 0x04 set as well.
  EXPECT_TRUE(s.display_on);

  // Sixteen columns and the terminating null.
  char line_1[17], line_2[17];
  character_display_text(s, line_1, line_2);
  EXPECT_STREQ(line_1, "                ");

  character_display_model::command(&s, 0x80);
  for (const char* p = "Line one"; *p; p++)
    character_display_model::data(&s, *p);
  // 0x80 is the set-address command, so 0xA8 selects address 0x28, where the second line begins;
  // 0x80 above selected address 0, the first line.
  character_display_model::command(&s, 0xA8);
  for (const char* p = "Line two"; *p; p++)
    character_display_model::data(&s, *p);
  character_display_text(s, line_1, line_2);
  EXPECT_STREQ(line_1, "Line one        ");
  EXPECT_STREQ(line_2, "Line two        ");

  // A single clear command must blank the second line too, wherever the address stood.
  character_display_model::command(&s, 0x01);
  character_display_text(s, line_1, line_2);
  EXPECT_STREQ(line_2, "                ");
}

// Gives each test an empty temporary directory and names it in QEV_BOARD_DIR before the tool is
// started, so no state passes from one test to the next.
class qev_board_tool : public ::testing::Test
{
 protected:
  std::string dir;
  void SetUp() override
  {
    // mkdtemp replaces the X characters in place, so this must be a writable array, and it is
    // copied to dir after the call.
    char pattern[] = "/tmp/qev-board-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    setenv("QEV_BOARD_DIR", dir.c_str(), 1);
  }
  void TearDown() override
  {
    std::error_code ignored;
    // The error_code overload reports failure without throwing, so a failed clean-up does not fail
    // the test.
    std::filesystem::remove_all(dir, ignored);
  }
};

TEST_F(qev_board_tool, a_fresh_board_has_nothing_programmed)
{
  program_result r = run_program({QEV_BOARD, "clocks"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "LMK04828     PLL1 not locked, PLL2 not locked\nLMX2594_ADC  not "
            "programmed\nLMX2594_DAC  not programmed\n");
  r = run_program({QEV_BOARD, "panel"});
  EXPECT_EQ(r.out,
            "+----------------+\n|                |\n|                |\n+----------------+  "
            "(display off)\n");
}

TEST_F(qev_board_tool, an_unknown_command_prints_the_commands)
{
  // An unknown command must give status 20 and, in the same output, both the complaint and the
  // list of commands.
  program_result r = run_program({QEV_BOARD, "frobnicate"});
  EXPECT_EQ(r.status, 20);
  EXPECT_NE(r.out.find("Unknown command \"frobnicate\".\n"), std::string::npos);
  EXPECT_NE(r.out.find("  clocks \n"), std::string::npos);
  EXPECT_NE(r.out.find("  panel \n"), std::string::npos);
}

}  // namespace
