#include "core/app_state.h"
#include "selftest/selftest_paths.h"
#include "selftest/selftest_report.h"
#include "selftest/selftest_run.h"
#include "tests/app/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

struct paths_case
{
  const char* text;
  bool rfsoc4x2;
  int count;  // -1: refused
  int first_dac, first_adc, last_dac, last_adc;
};

const paths_case PATHS_CASES[] = {
    {"DAC B -> ADC A, DAC B -> ADC B", true, 2, 1, 0, 1, 1},
    {"  DAC A->ADC D  ", true, 1, 0, 3, 0, 3},
    {"none", true, 0, 0, 0, 0, 0},
    {" none ", false, 0, 0, 0, 0, 0},
    {"DAC 7 -> ADC 0, DAC 0 -> ADC 7", false, 2, 7, 0, 0, 7},
    {"DAC C -> ADC A", true, -1, 0, 0, 0, 0},   // the RFSoC4x2 has two DACs
    {"DAC B -> ADC E", true, -1, 0, 0, 0, 0},   // and four ADCs
    {"DAC 1 -> ADC 0", true, -1, 0, 0, 0, 0},   // ZCU111 labels on the RFSoC4x2
    {"DAC B to ADC A", true, -1, 0, 0, 0, 0},   // no arrow
    {"DAC B -> ADC A,", true, -1, 0, 0, 0, 0},  // an empty item
    {"", true, -1, 0, 0, 0, 0},
};

class SelftestPaths : public testing::TestWithParam<paths_case>
{};

}  // namespace

TEST_P(SelftestPaths, ReadsTheLabelsTheMenusShow)
{
  const paths_case& c = GetParam();
  board_is_rfsoc4x2 = c.rfsoc4x2;
  board_is_zcu111 = !c.rfsoc4x2;
  selftest_path_list list;
  char error[200] = "";
  const bool ok = parse_selftest_paths(c.text, c.rfsoc4x2 ? 2 : 8, c.rfsoc4x2 ? 4 : 8, &list, error,
                                       sizeof error);
  ASSERT_EQ(ok, c.count >= 0) << c.text << ": " << error;
  if (!ok)
  {
    EXPECT_NE(error[0], 0);
    return;
  }
  ASSERT_EQ(list.count, c.count);
  if (c.count == 0)
    return;
  EXPECT_EQ(list.paths[0].dac, c.first_dac);
  EXPECT_EQ(list.paths[0].adc, c.first_adc);
  EXPECT_EQ(list.paths[c.count - 1].dac, c.last_dac);
  EXPECT_EQ(list.paths[c.count - 1].adc, c.last_adc);
}

INSTANTIATE_TEST_SUITE_P(Texts, SelftestPaths, testing::ValuesIn(PATHS_CASES));

// The defaults read as paths of their own boards: the Quick Start's two, the XM500's eight.
TEST(SelftestPathDefaults, AreTheBoardsUsualLoopback)
{
  selftest_path_list list;
  char error[200];
  board_is_rfsoc4x2 = true;
  ASSERT_TRUE(parse_selftest_paths(default_selftest_paths(), 2, 4, &list, error, sizeof error));
  ASSERT_EQ(list.count, 2);
  board_is_rfsoc4x2 = false;
  board_is_zcu111 = true;
  ASSERT_TRUE(parse_selftest_paths(default_selftest_paths(), 8, 8, &list, error, sizeof error));
  ASSERT_EQ(list.count, 8);
  for (int n = 0; n < 8; n++)
  {
    EXPECT_EQ(list.paths[n].adc, n);
    EXPECT_EQ(list.paths[n].dac, 7 - n);
  }
}

TEST(SelftestArrival, FollowsTheDacZoneAndTheAdcSampling)
{
  struct
  {
    double set, adc, dac;
    int zone;
    double arrives;
  } cases[] = {
      {368.64, 4915.2, 4915.2, 1, 368.64},
      {368.64, 4915.2, 4915.2, 2, 368.64},   // image at 4546.56 folds back onto the tone
      {368.64, 4915.2, 2457.6, 2, 2088.96},  // image below the ADC's half rate
      {1000.0, 2457.6, 4915.2, 1, 1000.0},
      {1500.0, 2457.6, 4915.2, 1, 957.6},   // above the ADC's half rate: aliased
      {368.64, 2457.6, 4915.2, 2, 368.64},  // 4546.56 folds twice
  };
  for (const auto& c : cases)
    EXPECT_NEAR(selftest_arrival_mhz(c.set, c.zone, c.adc, c.dac), c.arrives, 1e-9)
        << c.set << " zone " << c.zone << " adc " << c.adc << " dac " << c.dac;
}

// The result file gives back what was written, a figure holding the separator included, and a
// summary that names the failed checks.
TEST(SelftestResultFile, KeepsEveryLineAndTheVerdict)
{
  temp_dir dir;
  setenv("QEV_BOARD_DIR", dir.path.c_str(), 1);
  selftest_report r;
  snprintf(r.time, sizeof r.time, "2027-01-05 06:00:00");
  r.add("Design identity", SELFTEST_PASS, "design %d.%d.%d", 4, 3, 0);
  r.add("DAC B -> ADC A at 368.640 MHz", SELFTEST_FAIL, "no tone: a | b");
  r.add("Clock chips", SELFTEST_SKIP, "no clock command");
  EXPECT_FALSE(r.passed);
  char text[400], error[200];
  r.summary(text, sizeof text);
  EXPECT_STREQ(text, "Self test FAIL: 1 of 3 checks failed: DAC B -> ADC A at 368.640 MHz.");
  ASSERT_TRUE(write_selftest_result(r, error, sizeof error)) << error;
  EXPECT_EQ(std::string(selftest_result_path()), dir.path + "/selftest.result");

  selftest_report back;
  ASSERT_TRUE(read_selftest_result(&back));
  EXPECT_STREQ(back.time, r.time);
  EXPECT_FALSE(back.passed);
  EXPECT_TRUE(back.finished);
  ASSERT_EQ(back.line_count, 3);
  for (int i = 0; i < 3; i++)
  {
    EXPECT_STREQ(back.lines[i].check, r.lines[i].check);
    EXPECT_STREQ(back.lines[i].figure, r.lines[i].figure);
    EXPECT_EQ(back.lines[i].verdict, r.lines[i].verdict);
  }
  unsetenv("QEV_BOARD_DIR");
}

// A report that fills up keeps its last line for the end: the generators' line is never lost.
TEST(SelftestReport, AFullReportKeepsItsLastLine)
{
  selftest_report r;
  for (int i = 0; i < selftest_report::MAX_LINES + 5; i++)
    r.add("Line", SELFTEST_PASS, "%d", i);
  r.add("Generators off", SELFTEST_PASS, "silent");
  EXPECT_EQ(r.line_count, selftest_report::MAX_LINES);
  EXPECT_STREQ(r.lines[selftest_report::MAX_LINES - 1].check, "Generators off");
  char text[400];
  r.summary(text, sizeof text);
  EXPECT_STREQ(text, "Self test PASS: 96 checks passed.");
}
