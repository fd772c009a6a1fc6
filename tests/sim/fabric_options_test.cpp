/*
 * Checks how command-line options become a fabric_bench: the defaults, the replacing of defaults,
 * the refusals and the numbering of converters on each board. The parsing tests go through one
 * helper, which turns a list of words into the argument array the parser takes and hands back its
 * error text. The last test calls the numbering functions directly.
 */
#include "sim/fabric_bench.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The words are taken by value because the parser wants mutable char pointers; these point into
// the local strings and stay valid until the helper returns. No program name is put in front, so
// argv[0] is already the first option. The error text starts empty, so a refusal without a reason
// shows up as an empty string.
bool parse(std::vector<std::string> words, fabric_bench* bench, std::string* error = nullptr)
{
  std::vector<char*> argv;
  for (std::string& w : words)
    argv.push_back(w.data());
  char text[200] = "";
  bool ok = parse_fabric_options((int)argv.size(), argv.data(), bench, text, sizeof text);
  if (error)
    *error = text;
  return ok;
}

TEST(fabric_options, defaults_are_the_documented_bench)
{
  fabric_bench b;
  ASSERT_TRUE(parse({}, &b));
  EXPECT_EQ(b.board, fabric_board::rfsoc4x2);
  EXPECT_DOUBLE_EQ(b.adc_rate_mhz, 4915.2);
  EXPECT_DOUBLE_EQ(b.dac_rate_mhz, 4915.2);
  for (double d : b.noise_dbfs_per_hz)
    EXPECT_DOUBLE_EQ(d, -150.0);
  EXPECT_TRUE(b.cabled[0] && b.cabled[1]);
  EXPECT_DOUBLE_EQ(b.cable_ns[0], 2.0);
  EXPECT_DOUBLE_EQ(b.cable_ns[1], 50.0);
  for (int i = 2; i < FABRIC_MAX_ADCS; i++)
    EXPECT_FALSE(b.cabled[i]);
  ASSERT_EQ(b.tone_count, 2);
  // Half the default rate is 2457.6 MHz; at least one default tone must lie above it, so that the
  // bench shows aliasing without options.
  bool above_half_rate = false;
  for (int i = 0; i < b.tone_count; i++)
  {
    EXPECT_EQ(b.tones[i].adc, 2);
    above_half_rate |= b.tones[i].mhz > b.adc_rate_mhz / 2;
  }
  EXPECT_TRUE(above_half_rate);
  EXPECT_EQ(b.harmonic_count, 0);
  EXPECT_EQ(b.fft_size, 32768);
  EXPECT_EQ(b.points_per_clock, 8);
  EXPECT_FALSE(b.fast_fft);
}

TEST(fabric_options, the_fast_fft_engine_is_chosen_by_name)
{
  fabric_bench b;
  ASSERT_TRUE(parse({"--fft-engine", "fast"}, &b));
  EXPECT_TRUE(b.fast_fft);
  // Parses into the same bench again, so naming "simulate" has to clear the flag set before. It
  // also covers the form with an equals sign.
  ASSERT_TRUE(parse({"--fft-engine=simulate"}, &b));
  EXPECT_FALSE(b.fast_fft);
}

TEST(fabric_options, given_kinds_replace_their_defaults_and_keep_the_others)
{
  fabric_bench b;
  // Mixes the "--name value" and "--name=value" forms in one call.
  ASSERT_TRUE(parse(
      {"--tone", "3:100.5:-20", "--tone=0:3000:0", "--cable", "2:7.25", "--noise", "all:-140",
       "--noise", "1:-120", "--harmonic", "0:3:45", "--adc-rate", "3932.16", "--dac-rate=2457.6"},
      &b));
  // The default count is 2 as well, so it is the ADC numbers and frequencies below that show the
  // defaults were replaced, not added to.
  ASSERT_EQ(b.tone_count, 2);
  EXPECT_EQ(b.tones[0].adc, 3);
  EXPECT_DOUBLE_EQ(b.tones[0].mhz, 100.5);
  EXPECT_DOUBLE_EQ(b.tones[0].dbfs, -20);
  EXPECT_DOUBLE_EQ(b.tones[1].mhz, 3000);
  // Only the cable given remains.
  EXPECT_FALSE(b.cabled[0]);
  EXPECT_FALSE(b.cabled[1]);
  EXPECT_TRUE(b.cabled[2]);
  EXPECT_DOUBLE_EQ(b.cable_ns[2], 7.25);
  EXPECT_DOUBLE_EQ(b.noise_dbfs_per_hz[0], -140);
  // The later "1:-120" overrides the earlier "all:-140" for ADC 1 alone; ADC 0 keeps -140.
  EXPECT_DOUBLE_EQ(b.noise_dbfs_per_hz[1], -120);
  ASSERT_EQ(b.harmonic_count, 1);
  EXPECT_EQ(b.harmonics[0].order, 3);
  EXPECT_DOUBLE_EQ(b.harmonics[0].dbc, 45);
  EXPECT_DOUBLE_EQ(b.adc_rate_mhz, 3932.16);
  EXPECT_DOUBLE_EQ(b.dac_rate_mhz, 2457.6);
}

TEST(fabric_options, the_board_decides_which_adcs_exist_wherever_it_is_given)
{
  fabric_bench b;
  // The tone comes before the board that makes ADC 7 valid, so ADC numbers cannot be judged
  // against the default board while options are still being read.
  EXPECT_TRUE(parse({"--tone", "7:10:-10", "--board", "ZCU111"}, &b));
  EXPECT_EQ(b.board, fabric_board::zcu111);
  fabric_bench c;
  std::string error;
  // With no board given the default RFSoC4x2 applies, which has no ADC 7, and the reason must name
  // that ADC.
  EXPECT_FALSE(parse({"--tone", "7:10:-10"}, &c, &error));
  EXPECT_NE(error.find("ADC 7"), std::string::npos) << error;
}

TEST(fabric_options, bad_options_are_refused_with_a_reason)
{
  // Several of these would pass a plain number conversion and must still be refused: "nan", a rate
  // of 0, a negative cable length, and "1200x" with its trailing letter. Others have too few or
  // too many fields, name an ADC the board lacks, or, like the last, give no value at all.
  const std::vector<std::vector<std::string>> cases = {
      {"--board", "ZCU102"},
      {"--adc-rate", "fast"},
      {"--adc-rate", "0"},
      {"--dac-rate", "nan"},
      {"--noise", "all"},
      {"--noise", "9:-150"},
      {"--noise", "1:-150:3"},
      {"--tone", "2:1200"},
      {"--tone", "2:1200:-10:5"},
      {"--tone", "-1:1200:-10"},
      {"--tone", "2:1200x:-10"},
      {"--cable", "1:-3"},
      {"--cable", "4:2", "--board", "RFSoC4x2"},
      {"--harmonic", "2:1:30"},
      {"--harmonic", "2:3:-5"},
      {"--fft-size", "30000"},
      {"--fft-engine", "instant"},
      {"--points-per-clock", "0"},
      {"--bogus", "1"},
      {"--tone"},
  };
  for (const auto& words : cases)
  {
    // A new bench and error string for each case keep one refusal from affecting the next.
    fabric_bench b;
    std::string error;
    EXPECT_FALSE(parse(words, &b, &error)) << words[0];
    EXPECT_FALSE(error.empty()) << words[0];
  }
}

// On the RFSoC4x2 the hardware number is 3 - n, so 0 becomes 3 and 3 becomes 0; on the ZCU111, 5
// stays 5. The looped-back DAC differs by board too.
TEST(fabric_options, software_and_hardware_numbers_follow_the_board)
{
  EXPECT_EQ(fabric_adc_hw(fabric_board::rfsoc4x2, 0), 3);
  EXPECT_EQ(fabric_adc_hw(fabric_board::rfsoc4x2, 3), 0);
  EXPECT_EQ(fabric_adc_hw(fabric_board::zcu111, 5), 5);
  EXPECT_EQ(fabric_loopback_dac(fabric_board::rfsoc4x2), 0);
  EXPECT_EQ(fabric_loopback_dac(fabric_board::zcu111), 1);
}

}  // namespace
