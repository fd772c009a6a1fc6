/*
 * Tests the path from a captured signal to a trigger: finding the level crossing between samples,
 * placing samples in capture memory, and programming the trigger registers, along with two small
 * checks on clock rates and tile state names. The crossing search runs on samples held in memory.
 * The register test sets the global board, configuration and trigger values first, then calls the
 * setup and capture functions and reads the registers back.
 */
#include "core/app_config.h"
#include "core/app_state.h"
#include "core/capture_memory.h"
#include "core/check_clocks.h"
#include "core/fpga_addresses.h"
#include "core/hwalloc.h"
#include "core/rfdc_control.h"
#include "core/trigger.h"
#include "app/trigger_detection.h"
#include "data/graph_config.h"
#include "tests/app/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// Serves samples from a vector. at() throws for an index outside the capture, a negative one
// included since the cast makes it huge, so a search that runs off either end fails the test.
class samples_of : public capture_samples
{
 public:
  std::vector<int16_t> x;
  int16_t sample(int32_t m) const override { return x.at((size_t)m); }
};

// A capture of 100 samples at -50 with the given samples from position 40 on.
samples_of capture_with(std::vector<int16_t> around)
{
  // At most 60 samples fit, from position 40 to the end at 99; the rest stay at -50, below the
  // levels used.
  samples_of s;
  s.x.assign(100, -50);
  for (size_t i = 0; i < around.size(); i++)
    s.x[40 + i] = around[i];
  return s;
}

struct crossing_case
{
  const char* what;
  std::vector<int16_t> samples;  // from index 40
  int32_t expected_from;         // where the search starts
  int32_t level;
  bool found;
  float position;
};

// The first case starts at 42, where 30 is above level 0, and steps back to -10 at 41: 41 + 10 /
// 40 = 41.25. The ramp case starts below the level and goes forward instead, to 41 + 100 / 200 =
// 41.5.
const crossing_case CROSSING_CASES[] = {
    {"back one sample and interpolate", {-100, -10, 30, 90}, 42, 0, true, 41.25f},
    {"a sample on the level is the crossing", {-100, 0, 30}, 41, 0, true, 41.0f},
    {"a sample at the start position already above", {-10, 30, 90}, 41, 0, true, 40.25f},
    {"a ramp from far below", {-300, -100, 100, 300}, 40, 0, true, 41.5f},
    {"nothing reaches the level: no trigger", {}, 40, 0, false, 40.0f},
    {"back over a flat top to the last sample below",
     {-100, 20, 20, 20},
     43,
     10,
     true,
     40.0f + 110.0f / 120},
};

class TriggerCrossing : public testing::TestWithParam<crossing_case>
{};

}  // namespace

TEST_P(TriggerCrossing, RefinedToAFractionOfASample)
{
  const crossing_case& c = GetParam();
  samples_of s = capture_with(c.samples);
  float position = -1;
  EXPECT_EQ(find_trigger_crossing(s, 100, c.expected_from, c.level, &position), c.found) << c.what;
  // Without a crossing the position must be the start of the search. The -1 set before the call
  // would show a result left unwritten.
  EXPECT_FLOAT_EQ(position, c.found ? c.position : (float)c.expected_from) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Captures, TriggerCrossing, testing::ValuesIn(CROSSING_CASES));

// With equal neighbours there is no slope to divide by, so the search reports no crossing and
// returns the start, 5.
TEST(TriggerCrossingEdges, FirstSampleAboveAndEqualNeighboursReportNoCrossing)
{
  samples_of s;
  s.x.assign(10, 50);  // all above: back to sample 0, whose neighbour is equal
  float position;
  EXPECT_FALSE(find_trigger_crossing(s, 10, 5, 0, &position));
  EXPECT_EQ(position, 5.0f);
  s.x[0] = 100;  // sample 0 above the level, sample 1 lower: extrapolated below 0
  EXPECT_TRUE(find_trigger_crossing(s, 10, 5, 0, &position));
  EXPECT_FLOAT_EQ(position, 0.0f + (0.0f - 100) / (50 - 100));
}

// A clock takes 8 slots even when it carries 6 samples. Sample 7 is the second of clock 1, so its
// word is 8 + 1 = 9.
TEST(CaptureMemory, SlotsOfNonPowerOfTwoClocks)
{
  struct
  {
    int64_t sample;
    int32_t per_clock;
    int64_t word;
  } cases[] = {{7, 6, 9}, {5, 6, 5}, {12, 6, 16}, {7, 8, 7}, {8191, 8, 8191}};
  for (const auto& c : cases)
    EXPECT_EQ(capture_word(c.sample, c.per_clock), c.word) << c.sample << " " << c.per_clock;
  EXPECT_EQ(capture_memory_words(8192, 8), 8192);
  // 8192 samples at 6 per clock fill 1366 clocks of 8 slots: the last sample is word 10921.
  EXPECT_EQ(capture_memory_words(8192, 6), 1366 * 8);
  EXPECT_GT(capture_memory_words(8192, 6), capture_word(8191, 6));
}

TEST(ClockVerdict, TenKilohertzEitherWay)
{
  // Unsigned, so a plain difference would wrap for a clock slower than expected; the lower limits
  // check that side.
  const uint32_t e = 614400000;
  EXPECT_TRUE(clock_is_good(e, e + 10000));
  EXPECT_TRUE(clock_is_good(e, e - 10000));
  EXPECT_FALSE(clock_is_good(e, e + 10001));
  EXPECT_FALSE(clock_is_good(e, e - 10001));
  EXPECT_FALSE(clock_is_good(e, 0));
}

TEST(TileStates, NamesOfEveryState)
{
  const char* names[17] = {
      "Unknown and bad state",   "Device Power-up",         "Device Power-up",
      "Power Supply Adjustment", "Power Supply Adjustment", "Power Supply Adjustment",
      "Clock Configuration",     "Clock Configuration",     "Clock Configuration",
      "Clock Configuration",     "Clock Configuration",     "ADC Calibrationtion",
      "ADC Calibrationtion",     "ADC Calibrationtion",     "Wait for AXI4S Reset Release",
      "Normal Operation",        "Unknown and bad state"};
  // Entry 0 only keeps the indexes in line with the states. State 16, one past the last real one,
  // must read as unknown.
  for (uint32_t state = 1; state <= 16; state++)
    EXPECT_STREQ(tile_state_name(state), names[state]) << state;
}

namespace {

class TriggerBlock : public testing::Test
{
 protected:
  temp_dir dir;
  void SetUp() override { setenv("QEV_BOARD_DIR", (dir.path + "/board").c_str(), 1); }
  // Later tests in the process must not inherit a path into a directory that is about to be
  // deleted.
  void TearDown() override { unsetenv("QEV_BOARD_DIR"); }
};

}  // namespace

// 8192 samples at 8 per clock: the crossing lands at L = 2048; the counts are in clocks.
TEST_F(TriggerBlock, SetUpProgramsTheCounts)
{
  board_is_rfsoc4x2 = true;
  current_config = app_config{};
  update_derived_rates();
  build_hardware_data_sources();
  trigger_source = 1;
  trigger_level = 1000;
  setup_trigger_detection();
  volatile uint32_t* regs = hwalloc_block(TRIGGER_ADDRESS, TRIGGER_LENGTH);
  EXPECT_EQ(regs[0], 0u);
  EXPECT_EQ(regs[1], 0u);
  EXPECT_EQ(regs[2], 306u);
  EXPECT_EQ(regs[5], 768u);
  // The lower threshold is the level minus 200: 1000 gives 800.
  EXPECT_EQ(regs[3], 800u);
  EXPECT_EQ(regs[4], 1000u);
  // No fabric answers here: the control word read back is the 1 written, no trigger bit.
  trigger_level = -2000;
  trigger_capture();
  EXPECT_EQ(regs[1], 2u);  // ADC B is block 2
  // Negative levels are stored as 16 bits without sign extension: -2200 becomes 63336.
  EXPECT_EQ(regs[3], (uint32_t)(uint16_t)-2200);
  EXPECT_EQ(regs[4], (uint32_t)(uint16_t)-2000);
  EXPECT_EQ(regs[0], 0u);
}
