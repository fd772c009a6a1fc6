// Curve data of a graph: the visible range, the reduction to min/max columns,
// the y range it proposes, the "No Trigger" notice and the warning text.

#include "graph/graph_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/graph/fake_curve.h"
#include "tests/graph/graph_test_display.h"
#include "tests/toolkit/abort_message.h"

namespace {

std::vector<float> ramp(int n)
{
  std::vector<float> v(n);
  for (int i = 0; i < n; i++)
    v[i] = (float)i;
  return v;
}

// A graph of float curves shown on a full-size display; the view is set by
// hand so that each case controls exactly which points are visible.
struct float_graph
{
  graph_test_display screen{1920, 1080};
  curve_counts counts;
  graph_data<float>* data;
  graph* g;

  float_graph(std::vector<std::vector<float>> curves, double start, double step, double y_scale = 1,
              int type = 1)
  {
    int n = curves.empty() ? 0 : (int)curves[0].size();
    data = new graph_data<float>(type, (int)curves.size(), n, start, step, y_scale);
    for (size_t k = 0; k < curves.size(); k++)
      data->curves[k] = new fake_curve<float>(curves[k], &counts);
    g = new graph(data, "Title", "MHz", "dBFS", start, start + (n - 1) * step, -1, 1);
    screen.add(g);
    screen.frame();
    screen.forget();
  }
  void view(double xmin, double xmax)
  {
    g->view_xmin = xmin;
    g->view_xmax = xmax;
  }
  void draw()
  {
    screen.forget();
    data->draw(*g);
  }
};

struct range_case
{
  int points;
  double view_min, view_max;
  int pairs;
  float first_x, x_step;
};

class visible_range : public ::testing::TestWithParam<range_case>
{};

// The margins of one point before (even index) and 17 after; groups of a
// power of two keep at most 2000 (2001 when the halving leaves a rest) columns.
TEST_P(visible_range, columns_and_their_x)
{
  const range_case& c = GetParam();
  float_graph f({ramp(c.points)}, 0, 1);
  f.view(c.view_min, c.view_max);
  f.draw();
  ASSERT_EQ(f.screen.curves.size(), c.pairs ? 1u : 0u);
  if (!c.pairs)
    return;
  auto& call = f.screen.curves[0];
  EXPECT_EQ((int)call.pairs.size() / 2, c.pairs);
  EXPECT_FLOAT_EQ(call.x_start, c.first_x);
  EXPECT_FLOAT_EQ(call.x_step, c.x_step);
}

INSTANTIATE_TEST_SUITE_P(
    graph_data, visible_range,
    ::testing::Values(range_case{8192, 0, 8191, 1024, 0, 8}, range_case{100, 10, 20, 30, 8, 1},
                      range_case{100, 11, 20, 28, 10, 1}, range_case{2000, 0, 1999, 2000, 0, 1},
                      range_case{4001, 0, 4000, 2001, 0, 2},
                      range_case{32768, 100, 200, 120, 98, 1}, range_case{100, -50, -30, 0, 0, 0},
                      range_case{100, 150, 200, 0, 0, 0}));

TEST(graph_data, pairs_hold_minimum_and_maximum_of_each_group_and_skip_what_is_not_finite)
{
  std::vector<float> v(8192, 1.0f);
  v[17] = 9;    // group 2 of 8
  v[20] = -4;   // group 2
  v[41] = NAN;  // group 5 keeps its other values
  for (int i = 48; i < 56; i++)
    v[i] = INFINITY;  // group 6 has nothing finite
  float_graph f({v}, 0, 1);
  f.view(0, 8191);
  f.draw();
  ASSERT_EQ(f.screen.curves.size(), 1u);
  const std::vector<float>& p = f.screen.curves[0].pairs;
  EXPECT_EQ(p[4], -4);
  EXPECT_EQ(p[5], 9);
  EXPECT_EQ(p[10], 1);
  EXPECT_EQ(p[11], 1);
  EXPECT_TRUE(std::isnan(p[12]) && std::isnan(p[13]));
  EXPECT_EQ(f.g->data_ymin, -4);
  EXPECT_EQ(f.g->data_ymax, 9);
}

TEST(graph_data, each_curve_is_drawn_in_its_colour_over_the_plot_rectangle_in_display_coordinates)
{
  float_graph f({ramp(500), ramp(500), ramp(500)}, 0, 2, 360);
  f.g->colors[1] = 0x1234;
  f.view(0, 998);
  f.g->view_ymin = -36;
  f.g->view_ymax = 72;
  f.counts.processed = 0;
  f.draw();
  ASSERT_EQ(f.screen.curves.size(), 3u);
  EXPECT_EQ(f.screen.curves[1].c, 0x1234);
  point o = f.g->absolute_origin();
  for (auto& call : f.screen.curves)
  {
    EXPECT_FLOAT_EQ(call.x_offset, o.x + f.g->plot_left);
    EXPECT_FLOAT_EQ(call.y_offset, o.y + f.g->plot_top);
    EXPECT_FLOAT_EQ(call.width, f.g->plot_width());
    EXPECT_FLOAT_EQ(call.height, f.g->plot_height());
    EXPECT_FLOAT_EQ(call.x_at_left, 0);
    EXPECT_FLOAT_EQ(call.x_at_right, 998);
    // The view is in displayed units, the values in the curve's own.
    EXPECT_FLOAT_EQ(call.y_at_bottom, -0.1f);
    EXPECT_FLOAT_EQ(call.y_at_top, 0.2f);
  }
  EXPECT_EQ(f.counts.processed, 3);
}

struct flat_case
{
  float value;
  double scale;
};

class flat_curve : public ::testing::TestWithParam<flat_case>
{};

// A flat curve is widened by half a displayed unit each way.
TEST_P(flat_curve, y_range_of_the_data_is_widened)
{
  const flat_case& c = GetParam();
  float_graph f({std::vector<float>(300, c.value)}, 0, 1, c.scale);
  f.view(0, 299);
  f.draw();
  EXPECT_NEAR(f.g->data_ymin, (c.value - 0.5 / c.scale) * c.scale, 1e-9);
  EXPECT_NEAR(f.g->data_ymax, (c.value + 0.5 / c.scale) * c.scale, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(graph_data, flat_curve,
                         ::testing::Values(flat_case{-80, 1}, flat_case{0, 1.265625},
                                           flat_case{0.25f, 360}));

TEST(graph_data, curves_without_any_finite_value_leave_the_range_minus_one_to_one)
{
  float_graph f({std::vector<float>(300, NAN)}, 0, 1, 2);
  f.view(0, 299);
  f.draw();
  EXPECT_EQ(f.g->data_ymin, -2);
  EXPECT_EQ(f.g->data_ymax, 2);
}

// A curve that has no result yet holds only the zeros it was made with: it is handed to the
// display as gaps (drawn as nothing, where zeros would read as a full-scale signal), it leaves
// the y range of the data alone and exports as not-a-number, until its first result.
TEST(graph_data, a_curve_without_a_result_is_all_gaps_until_it_has_one)
{
  std::vector<float> measured(300);
  for (int i = 0; i < 300; i++)
    measured[i] = -80 + 0.2f * i;
  float_graph f({std::vector<float>(300), measured}, 0, 1);
  f.data->curves[0]->has_result = false;
  f.view(0, 299);
  f.draw();
  ASSERT_EQ(f.screen.curves.size(), 2u);
  const std::vector<float>& gaps = f.screen.curves[0].pairs;
  EXPECT_EQ(gaps.size(), f.screen.curves[1].pairs.size());
  for (float v : gaps)
    EXPECT_TRUE(std::isnan(v));
  EXPECT_FLOAT_EQ(f.screen.curves[0].x_start, f.screen.curves[1].x_start);
  EXPECT_EQ(f.g->data_ymin, measured.front());
  EXPECT_EQ(f.g->data_ymax, measured.back());
  EXPECT_TRUE(std::isnan(f.data->point_value(0, 10)));
  EXPECT_EQ(f.data->point_value(1, 10), measured[10]);

  // Alone, it leaves the range of no data at all.
  f.data->curves[1]->has_result = false;
  f.draw();
  EXPECT_EQ(f.g->data_ymin, -1);
  EXPECT_EQ(f.g->data_ymax, 1);

  // With its first result its values are drawn, zeros included.
  f.data->curves[0]->has_result = true;
  f.draw();
  EXPECT_EQ(f.screen.curves[0].pairs[0], 0);
  EXPECT_EQ(f.g->data_ymin, -0.5);
  EXPECT_EQ(f.g->data_ymax, 0.5);
}

TEST(graph_data, y_range_asked_of_the_curves_skips_ranges_that_are_not_finite_and_is_scaled)
{
  struct ranged : fake_curve<float>
  {
    double lo, hi;
    ranged(double lo, double hi)
        : fake_curve<float>(std::vector<float>(10), nullptr), lo(lo), hi(hi)
    {}
    void get_y_range(double* a, double* b) override
    {
      EXPECT_TRUE(std::isnan(*a) && std::isnan(*b));
      *a = lo;
      *b = hi;
    }
  };
  graph_data<float> d(1, 3, 10, 0, 1, 2);
  d.curves[0] = new ranged(-5, 1);
  d.curves[1] = new ranged(NAN, 100);
  d.curves[2] = new ranged(-2, 3);
  double lo, hi;
  d.get_y_range(&lo, &hi);
  EXPECT_EQ(lo, -10);
  EXPECT_EQ(hi, 6);

  graph_data<float> none(1, 0, 10, 0, 1, 3);
  none.get_y_range(&lo, &hi);
  EXPECT_EQ(lo, -3);
  EXPECT_EQ(hi, 3);
}

TEST(graph_data, fetches_and_processes_every_curve_and_deletes_them_with_itself)
{
  curve_counts counts;
  auto* d = new graph_data<float>(1, 4, 10, 0, 1, 1);
  for (int k = 0; k < 4; k++)
    d->curves[k] = new fake_curve<float>(ramp(10), &counts);
  d->acquire();
  d->process();
  EXPECT_EQ(counts.acquired, 4);
  EXPECT_EQ(counts.processed, 4);
  delete d;
  EXPECT_EQ(counts.deleted, 4);
}

// 16-bit captures come in slots of a power of two with points-per-clock used.
TEST(graph_data, samples_are_read_through_the_points_per_clock_layout)
{
  graph_test_display screen(1920, 1080);
  std::vector<short> samples(96);
  for (int i = 0; i < 96; i++)
    samples[i] = (short)(i * 10);
  auto* d = new graph_data<short>(0, 1, 96, 0, 1, 1);
  d->curves[0] = new fake_curve<short>(samples, nullptr, 3);
  ASSERT_EQ(d->curves[0]->slot_size, 4);
  trigger_found = true;
  trigger_offset = 0;
  graph* g = new graph(d, "Time", "Samples", "Raw Value", 0, 95, -1, 1);
  screen.add(g);
  screen.frame();
  screen.forget();
  d->draw(*g);
  ASSERT_EQ(screen.curves.size(), 1u);
  const std::vector<float>& p = screen.curves[0].pairs;
  ASSERT_EQ(p.size(), 192u);
  for (int i = 0; i < 96; i++)
    EXPECT_EQ(p[2 * i], i * 10) << i;
}

TEST(graph_data_death, samples_without_direct_access_abort)
{
  graph_test_display screen(1920, 1080);
  auto* d = new graph_data<short>(0, 1, 64, 0, 1, 1);
  d->curves[0] = new fake_curve<short>(std::vector<short>(64), nullptr);
  d->curves[0]->direct_access = false;
  graph* g = new graph(d, "Time", "Samples", "Raw Value", 0, 63, -1, 1);
  trigger_found = false;  // no curve pass yet
  screen.add(g);
  screen.frame();
  trigger_found = true;
  trigger_offset = 0;
  EXPECT_ABORT_WITH_MESSAGE(
      d->draw(*g),
      "ERROR: in graph_data performing direct access on data that doesn't support it.");
}

// A time graph that stops triggering keeps quiet for 19 frames, then says so
// on every frame until a capture triggers and places x = 0 at the trigger.
TEST(graph_data, time_graph_without_trigger_shows_the_notice_from_the_twentieth_draw)
{
  graph_test_display screen(1920, 1080);
  auto* d = new graph_data<short>(0, 1, 8192, 0, 0.2, 1);
  d->curves[0] = new fake_curve<short>(std::vector<short>(8192, 5), nullptr);
  graph* g = new graph(d, "Time", "Microseconds", "Raw Value", -100, 300, -1, 1);
  trigger_found = true;  // the first frame triggers: the count starts from nothing
  trigger_offset = 0;
  screen.add(g);
  screen.frame();
  trigger_found = false;
  for (int frame = 1; frame <= 25; frame++)
  {
    screen.forget();
    d->draw(*g);
    EXPECT_TRUE(screen.curves.empty()) << frame;
    const auto* notice = screen.find("No Trigger");
    EXPECT_EQ(notice != nullptr, frame >= 20) << frame;
    if (notice)
    {
      EXPECT_EQ(notice->c, 0x9CF3);
      EXPECT_EQ(notice->font_size, g->plot_width() / 15);
      EXPECT_EQ(notice->flags, DRAW_TEXT_X_CENTER | DRAW_TEXT_Y_CENTER);
    }
  }
  trigger_found = true;
  trigger_offset = -2048.5f;
  screen.forget();
  d->draw(*g);
  EXPECT_EQ(d->no_trigger_frames, 0);
  EXPECT_DOUBLE_EQ(d->x_data_start, -2048.5 * 0.2);
  ASSERT_EQ(screen.curves.size(), 1u);
  EXPECT_EQ(screen.find("No Trigger"), nullptr);
  trigger_found = false;
  for (int frame = 1; frame < 20; frame++)
    d->draw(*g);
  screen.forget();
  d->draw(*g);
  EXPECT_NE(screen.find("No Trigger"), nullptr);
  trigger_found = true;
}

TEST(graph_data, warning_text_replaces_the_curves_at_a_size_that_fits)
{
  float_graph f({ramp(300)}, 0, 1);
  snprintf(f.g->warning_text, sizeof f.g->warning_text, "%s",
           " \x0a"
           "ADC A\x17 Nyquist Zone doesn't match graph Nyquist Zone \"Band\"");
  f.view(0, 299);
  f.screen.set_font_size(33);
  f.draw();
  EXPECT_TRUE(f.screen.curves.empty());
  const auto* found = f.screen.find(f.g->warning_text);
  ASSERT_NE(found, nullptr);
  const auto wide = *found;
  const auto* w = &wide;
  EXPECT_EQ(w->flags, DRAW_TEXT_X_CENTER | DRAW_TEXT_Y_CENTER);
  // Starts from 7/8 of the title font and shrinks by tenths until the text
  // is narrower than 4/5 of the plot area.
  EXPECT_EQ(f.screen.font, 33);  // the font size in use before is restored
  int f0 = 7 * f.g->title_font / 8;
  EXPECT_LE(w->font_size, f0);
  f.screen.set_font_size(w->font_size);
  EXPECT_LT(f.screen.text_width(f.g->warning_text), 4 * f.g->plot_width() / 5);
  // A narrow plot takes smaller sizes, by tenths.
  f.g->set_geometry(0, 0, 900, 400);
  f.g->draw();
  f.g->update();
  f.draw();
  const auto* narrow = f.screen.find(f.g->warning_text);
  ASSERT_NE(narrow, nullptr);
  EXPECT_LT(narrow->font_size, w->font_size);
  f.screen.set_font_size(narrow->font_size);
  EXPECT_LT(f.screen.text_width(f.g->warning_text), 4 * f.g->plot_width() / 5);
}
}  // namespace
