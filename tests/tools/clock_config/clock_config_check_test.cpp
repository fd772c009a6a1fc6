/*
 * Checks how the clock configuration program reads its arguments and what its check mode answers.
 * Two parameterized tests run the built program and compare its output, exit status and effect on
 * the rates file, for requests it accepts and for argument lists it must refuse. The remaining
 * tests call the parsing, checking and status functions directly, which gives them unrounded rates
 * and single status words to work with.
 */
#include "board/freqs_file.h"
#include "tests/board/private_board.h"
#include "tests/tools/run_program.h"
#include "board/lmx2594.h"
#include "tools/clock_config/clock_check.h"
#include "tools/clock_config/clock_configure.h"
#include "tools/clock_config/clock_request.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

namespace {

// lstat does not follow links, so even a symbolic link to nothing counts as a file that is still
// there.
bool freqs_file_exists()
{
  struct stat st;
  return lstat(freqs_file_path(), &st) == 0;
}

struct check_case
{
  std::vector<std::string> args;
  const char* out;
  const char* err;
};

class clock_config_check : public private_board, public ::testing::WithParamInterface<check_case>
{};

// A check must not leave an earlier run's rates behind, so an empty file is planted first and has
// to be gone afterwards. Output is compared whole, so any extra line on either stream fails the
// case.
TEST_P(clock_config_check, prints_the_rates_it_would_make_and_removes_the_rates_file)
{
  const check_case& c = GetParam();
  FILE* f = fopen(freqs_file_path(), "w");  // a configuring run's leftover
  ASSERT_NE(f, nullptr);
  fclose(f);
  std::vector<std::string> args = {QEV_CLOCK_CONFIG};
  args.insert(args.end(), c.args.begin(), c.args.end());
  program_result r = run_program(args);
  // Holds for the clamped requests and for the failed search too: those show only in the printed
  // text, not in the exit status.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
  EXPECT_FALSE(freqs_file_exists());
}

INSTANTIATE_TEST_SUITE_P(
    requests, clock_config_check,
    ::testing::Values(check_case{{"-check", "4915.2", "4915.2"}, "4915.200000 4915.200000\n", ""},
                      check_case{{"-check", "1228.8", "4", "2"}, "4915.200000 2457.600000\n", ""},
                      check_case{{"-check", "50", "20000"},
                                 "100.000000 15000.000000\n",
                                 "ADC Frequency 50.000000 is out of range of 100.000000MHz to "
                                 "15000.000000MHz.  Using 100.000000MHz\n"
                                 "DAC Frequency 20000.000000 is out of range of 100.000000MHz to "
                                 "15000.000000MHz.  Using 15000.000000MHz\n"},
                      // The ADC side is clamped and the common frequency follows it: 15000 / 4.
                      check_case{{"-check", "5000", "4", "2"},
                                 "15000.000000 7500.000000\n",
                                 "ADC Frequency 20000.000000 is out of range of 100.000000MHz to "
                                 "15000.000000MHz.  Using 15000.000000MHz\n"},
                      check_case{{"-check", "7500.001", "1000"}, "7500.000999 1000.000000\n", ""},
                      // No synthesizer makes 1000 times 15 GHz: the synchronous search fails and
                      // both rates are 0.
                      check_case{{"-check", "15000", "1", "1000"},
                                 "0.000000 0.000000\n",
                                 "DAC Frequency 15000000.000000 is out of range of 100.000000MHz "
                                 "to 15000.000000MHz.  Using 15000.000000MHz\n"}));

struct usage_case
{
  std::vector<std::string> args;
};

class clock_config_usage : public ::testing::TestWithParam<usage_case>
{};

TEST_P(clock_config_usage, other_argument_lists_print_the_usage_and_end_with_status_20)
{
  std::vector<std::string> args = {QEV_CLOCK_CONFIG};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  program_result r = run_program(args);
  EXPECT_EQ(r.status, 20);
  // run_program passes this same path as argv[0], and the usage text is expected to show it as the
  // program's name.
  std::string first = std::string("\nUsage: ") + QEV_CLOCK_CONFIG + " ";
  EXPECT_EQ(r.out.rfind(first, 0), 0u) << r.out;
  EXPECT_NE(r.out.find("that are the specified multiples of a common frequency.\n"),
            std::string::npos);
  EXPECT_EQ(r.out.substr(r.out.size() - 2), "\n\n");
}

// Covers too many values, -check anywhere but first, a multiple that is zero or not a number, and
// too few values. The nan cases matter because every ordered comparison with NaN is false, so
// limits tested by comparison alone need not stop it.
INSTANTIATE_TEST_SUITE_P(
    arguments, clock_config_usage,
    ::testing::Values(
        usage_case{{"1", "2", "3", "4", "5"}}, usage_case{{"-check", "1", "2", "3", "4"}},
        usage_case{{"1228.8", "4", "2", "-check"}},
        usage_case{{"-check", "1228.8", "0", "2"}},  // a multiple of 0 would divide by 0
        usage_case{{"1228.8", "four", "2"}},
        usage_case{{"-check", "4915.2"}},  // not a configuring run at 0 MHz
        usage_case{{"-check", "nan", "4915.2"}}, usage_case{{"-check", "NAN", "4", "2"}},
        usage_case{{"-check"}}));

// A configuring run sets each synthesizer on its own for the rates the synchronous search found,
// so each of the rates a check reports must be one a single search makes. 6174 x (15000 / 6174)
// MHz came back a rounding step above 15 GHz, which the search refused.
TEST(clock_config_synchronous, each_rate_of_a_check_is_made_by_a_search_of_its_own)
{
  // 3 x 6174 = 18522 is clamped to 15000, which leaves a common frequency of 15000 / 6174, about
  // 2.4295, and a DAC rate of about 116.618. 2142.857143 x 7 = 15000.000001 is just over the
  // limit, so it is clamped as well.
  const std::vector<std::vector<const char*>> cases = {
      {"-check", "3", "6174", "48"},
      {"-check", "1228.8", "4", "2"},
      {"-check", "2142.857143", "7", "1"},  // as QevApp writes 15000 MHz with multiplier 7
  };
  for (const auto& words : cases)
  {
    // Laid out like main's arguments, with the program name first, because the parser takes the
    // count and array as main would.
    std::vector<char*> argv = {(char*)"qev_clock_config"};
    for (const char* w : words)
      argv.push_back((char*)w);
    clock_request request;
    // Some of these requests are out of range; what the parser writes about them is captured and
    // dropped.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(parse_clock_request((int)argv.size(), argv.data(), &request));
    testing::internal::GetCapturedStderr();
    double adc_mhz = 0, dac_mhz = 0;
    // Called in the process to get full doubles: the six decimals the program prints would hide an
    // excess of one rounding step.
    check_clock_request(request, &adc_mhz, &dac_mhz);
    for (double mhz : {adc_mhz, dac_mhz})
    {
      // 0 is what a check reports when its search fails.
      ASSERT_GT(mhz, 0) << words[1];
      auto synthesizer = std::make_unique<LMX2594>(nullptr);
      int one[1] = {1};
      // The result is in Hz. Near 15 GHz, neighbouring doubles are about 2e-6 Hz apart, so the
      // 1e-3 Hz tolerance accepts rounding but not a different rate.
      double made = synthesizer->set_parameters_for_frequency(1, one, false,
                                                              SYNTHESIZER_REFERENCE_HZ, mhz * 1e6);
      EXPECT_NEAR(made, mhz * 1e6, 1e-3) << words[1] << " " << mhz;
    }
  }
}

// The second argument is the word with all its bits set, 8 or 16 bits wide. All ones means locked,
// all zeros means not locked, and any mix is a bad read, as with 0xFF00, whose two bytes are each
// uniform but disagree.
TEST(clock_config_status, a_status_word_that_changed_during_the_read_is_neither_locked_nor_unlocked)
{
  EXPECT_STREQ(lock_status_text(0xFF, 0xFF), "LOCKED    ");
  EXPECT_STREQ(lock_status_text(0x00, 0xFF), "NOT LOCKED");
  EXPECT_STREQ(lock_status_text(0xF0, 0xFF), "LOCK READ BAD");
  EXPECT_STREQ(lock_status_text(0xFFFF, 0xFFFF), "LOCKED    ");
  EXPECT_STREQ(lock_status_text(0xFF00, 0xFFFF), "LOCK READ BAD");
}

}  // namespace
