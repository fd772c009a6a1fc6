/*
 * Checks the tables of data sources and axis scales that the program builds for a board, and the
 * graph configurations derived from them. The tables and the configuration are globals, so a test
 * that reads them first calls `configure`, which sets the board, rebuilds the configuration and
 * then refills the tables. Count and default checks run over parameter tables, and the remaining
 * tests pin single rules such as what a rate change leaves alone. The checks of type names and
 * families need no board and skip that step.
 */
#include "core/app_config.h"
#include "core/app_state.h"
#include "data/graph_config.h"
#include "data/graph_types.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Order matters here: board flags and configuration come first, then the derived rates, then the
// three builders that fill the global tables from them.
void configure(bool rfsoc4x2, bool loopback, int32_t fft_points = 4096,
               int64_t rate_hz = 4915200000)
{
  board_is_rfsoc4x2 = rfsoc4x2;
  board_is_zcu111 = !rfsoc4x2;
  // Resetting the whole configuration drops whatever an earlier case left behind, so it has to
  // come before the assignments below.
  current_config = app_config{};
  current_config.dac_loopback = loopback;
  current_config.fft_output_size = fft_points;
  current_config.adc_sampling_rate_hz = rate_hz;
  update_derived_rates();
  build_hardware_data_sources();
  build_x_axis_scales();
  build_y_axis_scales();
}

struct count_case
{
  bool rfsoc4x2;
  bool loopback;
  int32_t sources;     // the catalogue without waterfalls
  int32_t waterfalls;  // the waterfall entries after them
};

// Without loopback, the eleven ordinary types and two waterfall types each have one entry per ADC:
// 11 * 4 = 44 and 2 * 4 = 8, or 88 and 16 with eight ADCs. Loopback adds equally many ordinary and
// waterfall entries: 4 of each on the first board, 16 on the other.
const count_case COUNT_CASES[] = {
    {true, false, 44, 8}, {true, true, 48, 12}, {false, false, 88, 16}, {false, true, 104, 32}};

class CatalogueCounts : public testing::TestWithParam<count_case>
{};

}  // namespace

TEST_P(CatalogueCounts, SourcesScalesAndGroupOrder)
{
  const count_case& c = GetParam();
  configure(c.rfsoc4x2, c.loopback);
  EXPECT_EQ(num_hardware_data_sources, c.sources + c.waterfalls);
  // Waterfall entries only at the end, so every earlier position keeps its source.
  for (int i = 0; i < num_hardware_data_sources; i++)
    EXPECT_EQ(is_waterfall_type(hardware_data_sources[i].type), i >= c.sources) << i;
  // The scale counts are the same in all four cases, unlike the source counts: scales depend on
  // neither the board nor loopback.
  EXPECT_EQ(num_x_axis_scales, 44 + 8);
  EXPECT_EQ(num_y_axis_scales, 21 + 4);
  for (int i = 0; i < num_x_axis_scales; i++)
    EXPECT_EQ(is_waterfall_type(x_axis_scales[i].type), i >= 44) << i;
  for (int i = 0; i < num_y_axis_scales; i++)
    EXPECT_EQ(is_waterfall_type(y_axis_scales[i].type), i >= 21) << i;

  // Every graph type but the two without a source has its sources, ADCs counted upward.
  const int adcs = c.rfsoc4x2 ? 4 : 8;
  // Types 9 and 10 are left out because they have no source; the death test below covers them.
  for (int32_t type : {0, 1, 2, 3, 4, 5, 6, 7, 8, -10, -9, 11, 12})
  {
    int found = 0;
    // Looped-back DACs are numbered from 8, so the limit keeps them out of the ADC count.
    for (int i = 0; i < num_hardware_data_sources; i++)
      if (hardware_data_sources[i].type == type && hardware_data_sources[i].source_number < 8)
      {
        // `found` is both the next number expected and the running count, so a gap, a duplicate or
        // a swapped pair fails here.
        EXPECT_EQ(hardware_data_sources[i].source_number, found++) << type;
      }
    EXPECT_EQ(found, adcs) << type;
  }
  // Spectra propose their y range; a time graph opens at the ADC's full scale.
  for (int i = 0; i < num_hardware_data_sources; i++)
  {
    bool time = hardware_data_sources[i].type == GRAPH_TIME;
    EXPECT_EQ(hardware_data_sources[i].ymin, time ? -32768 : 0);
    EXPECT_EQ(hardware_data_sources[i].ymax, time ? 32767 : 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, CatalogueCounts, testing::ValuesIn(COUNT_CASES));

TEST(Catalogue, LoopedBackDacsFollowTheBandTwoAdcs)
{
  configure(true, true);
  for (int i : {12, 13})
    EXPECT_EQ(hardware_data_sources[i].type, 1) << i;
  for (int i : {14, 15})
    EXPECT_EQ(hardware_data_sources[i].type, 5) << i;
  EXPECT_EQ(hardware_data_sources[12].source_number, 8);
  EXPECT_EQ(hardware_data_sources[13].source_number, 9);
  // Counted in bins: band 2 starts at bin F, and 4096 * 0.6 MHz gives the 2457.6 MHz expected of
  // type 5 below.
  EXPECT_EQ(hardware_data_sources[15].x_data_start, 4096);
}

struct config_case
{
  int32_t type;
  const char* x_label;
  // In the unit of `x_label`. `xmax` is the last point, not the band edge: for type 5, 2457.6 +
  // 4095 * 0.6 = 4914.6.
  double x_data_start, xmin, xmax, x_step;
  const char* y_label;
  double y_scale;
  int32_t num_points;
  // Zero by default, so only the time graph's row has to spell out a range.
  double ymin = 0, ymax = 0;
};

// F = 4096, R = 4915.2 MHz: a bin is R / 2F = 0.6 MHz.
const config_case CONFIG_CASES[] = {
    // The whole capture of 8192 samples, its trigger 2048 in, at full scale.
    {0, "Microseconds", 0, -2048 / 4915.2, 6143 / 4915.2, 1 / 4915.2, "Raw Value", 1, 8192, -32768,
     32767},
    {1, "MHz", 0, 0, 4095 * 0.6, 0.6, "dBFS", 1, 4096},
    {5, "MHz", 2457.6, 2457.6, 4914.6, 0.6, "dBFS", 1, 4096},
    {4, "MHz", 0, 0, 4095 * 0.6, 0.6, "Nanoseconds", 1, 4096},
    {-9, "MHz", 2457.6, 2457.6, 4914.6, 0.6, "Cycles", 1, 4096},
};

class MakeGraphConfig : public testing::TestWithParam<config_case>
{};

TEST_P(MakeGraphConfig, DefaultsOfTheType)
{
  const config_case& c = GetParam();
  configure(true, false);
  graph_config g = make_graph_config(c.type);
  EXPECT_EQ(g.type, c.type);
  EXPECT_EQ(g.averaging, 4);
  EXPECT_EQ(g.num_hw_sources, 0);
  EXPECT_EQ(g.reference, 0);
  EXPECT_EQ(g.num_points, c.num_points);
  EXPECT_STREQ(g.title, "Graph with no Specified Sources");
  EXPECT_STREQ(g.x_label, c.x_label);
  EXPECT_NEAR(g.x_data_start, c.x_data_start, 1e-9);
  EXPECT_NEAR(g.xmin, c.xmin, 1e-9);
  EXPECT_NEAR(g.xmax, c.xmax, 1e-9);
  EXPECT_NEAR(g.x_data_step, c.x_step, 1e-12);
  EXPECT_STREQ(g.y_label, c.y_label);
  EXPECT_EQ(g.y_scale_factor, c.y_scale);
  EXPECT_EQ(g.ymin, c.ymin);
  EXPECT_EQ(g.ymax, c.ymax);
  // The first list entry already points at a source of the right type, although the number of
  // sources is still 0.
  EXPECT_EQ(hardware_data_sources[g.source_list_number[0]].type, c.type);
}

INSTANTIATE_TEST_SUITE_P(Types, MakeGraphConfig, testing::ValuesIn(CONFIG_CASES));

// A waterfall takes the axes of its spectrum band and starts without averaging.
TEST(Catalogue, WaterfallsTakeTheAxesOfTheirBand)
{
  configure(true, false);
  for (int32_t type : {11, 12})
  {
    SCOPED_TRACE(type);
    graph_config w = make_graph_config(type);
    graph_config s = make_graph_config(waterfall_spectrum_type(type));
    EXPECT_EQ(w.averaging, 0);
    EXPECT_EQ(w.num_points, s.num_points);
    EXPECT_EQ(w.x_data_start, s.x_data_start);
    EXPECT_EQ(w.x_data_step, s.x_data_step);
    EXPECT_EQ(w.xmin, s.xmin);
    EXPECT_EQ(w.xmax, s.xmax);
    EXPECT_STREQ(w.x_label, s.x_label);
    EXPECT_STREQ(w.y_label, "dBFS");
    EXPECT_EQ(w.ymin, w.ymax);
  }
}

TEST(Catalogue, RateChangeRebuildsOnlyTheXScales)
{
  configure(true, false);
  int samples = -1;
  for (int i = 0; i < num_y_axis_scales; i++)
    if (y_axis_scales[i].type == 4 && std::string(y_axis_scales[i].name) == "Samples")
      samples = i;
  // Stops the test before -1 could be used as an index.
  ASSERT_GE(samples, 0);
  // Saved before the rate changes, to compare with afterwards.
  const double samples_factor = y_axis_scales[samples].factor;
  current_config.adc_sampling_rate_hz = 2457600000;
  update_derived_rates();
  build_x_axis_scales();
  graph_config g = make_graph_config(1);
  // Half the rate halves the bin: 2457.6 MHz / 8192 = 0.3 MHz.
  EXPECT_NEAR(g.x_data_step, 0.3, 1e-12);
  // The group-delay "Samples" unit keeps the start-up rate.
  EXPECT_STREQ(y_axis_scales[samples].name, "Samples");
  EXPECT_EQ(y_axis_scales[samples].factor, samples_factor);
  // Samples per nanosecond at 4915.2 MHz; a rebuild at the new rate would have given 2.4576.
  EXPECT_NEAR(samples_factor, 4.9152, 1e-12);
}

TEST(Catalogue, PrintGraphConfig)
{
  configure(true, false);
  graph_config g = make_graph_config(1);
  // One source at position 5, so that the output includes a source line.
  g.num_hw_sources = 1;
  g.source_list_number[0] = 5;
  testing::internal::CaptureStdout();
  print_graph_config(g);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "graph_config contents:\n  type              = 1\n  data_type         = 3\n"
            "  num_hw_sources    = 1\n    source_list_number[0] = 0x00000005 with reference "
            "0x00000000\n  num_points        = 4096\n  x_data_start      = 0.000000\n"
            "  x_data_step       = 0.600000\n  y_scale_factor    = 1.000000\n"
            "  title             = \"Graph with no Specified Sources\"\n"
            "  x_label           = \"MHz\"\n  y_label           = \"dBFS\"\n"
            "  xmin              = 0.000000\n  xmax              = 2457.000000\n"
            "  ymin              = 0.000000\n  ymax              = 0.000000\n\n");
}

namespace {

// A death test matches its pattern against stderr only, so this points stdout there. It is called
// inside the `EXPECT_DEATH` statement and thus affects only the child process.
void to_stderr()
{
  dup2(2, 1);
}

}  // namespace

TEST(CatalogueDeathTest, TypesWithoutSourcesCannotBeMade)
{
  configure(true, false);
  // The extra parentheses keep the comma expression a single macro argument.
  EXPECT_DEATH((to_stderr(), make_graph_config(9)), "ERROR: no source matching graph type.");
  EXPECT_DEATH((to_stderr(), make_graph_config(10)), "ERROR: no source matching graph type.");
}

TEST(GraphTypes, NamesAndFamilies)
{
  // Codes can be negative, so a name is looked up through its position, never by the code itself.
  EXPECT_STREQ(graph_type_names[graph_type_position(-10)], "Band 1 Xfer Phase Debug");
  EXPECT_STREQ(graph_type_names[graph_type_position(8)], "Band 2 Xfer Group Delay");
  // The waterfalls took the next codes; the code after them is no type.
  EXPECT_STREQ(graph_type_names[graph_type_position(11)], "Band 1 Waterfall");
  EXPECT_STREQ(graph_type_names[graph_type_position(12)], "Band 2 Waterfall");
  EXPECT_EQ(graph_type_position(13), -1);
  EXPECT_EQ(waterfall_spectrum_type(11), 1);
  EXPECT_EQ(waterfall_spectrum_type(12), 5);
  EXPECT_TRUE(is_band2_type(12));
  // A waterfall belongs to a band but counts as neither a spectrum nor a transfer type, even
  // though it maps to a spectrum type above.
  EXPECT_FALSE(is_band2_type(11) || is_spectrum_type(11) || is_transfer_type(12));
  for (int32_t t : {2, 3, 4, -10})
    EXPECT_EQ(reference_spectrum_type(t), 1) << t;
  for (int32_t t : {6, 7, 8, -9})
    EXPECT_EQ(reference_spectrum_type(t), 5) << t;
  EXPECT_TRUE(is_phase_type(-9));
  EXPECT_FALSE(is_transfer_type(5));
}
