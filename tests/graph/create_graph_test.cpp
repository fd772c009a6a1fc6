// Graph creation from a configuration: the curve classes, colours and links
// for each graph type, on a virtual RFSoC4x2 of its own.

#include "graph/create_graph.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/app_state.h"
#include "core/converter_numbering.h"
#include "data/freq2_data.h"
#include "data/graph_types.h"
#include "data/time_data.h"
#include "data/fft_scheduler.h"
#include "data/xfer_data.h"
#include "graph/graph.h"
#include "graph/graph_data.h"
#include "tests/data/board_fixture.h"
#include "tests/data/fake_fft_engine.h"
#include "tests/graph/graph_test_display.h"
#include "tests/toolkit/abort_message.h"

namespace {

class create_graph_fixture : public data_board
{
 protected:
  std::unique_ptr<fake_fft_engine> engine;  // the result layout the spectrum curves read

  void SetUp() override
  {
    data_board::SetUp();
    engine = std::make_unique<fake_fft_engine>(4096);
    build_hardware_data_sources();
    build_x_axis_scales();
    build_y_axis_scales();
  }

  // A configuration of that type with the sources of these source numbers.
  graph_config config(int32_t type, std::initializer_list<int32_t> source_numbers,
                      int32_t reference = 0)
  {
    graph_config cfg = make_graph_config(type);
    cfg.reference = reference;
    for (int32_t s : source_numbers)
      for (int i = 0; i < num_hardware_data_sources; i++)
        if (hardware_data_sources[i].type == type && hardware_data_sources[i].source_number == s)
          cfg.source_list_number[cfg.num_hw_sources++] = i;
    EXPECT_EQ(cfg.num_hw_sources, (int)source_numbers.size());
    return cfg;
  }
};

template <class C, class T>
bool is(base_data<T>* curve)
{
  return dynamic_cast<C*>(curve) != nullptr;
}

TEST_F(create_graph_fixture, time_graph_shows_the_capture_memories_of_its_adcs)
{
  graph_config cfg = config(GRAPH_TIME, {0, 2});
  testing::internal::CaptureStdout();
  graph* g = create_graph(cfg);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Setting up time graph with length " + std::to_string(cfg.num_points) +
                     " points.\n"),
            std::string::npos);
  auto* d = dynamic_cast<graph_data<short>*>(g->data);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->num_curves, 2);
  auto* c1 = dynamic_cast<time_data<short>*>(d->curves[1]);
  ASSERT_NE(c1, nullptr);
  EXPECT_EQ(c1->address, 0xB0000000u + 0x20000u * source_adc_hw(2));
  EXPECT_EQ(g->colors[0], source_color(0));
  EXPECT_EQ(g->colors[1], source_color(2));
  EXPECT_EQ(g->num_points, cfg.num_points);
  delete g;
}

TEST_F(create_graph_fixture, spectrum_and_magnitude_graphs_get_one_curve_per_source)
{
  graph_config band2 = config(GRAPH_BAND2, {3, 1, 0});
  graph* g = create_graph(band2);
  auto* d = dynamic_cast<graph_data<float>*>(g->data);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->num_curves, 3);
  for (int k = 0; k < 3; k++)
    EXPECT_TRUE(is<freq2_data<float>>(d->curves[k])) << k;
  EXPECT_EQ(dynamic_cast<freq2_data<float>*>(d->curves[0])->source_number, 3);
  EXPECT_EQ(dynamic_cast<freq2_data<float>*>(d->curves[0])->type, GRAPH_BAND2);
  EXPECT_EQ(g->colors[0], source_color(3));
  EXPECT_EQ(g->colors[2], source_color(0));
  EXPECT_DOUBLE_EQ(d->x_data_start, band2.x_data_start);
  delete g;

  graph_config mag = config(GRAPH_BAND1_XFER_MAG, {1, 2}, 0);
  g = create_graph(mag);
  d = dynamic_cast<graph_data<float>*>(g->data);
  ASSERT_EQ(d->num_curves, 2);
  for (int k = 0; k < 2; k++)
  {
    auto* x = dynamic_cast<xfer_data<float>*>(d->curves[k]);
    ASSERT_NE(x, nullptr) << k;
    EXPECT_EQ(x->reference, 0);
    EXPECT_EQ(x->graph, static_cast<curve_graph*>(g));
  }
  EXPECT_EQ(g->colors[1], source_color(2));
  EXPECT_EQ(g->colors[12], source_color(0));  // the reference, byte 22 of the title
  delete g;
}

struct fitted_case
{
  int32_t type;
};

class fitted_line : public create_graph_fixture, public testing::WithParamInterface<fitted_case>
{};

// Phase and group delay: the fitted line in white first, then the measurement
// in the source's colour, which posts its status through the graph.
TEST_P(fitted_line, curve_zero_is_the_line_curve_one_the_measurement)
{
  graph_config cfg = config(GetParam().type, {1}, 0);
  graph* g = create_graph(cfg);
  auto* d = dynamic_cast<graph_data<float>*>(g->data);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->num_curves, 2);
  auto* fit = dynamic_cast<xfer_data_interp<float>*>(d->curves[0]);
  auto* x = dynamic_cast<xfer_data<float>*>(d->curves[1]);
  ASSERT_TRUE(fit && x);
  EXPECT_EQ(x->fit_curve, fit);
  EXPECT_EQ(x->source_number, 1);
  EXPECT_EQ(x->graph, static_cast<curve_graph*>(g));
  EXPECT_EQ(g->colors[0], 0xFFFF);
  EXPECT_EQ(g->colors[1], source_color(1));
  g->curve_post_status("Average delay 48.000ns");
  EXPECT_STREQ(g->status_texts[0], "Average delay 48.000ns");
  delete g;
}

INSTANTIATE_TEST_SUITE_P(graph, fitted_line,
                         testing::Values(fitted_case{GRAPH_BAND1_XFER_PHASE},
                                         fitted_case{GRAPH_BAND1_XFER_GROUP_DELAY},
                                         fitted_case{GRAPH_BAND2_XFER_PHASE},
                                         fitted_case{GRAPH_BAND2_XFER_GROUP_DELAY},
                                         fitted_case{GRAPH_BAND1_XFER_PHASE_DEBUG},
                                         fitted_case{GRAPH_BAND2_XFER_PHASE_DEBUG}));

// The configuration remembers the zoom: the graph writes its view into it.
TEST_F(create_graph_fixture, the_configuration_follows_the_visible_x_range)
{
  graph_config cfg = config(GRAPH_BAND1, {0});
  graph* g = create_graph(cfg);
  EXPECT_EQ(cfg.xmin, g->view_xmin);
  EXPECT_EQ(cfg.xmax, g->view_xmax);
  EXPECT_TRUE(g->set_x_range(false, 100, 300));
  EXPECT_EQ(cfg.xmin, 100);
  EXPECT_EQ(cfg.xmax, 300);
  g->curve_adopt_view_x(200, 400);
  EXPECT_EQ(cfg.xmin, 200);
  EXPECT_EQ(g->view_xmax, 400);
  EXPECT_TRUE(g->needs_redraw);
  // A spectrum proposes -110 … -10 dB before any data arrives.
  EXPECT_NEAR(g->view_ymin, -120, 1e-9);
  EXPECT_NEAR(g->view_ymax, 0, 1e-9);
  delete g;
}

bool all_gaps(const std::vector<float>& pairs)
{
  for (float v : pairs)
    if (!std::isnan(v))
      return false;
  return true;
}

// Curves start as zeros, which would read as a full-scale spectrum or a transfer of 0 dB: a new
// graph draws none of its curves until the engine has delivered their first result.
TEST_F(create_graph_fixture, a_new_graph_draws_no_curve_before_its_first_result)
{
  for (int32_t b = 0; b < 4096; b++)
    for (int channel : {0, 1})
      engine->set(channel, b, 1000, 0);
  struct
  {
    graph_config cfg;
    int32_t first, second;  // the sources the engine delivers
  } cases[] = {
      {config(GRAPH_BAND1, {2}), 2, 3},
      {config(GRAPH_BAND1_XFER_MAG, {1}, 0), 0, 1},
      {config(GRAPH_BAND1_XFER_PHASE, {1}, 0), 0, 1},
  };
  graphs_running = true;
  struct stop_graphs
  {
    ~stop_graphs() { graphs_running = false; }
  } stop;
  for (auto& c : cases)
  {
    graph_test_display screen{1920, 1080};
    graph* g = create_graph(c.cfg);
    screen.add(g);
    for (int frame = 0; frame < 3; frame++)
    {
      g->tick();  // the engine has nothing for these curves yet
      screen.frame();
    }
    ASSERT_EQ(screen.curves.size(), 3u * g->num_curves) << c.cfg.type;
    for (auto& call : screen.curves)
    {
      EXPECT_FALSE(call.pairs.empty());
      EXPECT_TRUE(all_gaps(call.pairs)) << c.cfg.type;
    }

    selected_first = c.first;
    selected_second = c.second;
    g->tick();
    screen.forget();
    screen.frame();
    ASSERT_EQ(screen.curves.size(), (size_t)g->num_curves);
    // The measurement is the last curve (a phase graph's fitted line comes first).
    EXPECT_FALSE(all_gaps(screen.curves.back().pairs)) << c.cfg.type;
    delete g;
  }
}

TEST_F(create_graph_fixture, phase_graph_of_two_sources_aborts)
{
  graph_config cfg = config(GRAPH_BAND1_XFER_PHASE, {1, 2}, 0);
  EXPECT_ABORT_WITH_MESSAGE(
      create_graph(cfg),
      "ERROR: creating transfer phase or group delay graph with more than one curve.");
}

TEST_F(create_graph_fixture, a_type_without_graph_data_aborts)
{
  graph_config cfg = config(GRAPH_BAND1, {0});
  cfg.type = GRAPH_IMPULSE_RESPONSE;
  EXPECT_ABORT_WITH_MESSAGE(create_graph(cfg), "Error creating hardware graph data.");
}

}  // namespace
